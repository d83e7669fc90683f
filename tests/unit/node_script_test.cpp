// The start script scripts/node: taking a node, the round trip through a door
// (DOOR.BAT read as data), the character set it chooses for the caller's
// terminal, and what it says when no node is free. A small fake corvants
// (CORVANTIS_BIN) stands in for the node: it records where and how it was
// started, and hands out the DOOR.BAT a test gives it for that start.
#include <fcntl.h>
#include <sys/file.h>
#include <unistd.h>

#include <filesystem>
#include <sstream>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "core/cnfgrec.h"
#include "core/records.h"
#include "doors/drop_files.h"
#include "tests/unit/file_helpers.h"
#include "tests/unit/run_process.h"
#include "tests/unit/temp_dir.h"

#ifndef CORV_SOURCE_DIR
#error "CORV_SOURCE_DIR names the source tree (for scripts/)"
#endif

namespace fs = std::filesystem;

namespace {

// Start k writes the line "CWD [arg]... charset=X" to STATE/runs; when
// STATE/door.k exists it becomes DOOR.BAT and the node ends with 31,
// otherwise with 7.
constexpr const char* fake_node = R"(#!/bin/sh
n=$(( $(cat "$FAKE_STATE/count" 2>/dev/null || echo 0) + 1 ))
echo $n > "$FAKE_STATE/count"
{ printf '%s' "$PWD"; for a in "$@"; do printf ' [%s]' "$a"; done; printf ' charset=%s\n' "$CORVANTIS_CHARSET"; } >> "$FAKE_STATE/runs"
if [ -f "$FAKE_STATE/door.$n" ]; then cp "$FAKE_STATE/door.$n" DOOR.BAT; exit 31; fi
exit 7
)";

void make_executable(const std::string& path, const std::string& text)
{
    put(path, text);
    fs::permissions(path, fs::perms::owner_all);
}

std::vector<std::string> lines_of(const std::string& text)
{
    std::vector<std::string> v;
    std::istringstream in(text);
    for (std::string l; std::getline(in, l);)
        v.push_back(l);
    return v;
}

// The caller's environment, with the locale and character set taken away
// unless a test gives them.
std::vector<std::string> caller_env(std::vector<std::string> extra)
{
    std::vector<std::string> env = {"TERM=xterm", "LC_ALL", "LC_CTYPE", "LANG", "CORVANTIS_CHARSET"};
    env.insert(env.end(), extra.begin(), extra.end());
    return env;
}

}  // namespace

class NodeScript : public ::testing::Test {
protected:
    void SetUp() override
    {
        root_ = fs::canonical(tmp_.path()).string();
        board_ = root_ + "/bbs";
        door_ = board_ + "/doors/hello";
        put(board_ + "/config.dat", "");
        // The door's batch file notes where it ran and as what.
        put(door_ + "/hello.sh", "echo \"$PWD $0 $#\" >> " + root_ + "/marker\n");
        // Outside the door's directory, for names that try to leave it.
        put(board_ + "/doors/evil.sh", "touch " + root_ + "/pwned\n");
        fs::create_directories(root_ + "/state");
        make_executable(root_ + "/bin/corvants", fake_node);
        fs::create_symlink(bin_path("corv-node"), root_ + "/bin/corv-node");
    }

    // DOOR.BAT for the node's k-th start.
    void door_for_start(int k, const std::string& text) { put(root_ + "/state/door." + std::to_string(k), text); }

    ProcessResult node(const std::vector<std::string>& switches, const std::vector<std::string>& env = {})
    {
        std::vector<std::string> args = {"-d", board_};
        args.insert(args.end(), switches.begin(), switches.end());
        std::vector<std::string> e = caller_env(env);
        e.push_back("CORVANTIS_BIN=" + root_ + "/bin");
        e.push_back("FAKE_STATE=" + root_ + "/state");
        return run_path(std::string(CORV_SOURCE_DIR) + "/scripts/node", args, root_, e);
    }

    std::vector<std::string> runs() { return lines_of(slurp(root_ + "/state/runs")); }
    std::string marker() { return slurp(root_ + "/marker"); }

    // Files named "pwned" anywhere in the test's directory.
    bool anything_pwned()
    {
        for (const auto& e : fs::recursive_directory_iterator(root_))
            if (e.path().filename().string().find("pwned") != std::string::npos)
                return true;
        return false;
    }

    TempDir tmp_;
    std::string root_, board_, door_;
};

