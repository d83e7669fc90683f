#include "tools/corvcfg/node_dirs.h"

#include <cstdio>
#include <filesystem>

#include "core/gensubs.h"
#include "core/records.h"
#include "core/shared_files.h"
#include "tools/corvcfg/tool.h"

namespace fs = std::filesystem;

// Node working directories. The board's directory is node 1's; node N (2 to
// MAXNODES) runs in BOARD/nodes/N/ with a copy of the board's config.dat that
// carries its own NODENUMBER and SYSDIR (its working directory: a door's batch
// file comes back there). The files every node names without a directory and
// must share are symbolic links to the board's own.
namespace {


fs::path node_dir(int n) { return fs::path(board_dir) / "nodes" / std::to_string(n); }

// The board's record as node n's: its own number and working directory.
bool node_config(const CONFIGREC& board, int n, CONFIGREC& out, std::string& err)
{
    std::error_code ec;
    std::string sys = with_slash(fs::absolute(node_dir(n), ec).lexically_normal().string());
    if (sys.size() > 40) {
        err = "node " + std::to_string(n) + "'s directory " + sys + " is longer than the 40 characters of SYSDIR";
        return false;
    }
    out = board;
    out.NODENUMBER = static_cast<std::uint8_t>(n);
    out.SYSDIR = sys;
    return true;
}

std::string link_target(const char* name) { return std::string("../../") + name; }

// "" when the link is right, else what is wrong with it.
std::string link_trouble(const fs::path& link, const char* name)
{
    std::error_code ec;
    if (!fs::is_symlink(fs::symlink_status(link, ec)))
        return fs::exists(fs::symlink_status(link, ec)) ? "is a file of its own, not shared" : "is missing";
    if (fs::read_symlink(link, ec) != link_target(name))
        return "points elsewhere (" + fs::read_symlink(link, ec).string() + ")";
    return "";
}

int cmd_node_add(const std::string& arg)
{
    if (arg.size() != 1 || arg[0] < '2' || arg[0] > '0' + MAXNODES)
        return fail("a node to add is numbered 2 to " + std::to_string(MAXNODES) +
                    " (node 1 runs in the board's own directory)");
    int n = arg[0] - '0';
    std::string err;
    if (!load_config(err))
        return fail(err);
    if (CNF->NODENUMBER != 1)
        return fail(config_path() + " is node " + std::to_string(CNF->NODENUMBER) +
                    "'s; name the board's own directory with -d");
    CONFIGREC board = *CNF, node{};
    board.MULTINODE = true;
    if (!node_config(board, n, node, err))
        return fail(err + "; nothing was changed");
    fs::path dir = node_dir(n);
    std::error_code ec;
    fs::create_directories(dir, ec);
    if (ec)
        return fail("cannot create " + dir.string() + ": " + ec.message());
    for (const char* name : SHARED_NODE_FILES) {
        fs::path link = dir / name;
        std::string trouble = link_trouble(link, name);
        if (trouble.empty())
            continue;
        auto st = fs::symlink_status(link, ec);
        if (fs::is_symlink(st)) {
            fs::remove(link, ec);
        } else if (fs::exists(st)) {
            // A file the node made on its own: keep it aside rather than lose it.
            fs::path old = link;
            old += ".old";
            fs::rename(link, old, ec);
            if (ec)
                return fail("cannot move " + link.string() + " aside: " + ec.message());
            std::printf("Moved node %d's own %s aside to %s\n", n, name, old.string().c_str());
        }
        fs::create_symlink(link_target(name), link, ec);
        if (ec)
            return fail("cannot link " + link.string() + ": " + ec.message());
    }
    std::string node_cfg = (dir / "config.dat").string();
    if (!write_config_file(node_cfg, node))
        return fail("cannot write " + node_cfg);
    if (!write_config_file(config_path(), board))
        return fail("cannot write " + config_path());
    std::printf("Node %d runs in %s (config.dat with NODENUMBER %d; %s, %s and %s shared with the board).\n", n,
                node.SYSDIR.str().c_str(), n, SHARED_NODE_FILES[0], SHARED_NODE_FILES[1], SHARED_NODE_FILES[2]);
    std::printf("MULTINODE is on. Start it with: %s\n", start_command(board_dir, n, node.SYSDIR.str()).c_str());
    return 0;
}

int cmd_node_list()
{
    std::string err;
    if (!load_config(err))
        return fail(err);
    const CONFIGREC& board = *CNF;
    std::printf("MULTINODE = %s\n", board.MULTINODE ? "true" : "false");
    std::printf("node 1  %-40s the board's directory%s\n", board.SYSDIR.str().c_str(),
                board.NODENUMBER == 1 ? "" : (", but its NODENUMBER is " + std::to_string(board.NODENUMBER)).c_str());
    for (int n = 2; n <= MAXNODES; ++n) {
        fs::path dir = node_dir(n);
        std::error_code ec;
        if (!fs::is_directory(dir, ec))
            continue;
        std::string notes;
        CONFIGREC rec{};
        if (!read_config_file((dir / "config.dat").string(), rec))
            notes += "; config.dat is missing or damaged";
        else if (rec.NODENUMBER != n)
            notes += "; its NODENUMBER is " + std::to_string(rec.NODENUMBER);
        for (const char* name : SHARED_NODE_FILES) {
            std::string trouble = link_trouble(dir / name, name);
            if (!trouble.empty())
                notes += std::string("; ") + name + " " + trouble;
        }
        std::string shown = with_slash(fs::absolute(dir, ec).lexically_normal().string());
        std::printf("node %d  %-40s %s\n", n, shown.c_str(),
                    notes.empty() ? "ok" : ("needs 'node add " + std::to_string(n) + "'" + notes).c_str());
    }
    return 0;
}

}  // namespace

// After a change to the board's record: every node's copy takes it, keeping
// its own number and working directory. Returns the nodes written.
std::string update_node_configs(const CONFIGREC& board, std::string& err)
{
    std::string done;
    for (int n = 2; n <= MAXNODES; ++n) {
        std::string path = (node_dir(n) / "config.dat").string();
        CONFIGREC old{};
        if (!EXIST(path))
            continue;
        if (!read_config_file(path, old)) {
            err += path + " is damaged; run 'corvcfg node add " + std::to_string(n) + "'\n";
            continue;
        }
        CONFIGREC rec = board;
        rec.NODENUMBER = old.NODENUMBER;
        rec.SYSDIR = old.SYSDIR;
        if (!write_config_file(path, rec)) {
            err += "cannot write " + path + "\n";
            continue;
        }
        done += (done.empty() ? "" : ", ") + std::to_string(n);
    }
    return done;
}

int cmd_node(const std::vector<std::string>& args)
{
    if (args.size() == 2 && args[0] == "add")
        return cmd_node_add(args[1]);
    if (args.size() == 1 && args[0] == "list")
        return cmd_node_list();
    usage();
    return 2;
}
