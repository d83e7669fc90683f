/*
 * Draws a board's name as a shadowed block-letter logo and puts the name and logo into display
 * screens. fill_board_name copies a screen and swaps its NAME and LOGO tokens for text, fetching
 * the logo from board_logo_rows at the first LOGO token. That function lays the name out as
 * pixels, folds two pixel rows into each row of coloured cells, and turns every row into ANSI
 * colour codes and code page 437 bytes. A name the font cannot draw, or one too wide, comes out as
 * plain letters in the same number of rows. Nothing is kept between calls.
 */
#include "tools/corvcfg/board_name.h"

#include <algorithm>
#include <array>
#include <map>
#include <string>
#include <vector>

namespace {

// The logo font: ten pixel rows, strokes two pixels wide; a text row shows
// two pixel rows with half blocks.
struct Glyph {
    char ch;
    // The ten strings of one glyph must be equally long: logo_bitmap takes the letter's width from
    // the first, and logo_cells uses the length of pixel row 0 to index every other row. Widths
    // may differ between glyphs.
    std::array<const char*, 10> rows;
};
// Holds capitals and digits only, so a character has to pass through upper() before the lookup.
// Any other character except the blank sends the whole name to plain_logo.
const Glyph font[] = {
    {'A', {".#####.", "#######", "##...##", "##...##", "#######", "#######", "##...##", "##...##", "##...##", "##...##"}},
    {'B', {"######.", "#######", "##...##", "##...##", "######.", "######.", "##...##", "##...##", "#######", "######."}},
    {'C', {".######", "#######", "##.....", "##.....", "##.....", "##.....", "##.....", "##.....", "#######", ".######"}},
    {'D', {"######.", "#######", "##...##", "##...##", "##...##", "##...##", "##...##", "##...##", "#######", "######."}},
    {'E', {"#######", "#######", "##.....", "##.....", "######.", "######.", "##.....", "##.....", "#######", "#######"}},
    {'F', {"#######", "#######", "##.....", "##.....", "######.", "######.", "##.....", "##.....", "##.....", "##....."}},
    {'G', {".######", "#######", "##.....", "##.....", "##.####", "##.####", "##...##", "##...##", "#######", ".######"}},
    {'H', {"##...##", "##...##", "##...##", "##...##", "#######", "#######", "##...##", "##...##", "##...##", "##...##"}},
    {'I', {"##", "##", "##", "##", "##", "##", "##", "##", "##", "##"}},
    {'J', {".....##", ".....##", ".....##", ".....##", ".....##", ".....##", "##...##", "##...##", "#######", ".#####."}},
    {'K', {"##...##", "##..##.", "##.##..", "####...", "###....", "####...", "##.##..", "##..##.", "##...##", "##...##"}},
    {'L', {"##.....", "##.....", "##.....", "##.....", "##.....", "##.....", "##.....", "##.....", "#######", "#######"}},
    {'M', {"##...##", "###.###", "#######", "##.#.##", "##.#.##", "##...##", "##...##", "##...##", "##...##", "##...##"}},
    {'N', {"##...##", "###..##", "####.##", "#######", "##.####", "##..###", "##...##", "##...##", "##...##", "##...##"}},
    {'O', {".#####.", "#######", "##...##", "##...##", "##...##", "##...##", "##...##", "##...##", "#######", ".#####."}},
    {'P', {"######.", "#######", "##...##", "##...##", "#######", "######.", "##.....", "##.....", "##.....", "##....."}},
    {'Q', {".#####.", "#######", "##...##", "##...##", "##...##", "##...##", "##.#.##", "##..##.", "######.", ".###.##"}},
    {'R', {"######.", "#######", "##...##", "##...##", "#######", "######.", "##..##.", "##...##", "##...##", "##...##"}},
    {'S', {".######", "#######", "##.....", "##.....", "######.", ".######", ".....##", ".....##", "#######", "######."}},
    {'T', {"######", "######", "..##..", "..##..", "..##..", "..##..", "..##..", "..##..", "..##..", "..##.."}},
    {'U', {"##...##", "##...##", "##...##", "##...##", "##...##", "##...##", "##...##", "##...##", "#######", ".#####."}},
    {'V', {"##...##", "##...##", "##...##", "##...##", "##...##", "##...##", ".##.##.", ".#####.", "..###..", "...#..."}},
    {'W', {"##...##", "##...##", "##...##", "##...##", "##.#.##", "##.#.##", "#######", "###.###", "##...##", "#.....#"}},
    {'X', {"##...##", "##...##", ".##.##.", "..###..", "...#...", "..###..", ".##.##.", "##...##", "##...##", "##...##"}},
    {'Y', {"##....##", "##....##", ".##..##.", "..####..", "...##...", "...##...", "...##...", "...##...", "...##...", "...##..."}},
    {'Z', {"#######", "#######", ".....##", "....##.", "...##..", "..##...", ".##....", "##.....", "#######", "#######"}},
    {'0', {".#####.", "#######", "##...##", "##..###", "##.#.##", "##.#.##", "###..##", "##...##", "#######", ".#####."}},
    {'1', {"..##", ".###", "####", "..##", "..##", "..##", "..##", "..##", "..##", "..##"}},
    {'2', {".#####.", "#######", "##...##", ".....##", "....##.", "...##..", "..##...", ".##....", "#######", "#######"}},
    {'3', {"######.", "#######", ".....##", ".....##", "..####.", "..#####", ".....##", ".....##", "#######", "######."}},
    {'4', {"##...##", "##...##", "##...##", "##...##", "#######", "#######", ".....##", ".....##", ".....##", ".....##"}},
    {'5', {"#######", "#######", "##.....", "##.....", "######.", "#######", ".....##", ".....##", "#######", "######."}},
    {'6', {".######", "#######", "##.....", "##.....", "######.", "#######", "##...##", "##...##", "#######", ".#####."}},
    {'7', {"#######", "#######", ".....##", "....##.", "...##..", "..##...", "..##...", "..##...", "..##...", "..##..."}},
    {'8', {".#####.", "#######", "##...##", "##...##", ".#####.", ".#####.", "##...##", "##...##", "#######", ".#####."}},
    {'9', {".#####.", "#######", "##...##", "##...##", "#######", ".######", ".....##", ".....##", "#######", "######."}},
};
constexpr int pixel_rows = 10;
constexpr int gap = 2;          // pixels between letters
// The gap is added on both sides as well, so two words stand 2 + 3 + 2 = 7 pixels apart.
constexpr int space_width = 3;  // a blank between words
constexpr int width = 78;       // the screens' width
// Each pixel row's colour, top to bottom, and the shadow's.
constexpr int row_colour[pixel_rows] = {15, 15, 11, 11, 11, 3, 3, 3, 1, 1};
// Being 8 or more, this colour can only be a foreground; logo_cells has to work around that where
// a shadow meets a bright letter pixel.
constexpr int shadow = 8;
// Ten rows and the shadow make 11 pixel rows; adding 2 before halving rounds up, giving 6 text
// rows.
constexpr int logo_rows = (pixel_rows + 2) / 2;  // the shadow adds a pixel row

const Glyph* glyph_of(char c)
{
    for (const Glyph& g : font)
        if (g.ch == c)
            return &g;
    return nullptr;
}

// Folds ASCII letters only; code page 437 letters above 127 pass unchanged.
char upper(char c) { return (c >= 'a' && c <= 'z') ? static_cast<char>(c - 32) : c; }

// PC colour number -> ANSI colour digit.
constexpr int ansi_of_pc[8] = {0, 4, 2, 6, 1, 5, 3, 7};

// The leading 0 clears the bold left by an earlier colour, since bold is what makes foregrounds 8
// to 15 bright. Foreground 11 on background 3 gives "0;1;36;46": 11 & 7 is 3, which maps to ANSI
// 6. A background keeps only its low three bits, so callers must pass 0 to 7.
std::string sgr(int fg, int bg)
{
    return std::string("\x1b[0;") + (fg >= 8 ? "1;" : "") + "3" + std::to_string(ansi_of_pc[fg & 7]) + ";4" +
           std::to_string(ansi_of_pc[bg & 7]) + "m";
}

struct Cell {
    char ch = ' ';
    int fg = 7, bg = 0;
};

// The name in the logo font as pixel rows of '#' and '.'; empty when a
// character has no glyph or the picture would not fit the screen.
std::vector<std::string> logo_bitmap(std::string_view name)
{
    std::vector<std::string> rows(pixel_rows);
    bool first = true;
    for (char raw : name) {
        char c = upper(raw);
        int w;
        const Glyph* g = nullptr;
        if (c == ' ') {
            w = space_width;
        } else {
            g = glyph_of(c);
            if (!g)
                return {};
            w = static_cast<int>(std::string_view(g->rows[0]).size());
        }
        // All ten rows grow by the same amount for each character, which keeps the bitmap
        // rectangular.
        for (int y = 0; y < pixel_rows; ++y) {
            if (!first)
                rows[static_cast<std::size_t>(y)] += std::string(gap, '.');
            rows[static_cast<std::size_t>(y)] += g ? std::string(g->rows[static_cast<std::size_t>(y)]) : std::string(static_cast<std::size_t>(w), '.');
        }
        first = false;
    }
    // Eight letters of 7 pixels take 8 * 7 + 7 * 2 = 70 columns and fit; nine take 79 and do not.
    // The widest picture allowed is 77. An empty name also ends here.
    if (rows[0].empty() || static_cast<int>(rows[0].size()) + 1 > width)  // + 1: the shadow
        return {};
    return rows;
}

// The picture in cells, two pixel rows to a cell, with a shadow one pixel
// right and down; a cell shows two colours only when one of them is dark.
std::vector<std::vector<Cell>> logo_cells(const std::vector<std::string>& bitmap)
{
    const int w = static_cast<int>(bitmap[0].size());
    // Colour by (x, y); a pixel that is not in the map is unlit.
    std::map<std::pair<int, int>, int> lit;
    // Shadows go in first so that the letter pixels of the next pass overwrite them wherever the
    // two overlap.
    for (int y = 0; y < pixel_rows; ++y)
        for (int x = 0; x < w; ++x)
            if (bitmap[static_cast<std::size_t>(y)][static_cast<std::size_t>(x)] == '#')
                lit[{x + 1, y + 1}] = shadow;
    for (int y = 0; y < pixel_rows; ++y)
        for (int x = 0; x < w; ++x)
            if (bitmap[static_cast<std::size_t>(y)][static_cast<std::size_t>(x)] == '#')
                lit[{x, y}] = row_colour[y];
    const int left = (width - w) / 2;  // 0-based column of the picture
    std::vector<std::vector<Cell>> cells(logo_rows, std::vector<Cell>(width));
    for (int ty = 0; ty < logo_rows; ++ty) {
        // Runs through x == w because the shadow reaches one column past the letters.
        for (int x = 0; x <= w; ++x) {
            // The last text row asks for pixel rows 10 and 11: row 10 can hold only shadow, and
            // row 11 is never lit.
            auto ia = lit.find({x, 2 * ty}), ib = lit.find({x, 2 * ty + 1});
            bool ha = ia != lit.end(), hb = ib != lit.end();
            if (!ha && !hb)
                continue;
            Cell c;
            // One half becomes the foreground and the other the background, which must be below 8.
            // Upper 11 over lower 3 is an upper half block, 11 on 3; upper 3 over shadow 8 is a
            // lower half block, 8 on 3. When both are bright and differ, one half has to go black:
            // the shadow is given up and the letter pixel stays.
            if (ha && hb) {
                int a = ia->second, b = ib->second;
                if (a == b)
                    c = {'\xdb', a, 0};  // full block
                else if (b < 8)
                    c = {'\xdf', a, b};  // upper half on the lower's colour
                else if (a < 8)
                    c = {'\xdc', b, a};
                else if (a == shadow)
                    c = {'\xdc', b, 0};
                else
                    c = {'\xdf', a, 0};
            } else if (ha) {
                c = {'\xdf', ia->second, 0};
            } else {
                c = {'\xdc', ib->second, 0};
            }
            // With w at most 77 the rightmost cell is (78 + w) / 2, at most 77, so nothing is cut
            // off for a bitmap from logo_bitmap.
            if (left + x < width)
                cells[static_cast<std::size_t>(ty)][static_cast<std::size_t>(left + x)] = c;
        }
    }
    return cells;
}

std::string row_bytes(const std::vector<Cell>& row)
{
    // Trailing blanks on black are dropped; a row without any lit cell becomes just the closing
    // colour code.
    std::size_t end = row.size();
    while (end > 0 && row[end - 1].ch == ' ' && row[end - 1].bg == 0)
        --end;
    std::string out;
    // No real colour is -1, so the first cell always writes its colour code.
    int fg = -1, bg = -1;
    for (std::size_t i = 0; i < end; ++i) {
        const Cell& c = row[i];
        // A blank shows no foreground, so it keeps the current one and costs no colour code
        // between two letters of the same colour.
        int want_fg = c.ch == ' ' ? (fg < 0 ? 7 : fg) : c.fg;
        if (want_fg != fg || c.bg != bg) {
            out += sgr(want_fg, c.bg);
            fg = want_fg;
            bg = c.bg;
        }
        out += c.ch;
    }
    // Whatever follows the row on the screen starts in light grey on black, not in the colour used
    // before the logo.
    return out + sgr(7, 0);
}

// The rows that stand for the logo when the name cannot be drawn in the
// font: the name itself, in letters, on the middle row.
std::vector<std::string> plain_logo(std::string_view name)
{
    std::vector<std::string> rows(logo_rows, sgr(7, 0));
    std::string shown = fitted_board_name(name, width);
    std::size_t len = shown.find_last_not_of(' ');
    // A blank name finds no character and gets length 0. Otherwise the padding is cut off so that
    // the visible part can be centred: "A_B" is shown as "A _ B", 5 long, after (78 - 5) / 2 = 36
    // blanks.
    len = len == std::string::npos ? 0 : len + 1;
    rows[logo_rows / 2 - 1] = std::string((width - len) / 2, ' ') + sgr(15, 0) + shown.substr(0, len) + sgr(7, 0);
    return rows;
}

}  // namespace

