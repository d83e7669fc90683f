/*
 * Gives the verbs of the tool their common ground: where the board lies, how its configuration is
 * loaded, how a failure is reported, and how a command is written so that a shell reads it back.
 * config_path reads board_dir afresh on each call, so the directory must be set before load_config
 * runs. A failed load comes back as false with a text in err, in a form the caller can hand to
 * fail for its exit status.
 */
#include "tools/corvcfg/tool.h"

#include <cstdio>
#include <filesystem>

#include "core/cnfgrec.h"
#include "core/gensubs.h"

namespace fs = std::filesystem;

#ifndef CORV_BOARD_SOURCE
#define CORV_BOARD_SOURCE "board"
#endif

std::string board_dir = ".";
std::string board_source = CORV_BOARD_SOURCE;

int fail(const std::string& msg)
{
    std::fprintf(stderr, "corvcfg: %s\n", msg.c_str());
    return 1;
}

std::string config_path() { return (fs::path(board_dir) / "config.dat").string(); }

bool load_config(std::string& err)
{
    std::string p = config_path();
    // Two tests, so that a wrong directory and a file that is too short get different messages.
    if (!EXIST(p)) {
        err = "no board here: " + p + " not found (make one with 'corvcfg init DIR')";
        return false;
    }
    if (!READCONFIG(p)) {
        err = p + " is not a configuration file (shorter than one record)";
        return false;
    }
    return true;
}

std::string with_slash(std::string dir)
{
    if (dir.empty() || dir.back() != '/')
        dir += '/';
    return dir;
}

bool looks_like_utf8_screen(std::string_view b)
{
    bool boxes = false;
    for (std::size_t i = 0; i < b.size();) {
        auto c = static_cast<unsigned char>(b[i]);
        if (c < 0x80) {
            ++i;
            continue;
        }
        // The lead byte gives the length: 0xE2 is 1110 0010 in binary, so n is 3. A stray
        // continuation byte matches no pattern and gives 0, which rules UTF-8 out just as a
        // sequence cut off at the end does.
        std::size_t n = (c & 0xE0) == 0xC0 ? 2 : (c & 0xF0) == 0xE0 ? 3 : (c & 0xF8) == 0xF0 ? 4 : 0;
        if (n == 0 || i + n > b.size())
            return false;
        for (std::size_t k = 1; k < n; ++k)
            if ((static_cast<unsigned char>(b[i + k]) & 0xC0) != 0x80)
                return false;
        // U+2500..U+25FF: box drawing, blocks and shades.
        if (c == 0xE2 && (static_cast<unsigned char>(b[i + 1]) == 0x94 || static_cast<unsigned char>(b[i + 1]) == 0x95 ||
                          static_cast<unsigned char>(b[i + 1]) == 0x96))
            boxes = true;
        i += n;
    }
    // Valid UTF-8 is not enough: plain ASCII, or accented text without frames, gives false.
    return boxes;
}

std::string utf8_screen_warning(const std::string& path)
{
    return path + " looks like UTF-8, but screens are code page 437: convert it with "
                  "iconv -f utf-8 -t cp437 (callers would see garbage where its frames are)";
}

#ifndef CORV_START_SCRIPT
#define CORV_START_SCRIPT ""
#endif

std::string shell_word(const std::string& w)
{
    // An empty word is quoted too, or the shell would drop it.
    bool plain = !w.empty() && w.find_first_not_of("ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz"
                                                   "0123456789_/.,:=+-@%") == std::string::npos;
    if (plain)
        return w;
    std::string q = "'";
    // Nothing can be escaped inside single quotes, so a quote closes them, stands escaped, and
    // opens them again: it's becomes 'it'\''s'.
    for (char c : w)
        q += c == '\'' ? std::string("'\\''") : std::string(1, c);
    return q + "'";
}

std::string start_command(const std::string& board_path, int n, const std::string& node_sysdir)
{
    std::error_code ec;
    fs::path tool_bin = fs::read_symlink("/proc/self/exe", ec).parent_path();
    fs::path corvants = tool_bin / "corvants";
    // ec still holds the outcome of read_symlink here; if that failed, corvants is a bare relative
    // name and must not be looked up.
    bool beside = !ec && fs::exists(corvants, ec);
    fs::path script = CORV_START_SCRIPT;
    if (!script.empty() && fs::exists(script, ec)) {
        std::string cmd;
        // scripts/node runs ROOT/build/bin/corvants unless CORVANTIS_BIN says otherwise.
        fs::path default_bin = script.parent_path().parent_path() / "build" / "bin";
        // If default_bin does not exist, equivalent gives false, so the variable is set then too.
        if (beside && !fs::equivalent(tool_bin, default_bin, ec))
            cmd += "CORVANTIS_BIN=" + shell_word(tool_bin.string()) + " ";
        std::string board = fs::absolute(board_path, ec).lexically_normal().string();
        // lexically_normal can leave a final slash, as /srv/board/. becomes /srv/board/; the root
        // directory must keep its own.
        if (board.size() > 1 && board.back() == '/')
            board.pop_back();
        return cmd + shell_word(script.string()) + " -d " + shell_word(board) + " -n " + std::to_string(n) +
               " -ANSI -8BIT";
    }
    return "cd " + shell_word(node_sysdir) + " && " + (beside ? shell_word(corvants.string()) : "corvants") +
           " -ANSI -8BIT";
}
