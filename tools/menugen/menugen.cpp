#include "tools/menugen/menugen.h"

#include <algorithm>
#include <filesystem>
#include <system_error>

#include "core/cnfgrec.h"
#include "core/gensubs.h"
#include "core/recfile.h"
#include "core/vars.h"
#include "platform/charset.h"

namespace fs = std::filesystem;

namespace menugen {

namespace {

// PC colour number to the digit of the ANSI colour.
constexpr char ansi_digit[8] = {'0', '4', '2', '6', '1', '5', '3', '7'};

std::string spaces(std::size_t n) { return std::string(n, ' '); }

// Screen lines end with CR LF, as every display file of the board does: the
// node draws a display file as the PC screen did, where a line feed alone
// moves down a row but stays in its column.
constexpr const char* EOL = "\r\n";

// The three frame lines, 78 characters each.
void frame(std::string& f)
{
    const std::string bar(72, '\xc4');
    f += "  \xda" + bar + "\xbf  " + EOL;
    f += "\xc4\xc4\xb3" + bar + "\xb3\xc4\xc4" + EOL;
    f += "  \xc0" + bar + "\xd9  " + EOL;
}

bool is_command_file(const fs::directory_entry& e)
{
    std::error_code ec;
    std::string name = e.path().filename().string();
    // A dot file is no menu: its name would give a screen without a name.
    if (name.size() <= 4 || name[0] == '.' || !e.is_regular_file(ec))
        return false;
    return LOWERSTR(name.substr(name.size() - 4)) == ".dat";
}

std::vector<std::string> command_files(const std::string& dir)
{
    std::vector<std::string> names;
    std::error_code ec;
    for (fs::directory_iterator it(dir.empty() ? "." : dir, ec), end; !ec && it != end; it.increment(ec))
        if (is_command_file(*it))
            names.push_back(it->path().filename().string());
    // Directory order differs from one file system to the next; sorting
    // makes "the first fifty" the same on every board.
    std::sort(names.begin(), names.end());
    return names;
}

}  // namespace

void Console::emit(std::string_view bytes)
{
    if (!file) {
        captured += bytes;
        return;
    }
    std::fwrite(bytes.data(), 1, bytes.size(), file);
    std::fflush(file);
}

void Console::colour(int fg, int bg)
{
    if (!ansi)
        return;
    std::string s = "\x1b[0;";
    if (fg >= 8)
        // Many current terminals no longer brighten bold: a UTF-8 terminal
        // gets the bright colours themselves.
        s += utf8 ? std::string("9") + ansi_digit[fg & 7] : std::string("1;3") + ansi_digit[fg & 7];
    else
        s += std::string("3") + ansi_digit[fg & 7];
    s += std::string(";4") + ansi_digit[bg & 7] + "m";
    emit(s);
}

void Console::text(std::string_view cp437) { emit(utf8 ? cp437_to_utf8(cp437) : std::string(cp437)); }
void Console::name(std::string_view bytes) { emit(bytes); }
void Console::line_end() { emit("\n"); }

void show_banner(Console& con)
{
    if (con.ansi)
        con.emit("\x1b[0m\x1b[2J\x1b[H");
    con.colour(14, 1);
    con.text("\xb3 Make ANSi-Menus \xb3" + spaces(27));
    con.colour(7, 1);
    con.text(std::string("Corvantis Pro BBS Software v") + VERSION);
    if (con.ansi)
        con.emit("\x1b[K");
    con.line_end();
    con.colour(8, 0);
    con.text(std::string(80, '\xc4'));
    if (con.ansi)
        // Everything below scrolls under the two title lines: rows 3 to the
        // bottom, starting at row 3.
        con.emit("\x1b[3r\x1b[3;1H");
    else
        con.line_end();
}

void end_console(Console& con)
{
    if (con.ansi)
        // Whole-screen scrolling back; the cursor stays where the output ended.
        con.emit("\x1b[0m\x1b" "7\x1b[r\x1b" "8");
}

std::string FIXPARAMSTR(std::string s)
{
    while (s.find('.') != std::string::npos)
        s.pop_back();
    return s;
}

std::string FILENAME(std::string s)
{
    std::size_t dot = s.find('.');
    if (dot != std::string::npos)
        s.erase(dot, 4);
    return s;
}

void TXTCOLOR(std::string& out, int c)
{
    static const char* const fg[16] = {"30m",   "34m",   "32m",   "36m",   "31m",   "35m",   "33m",   "37m",
                                       "1;30m", "1;34m", "1;32m", "1;36m", "1;31m", "1;35m", "1;33m", "1;37m"};
    if (c >= 0 && c <= 15)
        out += std::string("\x1b[0m\x1b[") + fg[c];
    else if (c == 99)
        out += "\x1b[0m";
}

void ANSITAB(std::string& out, std::string_view s, std::size_t w)
{
    out += s;
    if (s.size() < w)
        out += spaces(w - s.size());
}

std::string menu_screen(const std::vector<COMMANDREC>& cmds)
{
    std::string f = "\x1b[2J";
    TXTCOLOR(f, 15);
    f += spaces(34) + "Corvantis:Pro" + spaces(32) + EOL;
    TXTCOLOR(f, 8);
    frame(f);

    // The keys already on the screen: a key found in here, even inside a
    // longer key, is not listed again, so a chain of commands sharing one key
    // shows once, under its first description.
    std::string holder;
    // An empty key (Enter alone) leaves no trace in the holder; it is listed
    // once like any other key.
    bool empty_shown = false;
    const std::size_t cnt = cmds.size();
    std::size_t tim = 0;
    while (tim < cnt) {
        int sub = 0;
        TXTCOLOR(f, 8);
        f += spaces(14);
        do {
            ++tim;
            std::string_view key = cmds[tim - 1].KEY.view();
            bool shown = key.empty() ? empty_shown : holder.find(key) != std::string::npos;
            if (!shown) {
                ++sub;
                if (key.empty())
                    empty_shown = true;
                holder = (holder + std::string(key)).substr(0, 70);
                TXTCOLOR(f, 4);
                f += "[";
                TXTCOLOR(f, 12);
                f += key.empty() ? ' ' : key[0];
                TXTCOLOR(f, 4);
                f += "] ";
                TXTCOLOR(f, 7);
                ANSITAB(f, cmds[tim - 1].DESC.view().substr(0, 14), 15);
            }
        } while (sub != 3 && tim != cnt);
        f += EOL;
    }

    TXTCOLOR(f, 8);
    frame(f);
    f += spaces(79) + EOL;
    TXTCOLOR(f, 7);
    return f;
}

std::vector<std::string> GETMENUS(const std::string& menudatadir, Console& con)
{
    std::vector<std::string> menus;
    con.colour(7);
    con.text("Gathering menus.");
    for (const std::string& name : command_files(menudatadir)) {
        if (menus.size() >= MAXMENUS)
            break;
        menus.push_back(name);
        con.text(".");
    }
    con.text("   Total: " + std::to_string(menus.size()));
    con.line_end();
    return menus;
}

std::string command_file_for(const std::string& menudatadir, const std::string& menu)
{
    std::string wanted = LOWERSTR(menu) + ".dat";
    std::error_code ec;
    if (fs::is_regular_file(menudatadir + wanted, ec))
        return wanted;
    for (const std::string& name : command_files(menudatadir))
        if (LOWERSTR(name) == wanted)
            return name;
    return wanted;
}

bool GENERATEANSI(const std::vector<std::string>& files, const std::string& menudatadir,
                  const std::string& menudir, Console& con)
{
    bool all_written = true;
    for (std::size_t x = 0; x < files.size(); ++x) {
        std::vector<COMMANDREC> cmds;
        long total = 0;
        RecordFile<COMMANDREC> in(menudatadir + files[x], OpenMode::Read);
        if (in.is_open()) {
            total = in.count();
            cmds.resize(static_cast<std::size_t>(std::clamp<long>(total, 0, MAXCOMMANDS)));
            cmds.resize(static_cast<std::size_t>(in.read_many(cmds.data(), static_cast<long>(cmds.size()))));
            in.close();
        }

        // The node opens screens by their lower-case names.
        std::string screen = LOWERSTR(FILENAME(files[x])) + ".ans";
        con.colour(7);
        con.text(std::to_string(x + 1) + ": Creating Menu: ");
        con.name(screen);
        con.line_end();
        if (total > static_cast<long>(MAXCOMMANDS)) {
            con.colour(14);
            con.text("   ");
            con.name(files[x]);
            con.text(" holds " + std::to_string(total) + " commands; only the first " +
                     std::to_string(MAXCOMMANDS) + " are listed.");
            con.line_end();
        }

        std::string bytes = menu_screen(cmds);
        // Written beside and renamed: a node showing the screen meanwhile
        // sees the old one or the new one, never half of it.
        if (!write_file_replacing(menudir + screen, bytes.data(), bytes.size())) {
            con.colour(12);
            con.text("   Cannot write ");
            con.name(menudir + screen);
            con.line_end();
            all_written = false;
        }
    }
    con.colour(7);
    return all_written;
}

int run(const std::vector<std::string>& args, Console& con)
{
    init_vars();
    SessionRecords records;  // holds the configuration READCONFIG reads
    if (!READCONFIG(CNFGFILE.str())) {
        con.colour(12);
        con.text("Cannot read " + CNFGFILE.str() +
                 " in this directory (missing, or shorter than one configuration record).");
        con.line_end();
        con.colour(7);
        con.text("Run menugen in a board's or a node's directory. No screen was written.");
        con.line_end();
        return 2;
    }
    const std::string menudatadir = host_path(CNF->MENUDATADIR.view());
    const std::string menudir = host_path(CNF->MENUDIR.view());

    std::vector<std::string> files;
    if (args.empty()) {
        files = GETMENUS(menudatadir, con);
    } else {
        std::string menu = FIXPARAMSTR(args[0]);
        // ".dat" alone names no menu; its screen would be a hidden ".ans".
        if (menu.empty()) {
            con.colour(12);
            con.text("No menu name before the \".\" in ");
            con.name(args[0]);
            con.line_end();
            con.colour(7);
            return 1;
        }
        files.push_back(command_file_for(menudatadir, menu));
    }
    return GENERATEANSI(files, menudatadir, menudir, con) ? 0 : 1;
}

}  // namespace menugen
