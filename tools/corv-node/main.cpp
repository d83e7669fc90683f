// corv-node: starts one node for one caller and carries the caller through
// doors. scripts/node (the start script an SSH account or a SysOp runs) hands
// over to it, and the telnet server's login runs it directly.
//
//   corv-node [-d BOARD] [-n NODE] [corvants switches...]
//
// It is a program rather than a shell script because a caller waits for
// every program started before the node's first screen: this one takes the
// node's lock and reads the line's speed itself, where a script needs a
// shell, flock and stty, each a process of its own.
//
// Without -n the first free node (1 to 5) is taken: node 1 runs in the
// board's directory, node N in BOARD/nodes/N (made with `corvcfg node add N`).
// A node is busy while a lock on BOARD/work/node.N.lock is held, so two
// callers never share a node. The switches (for example -B 38400 -ANSI -8BIT)
// reach corvants as given; without -B the speed of the caller's line is
// passed.
//
// When corvants ends with 31 it has written DOOR.BAT in the node's directory.
// Its four lines are read as data, never given to a shell:
//   1  CD DOORPATH        the door's directory ("cd" may be left out)
//   2  CALL BATCHNAME     the door's own batch file ("call" may be left out),
//                         run with /bin/sh in the door's directory
//   3  CD SYSDIR          back to the node's directory
//   4  ... /U n ...       the node again for user n in menu DOOR
// Anything that does not check out ends the call instead of running.
// Every other exit code of corvants ends the call and is this program's.
//
// The board is BOARD, else $CORVANTIS_BOARD, else demo-board in the tree
// this program was built in; corvants is found in $CORVANTIS_BIN, else
// beside this program. Unless CORVANTIS_CHARSET is set, it is chosen from
// the caller's terminal: cp437 for the terminal types of BBS terminal
// programs, else utf8.
#include <fcntl.h>
#include <signal.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <termios.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <climits>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <optional>
#include <string>
#include <vector>

#include "core/gensubs.h"

namespace fs = std::filesystem;

namespace {

constexpr int busy_or_broken = 255;
constexpr int door_exit = 31;
constexpr int max_node = 5;

void say(const std::string& text) { std::fprintf(stderr, "node: %s\n", text.c_str()); }

std::string env(const char* name)
{
    const char* v = std::getenv(name);
    return v ? v : "";
}

bool is_space(char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == '\v' || c == '\f'; }

std::string trimmed(const std::string& s)
{
    std::size_t b = 0, e = s.size();
    while (b < e && is_space(s[b]))
        ++b;
    while (e > b && is_space(s[e - 1]))
        --e;
    return s.substr(b, e - b);
}

// The rest of line after a leading word (any case) and the blanks after it;
// nothing when the line does not start so.
std::optional<std::string> after_word(const std::string& line, const std::string& word)
{
    if (line.size() <= word.size() || LOWERSTR(line.substr(0, word.size())) != word || !is_space(line[word.size()]))
        return std::nullopt;
    std::size_t i = word.size();
    while (i < line.size() && is_space(line[i]))
        ++i;
    return line.substr(i);
}

bool is_file(const std::string& path)
{
    struct stat st;
    return stat(path.c_str(), &st) == 0 && S_ISREG(st.st_mode);
}

bool is_dir(const std::string& path)
{
    struct stat st;
    return stat(path.c_str(), &st) == 0 && S_ISDIR(st.st_mode);
}

std::string cwd()
{
    std::error_code ec;
    fs::path p = fs::current_path(ec);
    return ec ? std::string() : p.string();
}

// An absolute path as a shell's logical working directory names it: from
// the current directory, with "." and ".." worked out by the name alone.
std::string logical(const std::string& from, const std::string& path)
{
    fs::path p = path.empty() || path[0] != '/' ? fs::path(from) / path : fs::path(path);
    std::string s = p.lexically_normal().string();
    while (s.size() > 1 && s.back() == '/')
        s.pop_back();
    return s;
}

// A word as a shell reads it back: characters beyond the plain ones behind
// a backslash.
std::string shell_quoted(const std::string& s)
{
    std::string out;
    for (char c : s) {
        if (!(std::isalnum(static_cast<unsigned char>(c)) || std::strchr(",._+:@%/-=", c)))
            out += '\\';
        out += c;
    }
    return out;
}

std::string own_dir()
{
    std::error_code ec;
    fs::path self = fs::read_symlink("/proc/self/exe", ec);
    return ec ? std::string(".") : self.parent_path().string();
}

// The line's speed as stty prints it, when the input and output speeds agree
// (or the input speed follows the output's); 0 when there is none to give.
long line_speed(int fd)
{
    struct Baud {
        speed_t code;
        long bps;
    };
    static const Baud table[] = {
        {B50, 50},         {B75, 75},         {B110, 110},       {B134, 134},       {B150, 150},
        {B200, 200},       {B300, 300},       {B600, 600},       {B1200, 1200},     {B1800, 1800},
        {B2400, 2400},     {B4800, 4800},     {B9600, 9600},     {B19200, 19200},   {B38400, 38400},
        {B57600, 57600},   {B115200, 115200}, {B230400, 230400}, {B460800, 460800}, {B500000, 500000},
        {B576000, 576000}, {B921600, 921600}, {B1000000, 1000000}, {B1152000, 1152000},
        {B1500000, 1500000}, {B2000000, 2000000}, {B2500000, 2500000}, {B3000000, 3000000},
        {B3500000, 3500000}, {B4000000, 4000000},
    };
    termios t;
    if (!isatty(fd) || tcgetattr(fd, &t) != 0)
        return 0;
    speed_t in = cfgetispeed(&t), out = cfgetospeed(&t);
    if (in != B0 && in != out)
        return 0;
    for (const Baud& b : table)
        if (b.code == out)
            return b.bps;
    return 0;
}

struct Start {
    std::string board;
    std::string bin;
    std::string node;  // as given with -n, or empty
    std::vector<std::string> first;  // the caller's switches, for the first start
    std::vector<std::string> again;  // the same without -U and -M, for a return from a door
};

class Launcher {
public:
    explicit Launcher(Start s) : s_(std::move(s)) {}
    int run();

private:
    std::string node_dir(int n) const { return n == 1 ? board_ : board_ + "/nodes/" + std::to_string(n); }
    bool set_up(int n) const { return is_file(node_dir(n) + "/config.dat"); }
    bool take(int n);
    std::string add_command(int n) const;
    int pick();
    std::optional<std::string> door_dir(const std::string& line) const;
    bool run_door();
    int start_node(const std::vector<std::string>& switches) const;