// The result is exactly the given number of bytes, one per column in code page 437, so text after
// it stays aligned. The count must not be negative. "Corvantis" needs 9 * 2 - 1 = 17 columns to be
// spaced out; in 16 it stays as typed, followed by 7 blanks.
std::string fitted_board_name(std::string_view name, int columns)
{
    std::string n(name);
    while (!n.empty() && n.back() == ' ')
        n.pop_back();
    std::string out;
    auto cols = static_cast<std::size_t>(columns);
    if (!n.empty() && n.size() * 2 - 1 <= cols) {
        // Room to spare: the letters spaced out, in capitals.
        for (std::size_t i = 0; i < n.size(); ++i) {
            if (i)
                out += ' ';
            out += upper(n[i]);
        }
    } else {
        out = n.substr(0, cols);
    }
    out.resize(cols, ' ');
    return out;
}

// Gives logo_rows rows on either path, so a screen's LOGO tokens work for every name.
std::vector<std::string> board_logo_rows(std::string_view name)
{
    std::vector<std::string> bitmap = logo_bitmap(name);
    if (bitmap.empty())
        return plain_logo(name);
    std::vector<std::string> rows;
    for (const auto& r : logo_cells(bitmap))
        rows.push_back(row_bytes(r));
    return rows;
}

// Tokens are @NAMEn@, the name in n columns, and @LOGOn@, row n of the logo counted from 1.
// Inserted text goes straight to the output and is not searched again, so an '@' in the name
// starts no token.
std::string fill_board_name(std::string_view screen, std::string_view name)
{
    std::vector<std::string> logo;
    std::string out;
    std::size_t i = 0;
    while (i < screen.size()) {
        std::size_t at = screen.find('@', i);
        if (at == std::string_view::npos) {
            out.append(screen.substr(i));
            break;
        }
        out.append(screen.substr(i, at - i));
        std::size_t end = screen.find('@', at + 1);
        std::string_view token = end == std::string_view::npos ? std::string_view() : screen.substr(at + 1, end - at - 1);
        // One or two digits keep std::stoi from throwing; "@NAME123@" therefore stays as ordinary
        // text.
        auto digits = [](std::string_view d) {
            return !d.empty() && d.size() <= 2 && std::all_of(d.begin(), d.end(), [](char c) { return c >= '0' && c <= '9'; });
        };
        if (token.starts_with("NAME") && digits(token.substr(4))) {
            out += fitted_board_name(name, std::stoi(std::string(token.substr(4))));
            i = end + 1;
        } else if (token.starts_with("LOGO") && digits(token.substr(4))) {
            if (logo.empty())
                logo = board_logo_rows(name);
            std::size_t k = static_cast<std::size_t>(std::stoi(std::string(token.substr(4))));
            // A row number outside the logo, such as 0 or 7, removes the token and inserts
            // nothing.
            if (k >= 1 && k <= logo.size())
                out += logo[k - 1];
            i = end + 1;
        } else {
            // Only the first '@' is passed over, since the second may open a real token: in
            // "a@b@NAME5@" the text "@b" is copied and "@NAME5@" is still filled in.
            out += '@';
            i = at + 1;
        }
    }
    return out;
}