// The door batch file as the node writes it (upper case, "\" paths relative
// to the node's directory, CR LF, the restart line for a start script of its
// own) and in a plainer hand (lower case, absolute paths, the bare batch
// name, a corvants line): each runs its door in the door's directory and
// brings the node back in its own directory for the user it names, with the
// caller's switches and without the caller's own -U and -M. The node that
// comes back may open a door again; its last exit code is the script's.
TEST_F(NodeScript, DoorRoundTripsUntilTheNodeEndsOtherwise)
{
    door_for_start(1, "CD doors\\hello\\\r\nCALL hello.sh\r\nCD " + board_ +
                          "/\r\nCVPRO.BAT /U 12 /REMOTE /ANSI /M DOOR\r\n");
    door_for_start(2, "cd " + door_ + "/\nhello.sh\ncd " + board_ + "\ncorvants -U 3 -M DOOR -B 2400\n");
    ProcessResult r = node({"-B", "9600", "-ANSI", "-u", "4", "-M", "main"});
    EXPECT_EQ(r.code, 7) << r.out;
    EXPECT_EQ(r.out, "");

    const std::string tail = " charset=utf8";
    std::vector<std::string> want = {
        board_ + " [-B] [9600] [-ANSI] [-u] [4] [-M] [main]" + tail,
        board_ + " [-B] [9600] [-ANSI] [-U] [12] [-M] [DOOR]" + tail,
        board_ + " [-B] [9600] [-ANSI] [-U] [3] [-M] [DOOR]" + tail,
    };
    EXPECT_EQ(runs(), want);
    EXPECT_EQ(marker(), door_ + " ./hello.sh 0\n" + door_ + " ./hello.sh 0\n");
}

// DOOR.BAT exactly as the node writes it, for a remote caller on node 1 and
// a local one on node 2 (whose SYSDIR is its own directory): the script runs
// the door in the door's directory and brings the node back in its own
// directory for that caller, without a word on the caller's screen.
TEST_F(NodeScript, CarriesOutTheDoorBatchTheNodeWrites)
{
    fs::create_directories(board_ + "/nodes/2");
    put(board_ + "/nodes/2/config.dat", "");
    DOORREC door{};
    door.DOORPATH = door_ + "/";
    door.BATCHNAME = "hello.sh";
    struct Case {
        const char* node;
        std::string home;
        bool local;
        int unum;
    };
    const std::vector<Case> cases = {
        {"1", board_, false, 12},
        {"2", board_ + "/nodes/2", true, 3},
    };
    for (const Case& k : cases) {
        SCOPED_TRACE("node " + std::string(k.node));
        fs::remove_all(root_ + "/state");
        fs::create_directories(root_ + "/state");
        fs::remove(root_ + "/marker");
        CONFIGREC cnf{};
        cnf.SYSDIR = k.home + "/";
        const std::string bat = door_batch_text(door, cnf, k.unum, k.local);
        ASSERT_EQ(door_batch_user(bat), k.unum);
        door_for_start(1, bat);
        ProcessResult r = node({"-n", k.node, "-ANSI"});
        EXPECT_EQ(r.code, 7) << r.out;
        EXPECT_EQ(r.out, "");
        const std::string n = std::to_string(k.unum);
        EXPECT_EQ(runs(), (std::vector<std::string>{k.home + " [-ANSI] charset=utf8",
                                                    k.home + " [-ANSI] [-U] [" + n + "] [-M] [DOOR] charset=utf8"}));
        EXPECT_EQ(marker(), door_ + " ./hello.sh 0\n");
        EXPECT_EQ(slurp(k.home + "/DOOR.BAT"), bat);
    }
}

// Without -d and CORVANTIS_BIN the script finds the board (demo-board) and
// the node (build/bin) in its own tree, however it is called.
TEST_F(NodeScript, FindsBoardAndNodeInItsOwnTree)
{
    const std::string tree = root_ + "/tree";
    fs::create_directories(tree + "/scripts");
    fs::copy_file(std::string(CORV_SOURCE_DIR) + "/scripts/node", tree + "/scripts/node");
    make_executable(tree + "/build/bin/corvants", fake_node);
    fs::create_symlink(bin_path("corv-node"), tree + "/build/bin/corv-node");
    put(tree + "/demo-board/config.dat", "");
    for (const auto& [cwd, path] : std::vector<std::pair<std::string, std::string>>{
             {tree, "scripts/node"}, {tree + "/scripts", "./node"}, {"/", tree + "/scripts/node"}}) {
        SCOPED_TRACE(cwd + " " + path);
        fs::remove(root_ + "/state/runs");
        ProcessResult r =
            run_path(path, {}, cwd, caller_env({"CORVANTIS_BIN", "CORVANTIS_BOARD", "FAKE_STATE=" + root_ + "/state"}));
        EXPECT_EQ(r.code, 7) << r.out;
        EXPECT_EQ(runs(), std::vector<std::string>{tree + "/demo-board charset=utf8"});
    }
}