    Start s_;
    std::string here_, board_, bin_, home_;
    int lock_ = -1;
    int node_ = 0;
    int user_ = 0;
};

bool Launcher::take(int n)
{
    if (!set_up(n))
        return false;
    // Left open into corvants (not into a door): the node stays busy for as
    // long as it runs, even should this program be killed first.
    int fd = open((board_ + "/work/node." + std::to_string(n) + ".lock").c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0666);
    if (fd < 0)
        return false;
    if (flock(fd, LOCK_EX | LOCK_NB) != 0) {
        close(fd);
        return false;
    }
    lock_ = fd;
    node_ = n;
    return true;
}

// The board tool's command that adds node n, as it can be typed.
std::string Launcher::add_command(int n) const
{
    std::string tool = "corvcfg";
    if (access((bin_ + "/corvcfg").c_str(), X_OK) == 0)
        tool = bin_ + "/corvcfg";
    return shell_quoted(tool) + " -d " + shell_quoted(board_) + " node add " + std::to_string(n);
}

int Launcher::pick()
{
    if (!s_.node.empty()) {
        const std::string& n = s_.node;
        if (n.size() != 1 || n[0] < '1' || n[0] > '0' + max_node) {
            say("a node number is 1 to 5");
            return busy_or_broken;
        }
        int k = n[0] - '0';
        if (!set_up(k)) {
            say("node " + n + " is not set up (add it with: " + add_command(k) + ")");
            return busy_or_broken;
        }
        if (!take(k)) {
            say("node " + n + " is busy");
            return busy_or_broken;
        }
        return 0;
    }
    for (int n = 1; n <= max_node; ++n)
        if (take(n))
            return 0;
    std::vector<int> ready;
    int spare = 0;
    for (int n = 1; n <= max_node; ++n) {
        if (set_up(n))
            ready.push_back(n);
        else if (!spare)
            spare = n;
    }
    if (ready.size() == 1) {
        say("node " + std::to_string(ready[0]) + " is busy, and it is the only node set up; add one with: " +
            add_command(spare));
    } else if (spare) {
        std::string list;
        for (int n : ready)
            list += (list.empty() ? "" : " ") + std::to_string(n);
        say("every node is busy (nodes " + list + "); add one with: " + add_command(spare));
    } else {
        say("every node is busy");
    }
    return busy_or_broken;
}

// The directory a cd line of DOOR.BAT names ("cd DIR" or the bare path, "\"
// or "/"), relative ones from the node's directory; nothing when the line is
// not one or the directory does not exist.
std::optional<std::string> Launcher::door_dir(const std::string& line) const
{
    std::string path = after_word(line, "cd").value_or(line);
    std::replace(path.begin(), path.end(), '\\', '/');
    if (path.empty())
        return std::nullopt;
    if (path.size() >= 2 && std::isalpha(static_cast<unsigned char>(path[0])) && path[1] == ':')
        return std::nullopt;
    if (path[0] != '/')
        path = home_ + "/" + path;
    if (!is_dir(path))
        return std::nullopt;
    char real[PATH_MAX];
    if (!realpath(path.c_str(), real))
        return std::nullopt;
    return std::string(real);
}

// Reads DOOR.BAT and runs its door; false (after saying why) when any line is
// not what the node writes. Sets the user the node comes back for.
bool Launcher::run_door()
{
    const std::string bat = home_ + "/DOOR.BAT";
    if (!is_file(bat)) {
        say("the node asked for a door, but there is no " + bat);
        return false;
    }
    std::vector<std::string> lines;
    std::ifstream in(bat, std::ios::binary);
    for (std::string line; lines.size() < 4 && std::getline(in, line);) {
        if (!line.empty() && line.back() == '\r')
            line.pop_back();
        lines.push_back(trimmed(line));
    }
    if (lines.size() < 4) {
        say(bat + " has " + std::to_string(lines.size()) + " lines; a door batch file has 4");
        return false;
    }
    std::optional<std::string> dir = door_dir(lines[0]);
    if (!dir) {
        say("DOOR.BAT line 1 names no directory there is: " + lines[0]);
        return false;
    }
    std::string name = after_word(lines[1], "call").value_or(lines[1]);
    if (name.empty() || name.find('/') != std::string::npos || name.find('\\') != std::string::npos ||
        name.find("..") != std::string::npos) {
        say("DOOR.BAT line 2 names no plain batch file name: " + lines[1]);
        return false;
    }
    if (!is_file(*dir + "/" + name)) {
        say("DOOR.BAT line 2: there is no " + name + " in " + *dir);
        return false;
    }
    std::optional<std::string> back = door_dir(lines[2]);
    if (!back) {
        say("DOOR.BAT line 3 names no directory there is: " + lines[2]);
        return false;
    }
    std::vector<std::string> words;
    for (std::size_t i = 0; i < lines[3].size();) {
        while (i < lines[3].size() && is_space(lines[3][i]))
            ++i;
        std::size_t b = i;
        while (i < lines[3].size() && !is_space(lines[3][i]))
            ++i;
        if (i > b)
            words.push_back(lines[3].substr(b, i - b));
    }
    std::string n;
    for (std::size_t i = 0; i + 1 < words.size(); ++i) {
        std::string w = UPSTRING(words[i]);
        if (w == "-U" || w == "/U") {
            n = words[i + 1];
            break;
        }
    }
    long number = 0;
    bool digits = !n.empty() && n.size() <= 5 && std::all_of(n.begin(), n.end(), [](char c) { return c >= '0' && c <= '9'; });
    if (digits)
        number = std::stol(n);
    if (!digits || number < 1 || number > 32767) {
        say("DOOR.BAT line 4 gives no user number: " + lines[3]);
        return false;
    }
    user_ = static_cast<int>(number);
    if (*back != home_)
        say("DOOR.BAT line 3 names " + *back + "; the node comes back in its own directory " + home_);
    // The door does not hold the node's lock: a door that leaves something
    // running behind must not keep the node busy.
    pid_t pid = fork();
    if (pid == 0) {
        close(lock_);
        if (chdir(dir->c_str()) != 0)
            _exit(1);
        const std::string script = "./" + name;
        execl("/bin/sh", "/bin/sh", script.c_str(), static_cast<char*>(nullptr));
        _exit(127);
    }
    if (pid > 0)
        while (waitpid(pid, nullptr, 0) < 0 && errno == EINTR) {
        }
    return true;
}

// corvants with these switches, in the node's directory; its exit code, or
// 128 and the signal that ended it, as a shell gives them.
int Launcher::start_node(const std::vector<std::string>& switches) const
{
    const std::string program = bin_ + "/corvants";
    std::vector<char*> argv;
    argv.push_back(const_cast<char*>(program.c_str()));
    for (const std::string& a : switches)
        argv.push_back(const_cast<char*>(a.c_str()));
    argv.push_back(nullptr);
    pid_t pid = fork();
    if (pid < 0) {
        say(std::string("cannot start the node: ") + std::strerror(errno));
        return busy_or_broken;
    }
    if (pid == 0) {
        execv(program.c_str(), argv.data());
        int e = errno;
        say("cannot start " + program + ": " + std::strerror(e));
        _exit(e == ENOENT ? 127 : 126);
    }
    int status = 0;
    while (waitpid(pid, &status, 0) < 0) {
        if (errno != EINTR)
            return busy_or_broken;
    }
    if (WIFSIGNALED(status))
        return 128 + WTERMSIG(status);
    return WEXITSTATUS(status);
}

void ignore_call_end(int) {}

int Launcher::run()
{
    here_ = cwd();
    bin_ = logical(here_, s_.bin);
    board_ = s_.board;
    if (!is_file(board_ + "/config.dat") || chdir(board_.c_str()) != 0) {
        say("no board in " + board_ + " (make one with: corvcfg init " + board_ + ")");
        return busy_or_broken;
    }
    board_ = logical(here_, board_);
    if (!is_dir(board_ + "/work"))
        fs::create_directories(board_ + "/work");
    if (int code = pick())
        return code;
    if (chdir(node_dir(node_).c_str()) != 0) {
        say("cannot enter " + node_dir(node_) + ": " + std::strerror(errno));
        return busy_or_broken;
    }
    home_ = cwd();

    std::vector<std::string> first = s_.first, again = s_.again;
    bool has_speed = false;
    for (const std::string& a : again)
        has_speed = has_speed || UPSTRING(a) == "-B";
    if (!has_speed) {
        if (long speed = line_speed(0)) {
            first.insert(first.end(), {"-B", std::to_string(speed)});
            again.insert(again.end(), {"-B", std::to_string(speed)});
        }
    }

    if (env("CORVANTIS_CHARSET").empty()) {
        const std::string term = LOWERSTR(env("TERM"));
        std::string locale = env("LC_ALL");
        if (locale.empty())
            locale = env("LC_CTYPE");
        if (locale.empty())
            locale = env("LANG");
        locale = LOWERSTR(locale);
        const char* charset = "cp437";
        static const char* const bbs_terminals[] = {"ansi", "ansi-bbs", "ansi.sys", "pcansi", "scoansi", "syncterm"};
        if (std::none_of(std::begin(bbs_terminals), std::end(bbs_terminals), [&](const char* t) { return term == t; }) &&
            (locale.find("utf-8") != std::string::npos || locale.find("utf8") != std::string::npos || locale.empty() ||
             locale == "c" || locale == "posix"))
            charset = "utf8";
        setenv("CORVANTIS_CHARSET", charset, 1);
    }

    // A hang-up must not end this program before the node it started has
    // ended (the node's hang-up path still has to run, and the lock must be
    // held until then); an interrupt typed in a door is the door's business.
    // A handler, not SIG_IGN: the node and the door get the default back.
    struct sigaction sa {};
    sa.sa_handler = ignore_call_end;
    sa.sa_flags = SA_RESTART;
    sigemptyset(&sa.sa_mask);
    for (int sig : {SIGHUP, SIGINT, SIGQUIT})
        sigaction(sig, &sa, nullptr);

    int code = start_node(first);
    while (code == door_exit) {
        if (chdir(home_.c_str()) != 0 || !run_door() || chdir(home_.c_str()) != 0)
            return busy_or_broken;
        std::vector<std::string> back = again;
        back.insert(back.end(), {"-U", std::to_string(user_), "-M", "DOOR"});
        code = start_node(back);
    }
    return code;
}

}  // namespace

