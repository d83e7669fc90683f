#!/usr/bin/env python3
"""Draws the sample board's display screens (board/screens/*.ans).

The screens are plain CP437 ANSI files and may be edited by hand or with any
ANSI editor; this script is only how the shipped ones were made. Run it from
anywhere:  python3 board/tools/make_screens.py  (it writes next to itself,
into ../screens/).

Each screen is drawn on a grid of cells (character, foreground 0-15,
background 0-7) at most 78 columns wide and 22 rows high, so that a line
never reaches column 80 and the menu prompt has room below. Texts that the
node fills in when it shows the file (|UH, |SY, |DA ...) are written after
the grid with a cursor move to their place, so that a short or long value
never pushes the frame out of line.
"""

import os

ESC = "\x1b"
WIDTH = 78

# PC colour number -> ANSI colour digit.
ANSI_OF_PC = [0, 4, 2, 6, 1, 5, 3, 7]


def sgr(fg, bg):
    bold = "1;" if fg >= 8 else ""
    return f"{ESC}[0;{bold}3{ANSI_OF_PC[fg & 7]};4{ANSI_OF_PC[bg & 7]}m"


class Screen:
    def __init__(self, rows=22):
        self.rows = rows
        self.cells = [[(" ", 7, 0) for _ in range(WIDTH)] for _ in range(rows)]
        self.overlays = []  # (row, col, text, fg, bg), rows and columns from 1

    # Rows and columns count from 1, as on the screen.
    def put(self, row, col, text, fg=7, bg=0):
        for i, ch in enumerate(text):
            c = col + i
            if not (1 <= c <= WIDTH and 1 <= row <= self.rows):
                raise ValueError(f"text {text!r} leaves the screen at row {row}, column {c}")
            self.cells[row - 1][c - 1] = (ch, fg, bg)

    def fill(self, row, col, width, ch=" ", fg=7, bg=0):
        self.put(row, col, ch * width, fg, bg)

    def centre(self, row, text, fg=7, bg=0):
        self.put(row, (WIDTH - len(text)) // 2 + 1, text, fg, bg)

    def segments(self, row, col, parts, bg=0):
        """Texts of different colours one after the other: [(text, fg), ...]."""
        for text, fg in parts:
            self.put(row, col, text, fg, bg)
            col += len(text)
        return col

    def centre_segments(self, row, parts, bg=0):
        width = sum(len(text) for text, _ in parts)
        return self.segments(row, (WIDTH - width) // 2 + 1, parts, bg)

    def field(self, row, col, code, fg=7, bg=0):
        """A pipe code the node fills in, shown from (row, col)."""
        self.overlays.append((row, col, code, fg, bg))

    def box(self, top, left, height, width, fg=9, bg=0, title=None, title_fg=15):
        """A frame of double rules and single sides: every piece of it has a
        plain-text stand-in for callers without line drawing."""
        self.put(top, left, "╒" + "═" * (width - 2) + "╕", fg, bg)
        for r in range(top + 1, top + height - 1):
            self.put(r, left, "│", fg, bg)
            self.put(r, left + width - 1, "│", fg, bg)
        self.put(top + height - 1, left, "╘" + "═" * (width - 2) + "╛", fg, bg)
        if title:
            t = f" {title} "
            self.put(top, left + 3, t, title_fg, bg)

    def pixels(self, top, left, bitmap, colour_of_row=None, palette=None, shadow=None):
        """Draws a bitmap with half blocks, two pixel rows to a text row.
        Either '#' marks a lit pixel and colour_of_row gives each pixel row's
        colour, or palette maps characters to colours (others are clear).
        A cell can show two colours only when one of them is dark (0-7), as
        that one becomes the background; otherwise the upper pixel wins. A
        shadow colour draws each pixel again one column right and one pixel
        down, where it does not cover the picture."""
        def colour(x, y, ch):
            if palette is not None:
                return palette.get(ch)
            return colour_of_row[y] if ch == "#" else None

        h = len(bitmap)
        w = max(len(line) for line in bitmap)
        lit = {}
        if shadow is not None:
            for y, line in enumerate(bitmap):
                for x, ch in enumerate(line):
                    if colour(x, y, ch) is not None:
                        lit[(x + 1, y + 1)] = shadow
        for y, line in enumerate(bitmap):
            for x, ch in enumerate(line):
                if colour(x, y, ch) is not None:
                    lit[(x, y)] = colour(x, y, ch)
        for ty in range((h + 2) // 2):
            for x in range(w + 1):
                a = lit.get((x, 2 * ty))
                b = lit.get((x, 2 * ty + 1))
                if a is None and b is None:
                    continue
                if a is not None and b is not None:
                    if a == b:
                        cell = ("█", a, 0)
                    elif b < 8:
                        cell = ("▀", a, b)
                    elif a < 8:
                        cell = ("▄", b, a)
                    elif a == shadow:
                        cell = ("▄", b, 0)
                    else:
                        cell = ("▀", a, 0)
                elif a is not None:
                    cell = ("▀", a, 0)
                else:
                    cell = ("▄", b, 0)
                r, c = top + ty, left + x
                if 1 <= r <= self.rows and 1 <= c <= WIDTH:
                    self.cells[r - 1][c - 1] = cell

    def last_row(self):
        for r in range(self.rows, 0, -1):
            if any(ch != " " or bg != 0 for ch, _, bg in self.cells[r - 1]):
                return r
        return 0

    def render(self, clear=False, blank_below=True):
        out = [ESC + "[0m"]
        if clear:
            out.append(ESC + "[2J" + ESC + "[1;1H")
        last = max([self.last_row()] + [r for r, *_ in self.overlays])
        cur = None
        for r in range(1, last + 1):
            row = self.cells[r - 1]
            end = WIDTH
            while end > 0 and row[end - 1][0] == " " and row[end - 1][2] == 0:
                end -= 1
            for ch, fg, bg in row[:end]:
                if ch == " ":
                    # A blank shows only its background: keep the foreground.
                    attr = (cur[0] if cur else 7, bg)
                else:
                    attr = (fg, bg)
                if attr != cur:
                    out.append(sgr(*attr))
                    cur = attr
                out.append(ch)
            if cur is not None and cur[1] != 0:
                out.append(sgr(7, 0))
                cur = (7, 0)
            out.append("\r\n")
        for r, c, text, fg, bg in self.overlays:
            out.append(f"{ESC}[{r};{c}H" + sgr(fg, bg) + text)
        if self.overlays:
            out.append(f"{ESC}[{last + 1};1H")
        if blank_below:
            # one empty line between the screen and the prompt
            out.append("\r\n")
        out.append(ESC + "[0m")
        return "".join(out).encode("cp437")


def key_item(s, row, col, key, text, key_fg=15, text_fg=7):
    """One menu line: the key in brackets, then what it does."""
    s.put(row, col, "[", 8)
    s.put(row, col + 1, key, key_fg)
    s.put(row, col + 2, "]", 8)
    s.put(row, col + 4, text, text_fg)


def heading(s, row, col, text, fg=11, bullet=3):
    s.put(row, col, "▒", bullet)
    s.put(row, col + 2, text, fg)


def banner(s, title, subtitle=None):
    """Rows 1-3: a band with the board's name and the screen's title. The
    date and time sit at its right end."""
    s.put(1, 1, "▄" * WIDTH, 1)
    s.fill(2, 1, WIDTH, " ", 7, 1)
    s.put(3, 1, "▀" * WIDTH, 1)
    s.put(2, 1, "░▒▓", 3, 1)
    # The board's name: a token the board tool fills in when it installs
    # the screen (@NAME17@: the name fitted to 17 columns).
    s.field(2, 5, "@NAME17@", 15, 1)
    s.put(2, 23, "│", 3, 1)
    s.put(2, 25, title, 11, 1)
    if subtitle:
        s.put(2, 25 + len(title) + 1, subtitle, 3, 1)
    s.put(2, WIDTH - 2, "▓▒░", 3, 1)
    # date and time: up to 8 characters each
    s.field(2, WIDTH - 21, "|DA", 7, 1)
    s.field(2, WIDTH - 12, "|TI", 15, 1)


# ---------------------------------------------------------------------------
# The screens.

def startup():
    s = Screen()
    # The board's name in the logo font: six rows the board tool draws when
    # it installs the screen (@LOGO1@ .. @LOGO6@; tools/corvcfg/board_name).
    for k in range(6):
        s.field(2 + k, 1, f"@LOGO{k + 1}@", 7, 0)
    s.centre_segments(8, [("─────", 8), ("═════", 1), ("  a roost for night callers  ", 3),
                          ("═════", 1), ("─────", 8)])

    bw, bl = 56, (WIDTH - 56) // 2 + 1
    s.box(10, bl, 6, bw, fg=9, title="Welcome", title_fg=15)
    c1, c2 = bl + 4, bl + 30
    key_item(s, 11, c1, "L", "Log in")
    key_item(s, 12, c1, "A", "Apply for an account")
    key_item(s, 13, c1, "C", "Check your account")
    key_item(s, 14, c1, "W", "Who's on-line")
    key_item(s, 11, c2, "T", "Terminal type")
    key_item(s, 12, c2, "8", "Line drawing on/off")
    key_item(s, 14, c2, "G", "Goodbye")
    # date and time in a gap of the bottom rule
    gap = bl + bw - 25
    s.put(15, gap, " " * 22, 9)
    s.field(15, gap + 2, "|DA", 3)
    s.field(15, gap + 12, "|TI", 3)

    # Before a login keys take Enter (hot keys are the caller's own choice).
    s.centre_segments(17, [("New here? Type ", 8), ("A", 11), (" and Enter: the board is yours in a minute.", 8)])
    s.centre_segments(18, [("Frames look odd? ", 8), ("8", 11), (" and Enter for line drawing, ", 8),
                           ("T", 11), (" for colour.", 8)])
    return s.render()


# The main menu's choices: (frame, row, key, text, column offset, width).
# The plain screen lists them; on the lightbar screen their texts come from
# menudata/mainbar.bar, which this script writes from the same table. Two
# choices share a row of the left frame where the offset of the second is
# SECOND_COLUMN; the width is that of its highlight (the text with a blank
# either side), kept short enough that a highlight never covers the next
# choice's key or the frame.
SECOND_COLUMN = 17
WIDE = 24   # every highlight of a row to itself as wide as the widest text
NARROW = 14
LAST = 11   # a second column's highlight, up to the frame
MAIN_CHOICES = [
    (1, 9, "R", "Read messages", 0, WIDE),
    (1, 10, "E", "Enter a message", 0, WIDE),
    (1, 11, "Z", "All new", 0, NARROW),
    (1, 11, "A", "New here", SECOND_COLUMN, LAST),
    (1, 12, "U", "Edit yours", 0, NARROW),
    (1, 12, "K", "Delete", SECOND_COLUMN, LAST),
    (1, 13, "M", "Choose an area", 0, WIDE),
    (1, 14, "]", "Next area", 0, NARROW),
    (1, 14, "[", "Previous", SECOND_COLUMN, LAST),
    (1, 15, "1", "Main board", 0, NARROW),
    (1, 15, "2", "Games", SECOND_COLUMN, LAST),
    (1, 16, "F", "Files", 0, NARROW),
    (1, 16, "J", "Doors", SECOND_COLUMN, LAST),
    (1, 18, "W", "Who's on", 0, NARROW),
    (1, 18, "O", "Nodes", SECOND_COLUMN, LAST),
    (1, 19, "N", "News", 0, NARROW),
    (1, 19, "I", "E-mail", SECOND_COLUMN, LAST),
    (2, 9, "V", "Is the SysOp around?", 0, WIDE),
    (2, 10, "P", "Page the SysOp", 0, WIDE),
    (2, 13, "C", "Change your password", 0, WIDE),
    (2, 14, "X", "Expert mode on/off", 0, WIDE),
    (2, 15, "8", "Line drawing on/off", 0, WIDE),
    (2, 16, "B", "Plain menu", 0, WIDE),
    (2, 17, "D", "Display settings", 0, WIDE),
    (2, 19, "G", "Goodbye", 0, WIDE),
]
SYSOP_ROW = 21
SYSOP_CHOICES = [(16, "S", "SysOp menu"), (38, "Y", "Last page reason")]
FRAME_LEFT = {1: 2, 2: 41}


def main_menu(lightbar=False):
    s = Screen()
    banner(s, "Main Menu", "(lightbar)" if lightbar else None)
    s.put(5, 3, "Hello,", 7)
    s.field(5, 10, "|UH", 15)
    s.put(6, 3, "Level", 8)
    s.field(6, 9, "|LV", 11)
    s.put(6, 16, "Calls", 8)
    s.field(6, 22, "|NC", 11)
    s.put(6, 31, "User #", 8)
    s.field(6, 37, "|UN", 11)
    # The current message area (up to 25 characters) and its conference.
    s.put(5, 41, "Area", 8)
    s.field(5, 52, "|MB", 15)
    s.put(6, 41, "Conference", 8)
    s.field(6, 52, "|CC", 11)

    s.box(7, 2, 14, 37, fg=9, title="Around the board")
    s.box(7, 41, 14, 37, fg=9, title="You")
    heading(s, 8, 5, "Messages, files, doors")
    heading(s, 17, 5, "People and news")
    heading(s, 8, 44, "The SysOp")
    heading(s, 12, 44, "Your account")
    heading(s, 18, 44, "Leaving")
    for frame, row, key, text, offset, _ in MAIN_CHOICES:
        col = FRAME_LEFT[frame] + 5 + offset
        if lightbar:
            s.put(row, col, "[", 8)
            s.put(row, col + 1, key, 15)
            s.put(row, col + 2, "]", 8)
        else:
            key_item(s, row, col, key, "Lightbar menu" if key == "B" else text)

    s.put(SYSOP_ROW, 3, "SysOp only:", 8)
    for col, key, text in SYSOP_CHOICES:
        if lightbar:
            s.put(SYSOP_ROW, col, "[", 8)
            s.put(SYSOP_ROW, col + 1, key, 7)
            s.put(SYSOP_ROW, col + 2, "]", 8)
        else:
            key_item(s, SYSOP_ROW, col, key, text, key_fg=7, text_fg=8)
    if lightbar:
        s.centre_segments(22, [("Arrows move  ", 8), ("│", 3), ("  Enter chooses  ", 8), ("│", 3),
                               ("  or press a key", 8)])
    return s


def mainbar():
    # The node shows this screen without clearing first: the file clears.
    return main_menu(lightbar=True).render(clear=True, blank_below=False)


def mainbar_file():
    """menudata/mainbar.bar: the choices over mainbar.ans, in the order the
    arrows move through them."""
    lines = [
        "; The main menu as a lightbar, drawn over screens/mainbar.ans.",
        "; column,row,highlight fg,highlight bg,normal fg,normal bg,key,text",
        "; The colours of the last choice line count for every choice.",
        "; Made by board/tools/make_screens.py together with the screen.",
    ]
    for frame, row, key, text, offset, width in MAIN_CHOICES:
        col = FRAME_LEFT[frame] + 8 + offset
        if len(text) > width - 2:
            raise ValueError(f"{text!r} is wider than its highlight")
        lines.append(f"{col},{row},{BAR_COLOURS},{key},{text.ljust(width - 2)}")
    for col, key, text in SYSOP_CHOICES:
        lines.append(f"{col + 3},{SYSOP_ROW},{BAR_COLOURS},{key},{text.ljust(16)}")
    return ("\r\n".join(lines) + "\r\n").encode("cp437")


BAR_COLOURS = "15,1,7,0"


def sysop():
    # The screen ends at row 20: the prompt then stands on row 22, and its
    # Enter does not scroll the screen, so the N command's MOVXY (column 12,
    # row 9) still finds the board name's field.
    s = Screen()
    banner(s, "SysOp Menu")
    s.box(5, 2, 16, 76, fg=4, title="Running the board", title_fg=12)
    heading(s, 7, 5, "This node", bullet=4)
    key_item(s, 8, 7, "N", "Board name for this session:")
    s.put(9, 11, "[" + "." * 40 + "]", 8)
    s.put(10, 12, "corvcfg config set FULLSYSNAME keeps a name for good", 8)
    key_item(s, 11, 7, "H", "Halt this node now (exit code 255, nothing is saved)")
    heading(s, 13, 5, "Message areas of conference", bullet=4)
    key_item(s, 14, 7, "E", "Edit the current area:")
    key_item(s, 15, 7, "A", "Add an area")
    key_item(s, 15, 30, "K", "Delete an area by number")
    heading(s, 17, 5, "Callers", bullet=4)
    key_item(s, 18, 7, "W", "Who's on-line")
    key_item(s, 18, 30, "O", "Nodes and what they do")
    key_item(s, 19, 7, "Y", "Last page reason")
    key_item(s, 19, 30, "Q", "Back to the main menu")
    heading(s, 7, 54, "Users", bullet=4)
    key_item(s, 8, 56, "U", "User editor")
    key_item(s, 9, 56, "C", "Create a user")
    key_item(s, 10, 56, "I", "Read feedback")
    heading(s, 12, 54, "Blacklist", bullet=4)
    key_item(s, 13, 56, "L", "List")
    key_item(s, 13, 66, "X", "Add")
    key_item(s, 14, 56, "R", "Remove a handle")
    heading(s, 16, 54, "Today's node log", bullet=4)
    key_item(s, 17, 56, "V", "View")
    key_item(s, 17, 66, "D", "Delete")
    s.field(9, 12, "|SY", 15)
    s.field(13, 35, "|CC", 12)
    s.field(14, 34, "|MB", 15)
    return s.render()


def email():
    """The e-mail menu. Below the screen the node says whether new mail is
    waiting, so the screen leaves a row free above the prompt."""
    s = Screen()
    banner(s, "E-mail")
    s.put(5, 3, "Mail for", 7)
    s.field(5, 12, "|UH", 15)
    s.box(7, 2, 9, 37, fg=9, title="Your mail")
    s.box(7, 41, 9, 37, fg=9, title="The SysOp")
    for row, key, text in [(8, "S", "Send e-mail"), (9, "R", "Read your mail"),
                           (10, "N", "New since your last call"), (11, "K", "Delete mail"),
                           (13, "Q", "Back to the main menu")]:
        key_item(s, row, 5, key, text)
    key_item(s, 8, 44, "F", "Feedback to the SysOp")
    s.put(10, 44, "Only the SysOp reads it.", 8)
    s.put(17, 3, "Send to a handle, or to an address with", 8)
    s.put(17, 43, "@", 11)
    s.put(17, 45, "for internet mail.", 8)
    s.put(18, 3, "A copy to one more caller: give the handle when asked.", 8)
    return s.render()


def areahdr():
    """The header shown on entering a message area. The node reads it as a
    template: |AN area name, |DE description, |MS number of messages, |ST
    Local or Net (and |DA, |TI, |SY, |HA, |TL); any other code after a "|"
    is dropped, so colours are ANSI here, never pipe codes. The node clears
    nothing before it, so the file does; the cursor ends below the frame,
    where the menu's PAUSE asks for a key."""
    s = Screen()
    banner(s, "Message Area")
    s.box(5, 2, 8, 76, fg=9, title="Now in", title_fg=15)
    for row, label in [(7, "Area"), (8, "About"), (9, "Messages"), (10, "Kind")]:
        s.put(row, 6, "▒", 3)
        s.put(row, 8, label, 3)
    s.field(7, 20, "|AN", 15)
    s.field(8, 20, "|DE", 11)
    s.field(9, 20, "|MS", 15)
    s.field(10, 20, "|ST", 7)
    s.put(14, 3, "M", 11)
    s.put(14, 5, "chooses an area (? lists them),", 8)
    s.put(14, 37, "]", 11)
    s.put(14, 39, "and", 8)
    s.put(14, 43, "[", 11)
    s.put(14, 45, "step to the next and previous.", 8)
    return s.render(clear=True)


def files():
    """The file areas' menu. |FA is the current file area's name, |FN its
    number, |CC the conference."""
    s = Screen()
    banner(s, "File Areas")
    s.put(5, 3, "Area", 8)
    s.field(5, 9, "|FN", 11)
    s.field(5, 13, "|FA", 15)
    s.put(6, 3, "Conference", 8)
    s.field(6, 14, "|CC", 11)
    s.box(7, 2, 9, 37, fg=9, title="Areas and files")
    s.box(7, 41, 9, 37, fg=9, title="Your batch")
    for row, key, text in [(8, "A", "Choose a file area"), (9, "]", "Next area"), (10, "[", "Previous area"),
                           (12, "L", "List the files (T tags)"), (13, "U", "Upload a file")]:
        key_item(s, row, 5, key, text)
    for row, key, text in [(8, "D", "Download (now or queue)"), (9, "B", "Show the queue"),
                           (10, "R", "Remove a file from it"), (11, "C", "Clear the queue"),
                           (13, "Q", "Back to the main menu")]:
        key_item(s, row, 44, key, text)
    s.put(17, 3, "SysOp only:", 8)
    for col, key, text in [(16, "E", "Edit area"), (30, "N", "New area"), (43, "I", "Add a file")]:
        key_item(s, 17, col, key, text, key_fg=7, text_fg=8)
    for col, key, text in [(16, "K", "Add from a directory, asking"), (49, "M", "Add them all")]:
        key_item(s, 18, col, key, text, key_fg=7, text_fg=8)
    s.centre_segments(20, [("Downloads and uploads speak ", 8), ("ZMODEM", 11),
                           (": see ZMODEM.TXT in the Reading Room.", 8)])
    return s.render()


def message_header(style):
    """header.1 and header.2: the block above each message for callers whose
    MSGHEADER is 1 (every new caller's) or 2. The node reads them as
    templates with the message's codes: |MC number, |MN total, |MD date, |MT
    time, |FR author, |TO addressee, |TI title, |CB area; any other code is
    dropped, so colours are ANSI. They clear the screen themselves, and the
    text of the message starts where the cursor ends, below the frame."""
    if style == 1:
        s = Screen(rows=6)
        s.box(1, 1, 6, 78, fg=9, title="Message", title_fg=15)
        for row, col, label in [(2, 4, "Number"), (3, 4, "From"), (4, 4, "To"), (5, 4, "Title"),
                                (2, 44, "Area"), (3, 44, "Posted")]:
            s.put(row, col, "▒", 3)
            s.put(row, col + 2, label, 3)
        s.field(2, 13, "|MC of |MN", 15)
        s.field(3, 13, "|FR", 11)
        s.field(4, 13, "|TO", 7)
        s.field(5, 13, "|TI", 15)
        s.field(2, 53, "|CB", 11)
        s.field(3, 53, "|MD |MT", 7)
        return s.render(clear=True, blank_below=False)
    s = Screen(rows=3)
    s.put(3, 1, "─" * WIDTH, 8)
    s.field(1, 1, "|MC", 15)
    s.field(1, 5, "|TI", 11)
    s.field(1, 53, "|MD |MT", 8)
    s.field(2, 1, "by", 8)
    s.field(2, 4, "|FR", 15)
    s.field(2, 31, "to", 8)
    s.field(2, 34, "|TO", 7)
    s.field(2, 62, "in", 8)
    s.field(2, 65, "|CB", 3)
    return s.render(clear=True, blank_below=False)


def news():
    # The news itself follows from includes/news.txt.
    s = Screen()
    banner(s, "Board News")
    s.put(5, 2, "╒" + "═" * 75, 9)
    s.put(5, 5, " What's new on the board ", 15)
    return s.render(blank_below=False)


def header():
    """The standard header, shown above lists such as who's on-line: |HD is
    the title, |RP repeats the character after it as often as the title is
    long. The node clears nothing before a header, so the file does."""
    b = [ESC + "[0m" + ESC + "[2J" + ESC + "[1;1H"]
    b.append("    " + sgr(1, 0) + "▄▄|RP▄▄▄\r\n")
    b.append(" " + sgr(3, 0) + "░▒▓" + sgr(15, 1) + "  |HD  " + sgr(3, 0) + "▓▒░ "
             + sgr(8, 0) + "@NAME19@" + sgr(3, 0) + "|DA " + sgr(11, 0) + "|TI\r\n")
    b.append("    " + sgr(1, 0) + "▀▀|RP▀▀▀\r\n")
    b.append(ESC + "[0m\r\n")
    return "".join(b).encode("cp437")


# A raven on a branch, facing left: k body, b the blue sheen of the wing,
# y beak, e eye, = branch, g leaves.
RAVEN = [
    "..........kkkkk......................",
    "........kkkkkkkkk....................",
    ".......kkkekkkkkkk...................",
    "...yyyykkkkkkkkkkkk..................",
    "..yyyyyykkkkkkkkkkkk.................",
    "....yyyykkkkkkkkkkkk.................",
    ".......kkkkkkkkkkkkkk................",
    "......kkkkkkkkbbbkkkkk...............",
    "......kkkkkkkbbbbbbkkkkk.............",
    "......kkkkkkkkbbbbbbbbkkkk...........",
    ".......kkkkkkkkbbbbbbbbbkkkkk........",
    ".......kkkkkkkkkbbbbbbbbbbkkkkk......",
    "........kkkkkkkkkkbbbbbbbbbbkkkkk....",
    ".........kkkkkkkkkkkkkk.....kkkkkkk..",
    "...........kkkkkkkkk..........kkkkkkk",
    ".............k...k...................",
    "............kk..kk...................",
    "..==========================.........",
    "....gg..====.........====gg..........",
    "...ggg.................ggg...........",
]
MOON = [
    "..mmm.",
    ".mm...",
    "mm....",
    "mm....",
    "mm....",
    ".mm...",
    "..mmm.",
]
RAVEN_COLOURS = {"k": 8, "b": 1, "y": 7, "e": 15, "=": 6, "g": 2}


def goodbye():
    s = Screen()
    s.pixels(2, 4, RAVEN, palette=RAVEN_COLOURS)
    s.pixels(2, 70, MOON, palette={"m": 14})
    for row, col, star, fg in [(2, 52, ".", 8), (3, 63, "*", 7), (5, 75, ".", 8),
                               (2, 33, ".", 8), (7, 66, ".", 8), (1, 44, "*", 8)]:
        s.put(row, col, star, fg)
    s.put(4, 46, "Thanks for calling", 7)
    s.field(6, 46, "@NAME17@", 15, 0)
    s.put(7, 46, "═════════════════", 9)
    s.put(9, 46, "Safe flight home.", 3)
    s.put(10, 46, "The roost stays lit for you.", 8)
    return s.render()


def doors_bot():
    """Shown by LDOOR below the node's own numbered list of doors (the menu
    doors): what the keys do. It flows on from the list, so it places
    nothing on the screen by row."""
    s = Screen(rows=3)
    s.put(1, 1, "─" * 33, 8)
    s.put(2, 1, "A door's", 7)
    s.put(2, 10, "number", 15)
    s.put(2, 17, "opens it,", 7)
    s.put(2, 27, "Q", 15)
    s.put(2, 29, "goes back to the main menu.", 7)
    s.put(3, 1, "SysOp:", 8)
    s.put(3, 8, "E", 7)
    s.put(3, 10, "edits a door,", 8)
    s.put(3, 24, "K", 7)
    s.put(3, 26, "deletes one.", 8)
    return s.render(blank_below=True)


def door_return():
    """The menu DOOR, where the node takes a caller back after a door."""
    s = Screen()
    banner(s, "Back from the door")
    s.put(5, 3, "Welcome back,", 7)
    s.field(5, 17, "|UH", 15)
    s.box(7, 2, 7, 50, fg=9, title="Where to now")
    s.segments(9, 6, [("[", 8), ("Enter", 15), ("]", 8), (" the main menu", 7)])
    key_item(s, 10, 6, "R", "The same door again")
    key_item(s, 11, 6, "D", "The list of doors")
    return s.render(clear=True)


# The message editor's help (Ctrl-U, F1, /?): the node clears the screen,
# shows it and asks for a key on the row below it.
EDIT_MOVING = [
    ("Ctrl-E", "Up", "Line up"),
    ("Ctrl-X", "Down", "Line down"),
    ("Ctrl-S", "Left", "Character left"),
    ("Ctrl-D", "Right", "Character right"),
    ("Ctrl-A", "", "Word left"),
    ("Ctrl-F", "", "Word right"),
    ("Ctrl-Q", "Home", "Start of the line"),
    ("Ctrl-W", "End", "End of the line"),
    ("Ctrl-R", "PgUp", "Page up"),
    ("Ctrl-C", "PgDn", "Page down"),
]
EDIT_EDITING = [
    ("Ctrl-G", "Del", "Delete character"),
    ("Ctrl-H", "BkSp", "Delete to the left"),
    ("Ctrl-T", "", "Delete word"),
    ("Ctrl-P", "", "Delete to line end"),
    ("Ctrl-Y", "", "Delete line"),
    ("Ctrl-N", "", "Insert empty line"),
    ("Ctrl-J", "", "Join the next line"),
    ("Ctrl-B", "", "Reformat paragraph"),
    ("Ctrl-I", "Tab", "To the next tab"),
    ("Ctrl-V", "Ins", "Insert/overstrike"),
]


def edithelp():
    s = Screen()
    banner(s, "Message Editor", "Keys")
    for left, title, keys in [(2, "Moving", EDIT_MOVING), (41, "Editing", EDIT_EDITING)]:
        s.box(5, left, len(keys) + 2, 37, fg=9, title=title)
        for i, (ctrl, other, text) in enumerate(keys):
            s.put(6 + i, left + 2, ctrl, 11)
            s.put(6 + i, left + 9, other, 3)
            s.put(6 + i, left + 15, text, 7)
    col = 3
    for ctrl, text in [("Ctrl-O", "Signature on/off"), ("Ctrl-L", "Redraw"), ("Ctrl-U F1", "Help"),
                       ("Ctrl-Z", "Abandon")]:
        s.put(18, col, ctrl, 11)
        s.put(18, col + len(ctrl) + 1, text, 7)
        col += len(ctrl) + len(text) + 4
    heading(s, 20, 3, "On an empty line type / for a command:")
    col = 5
    for key, text in [("S", "Save"), ("A", "Abandon"), ("Q", "Quote"), ("?", "Help"), ("C", "Go on")]:
        s.put(21, col, "/", 8)
        s.put(21, col + 1, key, 15)
        s.put(21, col + 3, text, 7)
        col += len(text) + 7
    s.put(22, 3, "Lines wrap by themselves at 78 characters; Enter ends a paragraph.", 8)
    return s.render()


# Texts the menus show with WRITE and PAUSE. A menu's parameters reach their
# command in lower case, so a text with capitals in it is kept here and the
# menu names it with the include code |## (12 characters of file name, read
# from the menu directory); its case stays as written, and its pipe codes
# work as in the menu itself. One line each, without a line end: the
# command that shows it ends the line.
BOARD_TEXTS = {
    "presskey.txt": "|08[|07Press a key|08]",
    "keymain.txt": "|08[|07Press a key for the main menu|08]",
    "pageover.txt": "|07The page is over. |08[|07Press a key|08]",
    "forsysop.txt": "|12That one is for the SysOp. |08[|07Press a key|08]",
    "lastpage.txt": "|03The reason the last page gave:|11",
    "expert.txt": "|11Expert mode switched |08(|07X again switches it back|08)|~1",
    "expkey.txt": "|11Expert mode switched. |08[|07Press a key|08]",
    "queued.txt": "|11Files queued for download:|07",
    "qempty.txt": "|11The queue is empty. |08[|07Press a key|08]",
    "notyet.txt": "|14Your account waits for the SysOp's OK. |07Please call again soon. |08[Key]",
    "nologin.txt": "|12That did not work: |07Check your handle and password and try again. |08[Key]",
    "welcome.txt": "|11Welcome to the roost, |15|UH|11!|07 You are user number |15|UN|07.",
    "looknew.txt": "|07The SysOp looks new accounts over now and then; have a look around.",
    "nonew.txt": "|12No account was made this time. |08[Key]",
    "halt.txt": "|12Halt: this node stops now, nothing saved. |07Press a key to halt.",
}


def write(name, data):
    here = os.path.dirname(os.path.abspath(__file__))
    path = os.path.join(here, "..", "screens", name)
    with open(path, "wb") as f:
        f.write(data)


if __name__ == "__main__":
    write("startup.ans", startup())
    write("main.ans", main_menu().render())
    write("mainbar.ans", mainbar())
    write("../menudata/mainbar.bar", mainbar_file())
    write("sysop.ans", sysop())
    write("news.ans", news())
    write("files.ans", files())
    write("email.ans", email())
    write("areahdr.ans", areahdr())
    write("header.1", message_header(1))
    write("header.2", message_header(2))
    write("header.ans", header())
    write("goodbye.ans", goodbye())
    write("doors.bot", doors_bot())
    write("door.ans", door_return())
    write("edithelp", edithelp())
    for name, text in BOARD_TEXTS.items():
        assert len(name) <= 12 and name == name.lower(), name
        write(name, text.encode("cp437"))