// DOOR.BAT lines that are not what the node writes end the call with 255 and
// a reason, before anything is run: no door, no second node, and no command
// hidden in a line ever runs.
// A login program setting may name the launcher itself: without
// CORVANTIS_BIN it starts the corvants beside it, and a door's round trip
// works as through the script.
TEST_F(NodeScript, LauncherAloneStartsTheNodeBesideIt)
{
    const std::string alone = root_ + "/alone";
    make_executable(alone + "/corvants", fake_node);
    fs::copy_file(bin_path("corv-node"), alone + "/corv-node");
    fs::permissions(alone + "/corv-node", fs::perms::owner_all);
    door_for_start(1, "cd " + door_ + "\ncall hello.sh\ncd " + board_ + "\nx /U 5\n");
    std::vector<std::string> env = caller_env({"CORVANTIS_BIN", "CORVANTIS_BOARD", "FAKE_STATE=" + root_ + "/state"});
    ProcessResult r = run_path(alone + "/corv-node", {"-d", board_, "-ANSI"}, "/", env);
    EXPECT_EQ(r.code, 7) << r.out;
    EXPECT_EQ(runs(), (std::vector<std::string>{board_ + " [-ANSI] charset=utf8",
                                                board_ + " [-ANSI] [-U] [5] [-M] [DOOR] charset=utf8"}));
    EXPECT_EQ(marker(), door_ + " ./hello.sh 0\n");
}

TEST_F(NodeScript, HostileOrBrokenDoorBatchRunsNothing)
{
    const std::string ok1 = "CD " + board_ + "/doors/hello/\n", ok2 = "CALL hello.sh\n",
                      ok3 = "CD " + board_ + "/\n", ok4 = "CVPRO.BAT /U 12 /REMOTE /ANSI /M DOOR\n";
    struct Case {
        std::string bat;  // "" for no DOOR.BAT at all
        const char* reason;
    };
    const std::vector<Case> cases = {
        {"CD doors/hello; touch pwned\n" + ok2 + ok3 + ok4, "line 1"},
        {"CD $(touch pwned)\n" + ok2 + ok3 + ok4, "line 1"},
        {"CD C:\\BBS\\DOORS\\HELLO\\\n" + ok2 + ok3 + ok4, "line 1"},
        {"CD doors\\nowhere\\\n" + ok2 + ok3 + ok4, "line 1"},
        {ok1 + "CALL hello.sh; touch pwned\n" + ok3 + ok4, "line 2"},
        {ok1 + "CALL `touch pwned`\n" + ok3 + ok4, "line 2"},
        {ok1 + "CALL hello.sh && touch pwned\n" + ok3 + ok4, "line 2"},
        {ok1 + "CALL ../evil.sh\n" + ok3 + ok4, "line 2"},
        {ok1 + "CALL ..\\evil.sh\n" + ok3 + ok4, "line 2"},
        {ok1 + "CALL " + board_ + "/doors/evil.sh\n" + ok3 + ok4, "line 2"},
        {ok1 + "CALL ..\n" + ok3 + ok4, "line 2"},
        {ok1 + "CALL missing.sh\n" + ok3 + ok4, "line 2"},
        {ok1 + ok2 + "CD $(touch pwned)\n" + ok4, "line 3"},
        {ok1 + ok2 + ok3 + "CVPRO.BAT /U 12;touch pwned /M DOOR\n", "line 4"},
        {ok1 + ok2 + ok3 + "CVPRO.BAT /U `touch pwned` /M DOOR\n", "line 4"},
        {ok1 + ok2 + ok3 + "CVPRO.BAT /U $(touch pwned) /M DOOR\n", "line 4"},
        {ok1 + ok2 + ok3 + "CVPRO.BAT /REMOTE /ANSI /M DOOR\n", "line 4"},
        {ok1 + ok2 + ok3 + "corvants -U 0 -M DOOR\n", "line 4"},
        {ok1 + ok2 + ok3 + "corvants -U 99999 -M DOOR\n", "line 4"},
        {ok1 + ok2 + ok3, "has 3 lines"},
        {"", "there is no"},
    };
    for (std::size_t i = 0; i < cases.size(); ++i) {
        const Case& k = cases[i];
        SCOPED_TRACE(k.bat.empty() ? "no DOOR.BAT" : k.bat);
        fs::remove_all(root_ + "/state");
        fs::remove(board_ + "/DOOR.BAT");
        fs::create_directories(root_ + "/state");
        if (!k.bat.empty())
            door_for_start(1, k.bat);
        else
            make_executable(root_ + "/bin/corvants", "#!/bin/sh\necho x >> \"$FAKE_STATE/runs\"\nexit 31\n");
        ProcessResult r = node({"-ANSI"});
        if (k.bat.empty())
            make_executable(root_ + "/bin/corvants", fake_node);
        EXPECT_EQ(r.code, 255) << r.out;
        EXPECT_TRUE(has(r.out, k.reason)) << r.out;
        EXPECT_EQ(runs().size(), 1u);
        EXPECT_EQ(marker(), "");
        EXPECT_FALSE(anything_pwned());
    }
}

