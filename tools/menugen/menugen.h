// menugen: writes a ready-made ANSI screen for each menu from the menu's
// command file, so that a new menu has something to show before the SysOp
// draws a screen of his own.
//
// The generator works on explicit directories and a console object, so the
// whole run can be driven from tests; main.cpp only wires it to the process.
#pragma once

#include <cstddef>
#include <cstdio>
#include <string>
#include <string_view>
#include <vector>

#include "core/records.h"

namespace menugen {

// At most this many menu files are gathered in one run.
constexpr std::size_t MAXMENUS = 50;
// At most this many commands of one menu file are listed.
constexpr std::size_t MAXCOMMANDS = 68;
// The version shown on the console's title line.
constexpr const char* VERSION = "0.10";

// Progress output. On a terminal (ansi) it is coloured, the screen is
// cleared and the lines under the title scroll on their own; otherwise it is
// plain text. Fixed CP437 glyphs go out as UTF-8 when utf8 is set; file names
// go out as they are.
struct Console {
    bool ansi = false;
    bool utf8 = false;
    std::FILE* file = nullptr;  // null: everything is collected in `captured`
    std::string captured;

    void colour(int fg, int bg = 0);
    void text(std::string_view cp437);  // fixed texts of the program
    void name(std::string_view bytes);  // file names, untouched
    void line_end();
    void emit(std::string_view bytes);
};

// The title lines and the scrolling window below them.
void show_banner(Console& con);
// Leaves the terminal as it was found (window and colours); plain output
// needs nothing.
void end_console(Console& con);

// The text before the first "." (MAIN.DAT gives MAIN, A.B.C gives A).
std::string FIXPARAMSTR(std::string s);
// Deletes 4 characters from the first "." (MAIN.DAT gives MAIN); a name
// without "." is returned unchanged.
std::string FILENAME(std::string s);
// A colour change written into a screen: ESC[0m and the foreground of PC
// colour c (0-15); 99 writes ESC[0m alone, any other value nothing.
void TXTCOLOR(std::string& out, int c);
// s, then spaces up to width w; nothing is added when s is w or longer.
void ANSITAB(std::string& out, std::string_view s, std::size_t w);

// The screen for a menu's commands (the caller passes at most MAXCOMMANDS).
std::string menu_screen(const std::vector<COMMANDREC>& cmds);

// Menu command files in menudatadir: every regular file whose extension is
// ".dat" in any case, in name order, at most MAXMENUS. Shows its progress.
std::vector<std::string> GETMENUS(const std::string& menudatadir, Console& con);
// The command file for a menu named on the command line: the lower-case
// name + ".dat" that the node opens, else a file of that name in another
// case, else the lower-case name (which then reads as empty).
std::string command_file_for(const std::string& menudatadir, const std::string& menu);
// Writes a screen into menudir for each command file of menudatadir named in
// files. False when a screen could not be written (the rest are still made).
bool GENERATEANSI(const std::vector<std::string>& files, const std::string& menudatadir,
                  const std::string& menudir, Console& con);

// The whole program after the banner, in the current directory: reads
// config.dat, then makes the screen of the named menu (args[0]) or of every
// menu. Returns the exit status: 0, 1 when a screen could not be written, 2
// when config.dat is missing or short (nothing is written then).
int run(const std::vector<std::string>& args, Console& con);

}  // namespace menugen