int main(int argc, char** argv)
{
    // Started by telnetd the environment is empty.
    if (env("PATH").empty())
        setenv("PATH", "/usr/local/bin:/usr/bin:/bin", 1);
    const std::string own = own_dir();
    Start s;
    s.board = env("CORVANTIS_BOARD");
    if (s.board.empty())
        s.board = fs::path(own).parent_path().parent_path().string() + "/demo-board";
    s.bin = env("CORVANTIS_BIN");
    if (s.bin.empty())
        s.bin = own;
    int i = 1;
    while (i < argc) {
        std::string a = argv[i];
        if (a == "-d" || a == "-n") {
            std::string v = i + 1 < argc ? argv[i + 1] : "";
            (a == "-d" ? s.board : s.node) = v;
            i += i + 1 < argc ? 2 : 1;
            continue;
        }
        break;
    }
    // The caller's switches go to every start of the node; a return from a
    // door brings its own user and menu, so -U and -M (with their values) are
    // left out of the copy used then. A value that is itself a switch acts as
    // one in the node, so it stays.
    for (; i < argc; ++i) {
        std::string a = argv[i];
        s.first.push_back(a);
        std::string u = UPSTRING(a);
        if (u == "-U" || u == "-M") {
            if (i + 1 < argc && argv[i + 1][0] != '-')
                ++i, s.first.push_back(argv[i]);
            continue;
        }
        s.again.push_back(a);
    }
    return Launcher(std::move(s)).run();
}