// Unless the SysOp set it, the character set follows the caller's terminal:
// the raw PC character set for the terminal types of BBS terminal programs,
// UTF-8 for the rest, unless the caller's locale names another character set.
TEST_F(NodeScript, CharsetFollowsTheCallersTerminal)
{
    struct Case {
        std::vector<std::string> env;
        const char* charset;
    };
    const std::vector<Case> cases = {
        {{"TERM=ansi-bbs"}, "cp437"},
        {{"TERM=ANSI"}, "cp437"},
        {{"TERM=syncterm", "LANG=C.UTF-8"}, "cp437"},
        {{"TERM=pcansi"}, "cp437"},
        {{"TERM=xterm-256color"}, "utf8"},
        {{"TERM"}, "utf8"},
        {{"TERM=xterm", "LANG=en_US.UTF-8"}, "utf8"},
        {{"TERM=xterm", "LC_ALL=C"}, "utf8"},
        {{"TERM=xterm", "LANG=de_DE.ISO-8859-1"}, "cp437"},
        {{"TERM=xterm", "LC_ALL=en_GB.utf8", "LANG=de_DE.ISO-8859-1"}, "utf8"},
        {{"TERM=ansi-bbs", "CORVANTIS_CHARSET=utf8"}, "utf8"},
        {{"TERM=xterm", "CORVANTIS_CHARSET=cp437"}, "cp437"},
    };
    for (const Case& k : cases) {
        std::string name;
        for (const auto& e : k.env)
            name += e + " ";
        SCOPED_TRACE(name);
        fs::remove(root_ + "/state/runs");
        ProcessResult r = node({}, k.env);
        EXPECT_EQ(r.code, 7) << r.out;
        std::vector<std::string> v = runs();
        ASSERT_EQ(v.size(), 1u);
        EXPECT_EQ(v[0], board_ + " charset=" + k.charset);
    }
}

// A board made by the board tool with only node 1, which another caller
// holds: the script says so and prints the command that adds a node; that
// command, run as printed, lets the next caller in on node 2. With both
// nodes held the next one to add is named.
TEST(NodeScriptBusy, SaysHowToAddANodeThatWorksAsPrinted)
{
    TempDir tmp;
    const std::string root = fs::canonical(tmp.path()).string(), board = root + "/bbs";
    ProcessResult init = run_program("corvcfg", {"init", board});
    ASSERT_EQ(init.code, 0) << init.out;
    // The fake node beside the real board tool, as in a build's bin directory.
    make_executable(root + "/bin/corvants", fake_node);
    fs::create_directories(root + "/state");
    fs::create_symlink(bin_path("corvcfg"), root + "/bin/corvcfg");
    fs::create_symlink(bin_path("corv-node"), root + "/bin/corv-node");
    auto node = [&] {
        std::vector<std::string> env = caller_env({"CORVANTIS_BIN=" + root + "/bin", "FAKE_STATE=" + root + "/state"});
        return run_path(std::string(CORV_SOURCE_DIR) + "/scripts/node", {"-d", board}, root, env);
    };
    // Another caller's node: its lock held as the script holds it.
    auto hold = [&](int n) {
        int fd = open((board + "/work/node." + std::to_string(n) + ".lock").c_str(), O_WRONLY | O_CREAT, 0644);
        EXPECT_GE(fd, 0);
        EXPECT_EQ(flock(fd, LOCK_EX | LOCK_NB), 0);
        return fd;
    };
    fs::create_directories(board + "/work");
    int one = hold(1);

    ProcessResult r = node();
    EXPECT_EQ(r.code, 255);
    const std::string said = "node: node 1 is busy, and it is the only node set up; add one with: ";
    ASSERT_EQ(r.out.substr(0, said.size()), said) << r.out;
    std::string command = r.out.substr(said.size());
    ASSERT_FALSE(command.empty());
    ASSERT_EQ(command.back(), '\n');
    command.pop_back();
    EXPECT_EQ(command, root + "/bin/corvcfg -d " + board + " node add 2");
    ProcessResult added = run_path("/bin/sh", {"-c", command}, "/");
    ASSERT_EQ(added.code, 0) << added.out;

    r = node();
    EXPECT_EQ(r.code, 7) << r.out;
    std::vector<std::string> v = lines_of(slurp(root + "/state/runs"));
    ASSERT_EQ(v.size(), 1u);
    EXPECT_EQ(v[0].substr(0, v[0].find(' ')), board + "/nodes/2");

    int two = hold(2);
    r = node();
    EXPECT_EQ(r.code, 255);
    EXPECT_EQ(r.out, "node: every node is busy (nodes 1 2); add one with: " + root + "/bin/corvcfg -d " + board +
                         " node add 3\n");
    close(two);
    close(one);
}
