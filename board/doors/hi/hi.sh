# The sample door. scripts/node runs it with /bin/sh in this directory, on
# the caller's terminal, after the node has written DORINFO1.DEF here:
# line 1 is the board's name, line 7 the caller's handle. It greets the
# caller, waits for one key and ends; the node then takes the caller back.

# Only printable characters of the drop file reach the terminal.
line() { sed -n "$1p" DORINFO1.DEF 2>/dev/null | LC_ALL=C tr -cd ' -~'; }
handle=$(line 7)
board=$(line 1)
[ -n "$handle" ] || handle="stranger"
[ -n "$board" ] || board="the board"

# Keys come one at a time and unechoed from here on, so that a key pressed as
# soon as the greeting shows is the key waited for.
saved=$(stty -g 2>/dev/null)
stty -icanon -echo min 1 time 0 2>/dev/null

printf '\033[0m\033[2J\033[H\n'
printf '  \033[1;36mHello, %s!\033[0m\n\n' "$handle"
printf '  This is a door: a program of its own that %s hands you to.\n' "$board"
printf '  The board wrote DORINFO1.DEF for it and will take you back when it ends.\n\n'
printf '  \033[1;30m[\033[0mpress a key to go back\033[1;30m]\033[0m'

dd bs=1 count=1 >/dev/null 2>&1
[ -n "$saved" ] && stty "$saved" 2>/dev/null
printf '\r\n'
exit 0
