// What the end-to-end sessions share: reading the files a node writes, and
// a caller that sends keys only once the node has asked for them.
#pragma once

#include <algorithm>
#include <chrono>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <string_view>
#include <thread>
#include <vector>

#include "tests/e2e/harness.h"

namespace e2e {

// Prompts of the sample board.
inline constexpr std::string_view start_prompt = "Start >";
inline constexpr std::string_view main_prompt = "Main >";
// The sample board's pause line, the message editor's save question and the
// message reader's bar.
inline constexpr std::string_view pause_prompt = "Press a key";
inline constexpr std::string_view save_prompt = "ave, Abort, Quote";
inline constexpr std::string_view read_bar = "Read Messages - (?/Help)";
// A login offers a scan of every area for new messages before the main
// menu (the sample board's newscan menu).
inline constexpr std::string_view scan_question = "Scan every message area for new messages?";

inline std::string read_file(const std::string& path)
{
    std::ifstream in(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), {});
}

// A record file read whole, as the node wrote it (a missing file has none).
template <class T>
inline std::vector<T> read_records(const std::string& path)
{
    std::string bytes = read_file(path);
    std::vector<T> recs(bytes.size() / sizeof(T));
    if (!recs.empty())
        std::memcpy(recs.data(), bytes.data(), recs.size() * sizeof(T));
    return recs;
}

// Every node log of the board, in name order (a session may run past midnight).
inline std::string node_logs(const Board& b)
{
    std::vector<std::filesystem::path> files;
    std::error_code ec;
    for (const auto& e : std::filesystem::directory_iterator(b.file("logs"), ec))
        if (e.path().extension() == ".LOG")
            files.push_back(e.path());
    std::sort(files.begin(), files.end());
    std::string all;
    for (const auto& f : files)
        all += read_file(f.string());
    return all;
}

inline std::size_t count_of(std::string_view hay, std::string_view needle)
{
    std::size_t n = 0;
    for (std::size_t at = hay.find(needle); at != std::string_view::npos; at = hay.find(needle, at + needle.size()))
        ++n;
    return n;
}

inline std::string padded(std::string s, std::size_t width)
{
    if (s.size() < width)
        s.resize(width, ' ');
    return s;
}

// Drives one node as a caller does: a key goes out only after the node has
// asked for it. What the node asks is looked for in the stream it wrote
// (colour and cursor sequences left out), counted from the start: a prompt
// still standing on the screen from an earlier turn never passes for a new one.
class Caller {
public:
    explicit Caller(Terminal& t) : t_(t) {}
    Terminal& term() { return t_; }

    // Everything written so far, without escape sequences.
    std::string plain()
    {
        const std::string& raw = t_.output();
        std::string s;
        for (std::size_t i = 0; i < raw.size(); ++i) {
            if (raw[i] != '\x1b') {
                s += raw[i];
            } else if (i + 1 < raw.size() && raw[i + 1] == '[') {
                i += 2;
                while (i < raw.size() && !(raw[i] >= 0x40 && raw[i] <= 0x7e))
                    ++i;
            } else {
                ++i;
            }
        }
        return s;
    }
    std::size_t count(std::string_view text) { return count_of(plain(), text); }
    std::size_t mark() { return plain().size(); }
    // The visible text written since `mark`, each run of blanks and line
    // ends as one space.
    std::string since(std::size_t mark)
    {
        std::string all = plain(), s;
        for (std::size_t i = mark; i < all.size(); ++i) {
            auto c = static_cast<unsigned char>(all[i]);
            if (c > ' ')
                s += static_cast<char>(c);
            else if (!s.empty() && s.back() != ' ')
                s += ' ';
        }
        if (!s.empty() && s.back() == ' ')
            s.pop_back();
        return s;
    }

    // True once `text` has been written `n` times in all.
    bool wait_for_count(std::string_view text, std::size_t n, std::chrono::milliseconds timeout = default_timeout)
    {
        auto deadline = std::chrono::steady_clock::now() + timeout;
        for (;;) {
            if (count(text) >= n)
                return true;
            if (!t_.running())
                return count(text) >= n;
            if (std::chrono::steady_clock::now() > deadline)
                return false;
            std::this_thread::sleep_for(10ms);
        }
    }
    // Sends keys, then waits until `next` has been written once more.
    bool answer(std::string_view keys, std::string_view next)
    {
        std::size_t n = count(next);
        t_.send(keys);
        return wait_for_count(next, n + 1);
    }

private:
    Terminal& t_;
};

// A caller on a node just started, from when its start menu's prompt is up.
inline Caller at_start_menu(Terminal& t)
{
    Caller c(t);
    EXPECT_TRUE(c.wait_for_count(start_prompt, 1)) << t.describe();
    return c;
}

// L at the start menu, the handle (or number), the password and No to the
// scan for new messages: true when the main menu's prompt follows.
inline bool log_in(Caller& c, std::string_view who, std::string_view password)
{
    return c.answer("L\r", "Handle or user number:") && c.answer(std::string(who) + "\r", "Password:") &&
           c.answer(std::string(password) + "\r", scan_question) && c.answer("N\r", main_prompt);
}

// A to apply at the start menu, every question answered, and the key the
// greeting waits for: true when the main menu's prompt follows.
inline bool apply_as_new_caller(Caller& c, const std::string& handle, const std::string& password)
{
    return c.answer("A\r", "Choose a handle") && c.answer(handle + "\r", "is this correct") &&
           c.answer("Y", "Choose a password") && c.answer(password + "\r", "Type it again") &&
           c.answer(password + "\r", "Your real name") && c.answer("Jenny Wren\r", "Birth date") &&
           c.answer("04/01/90\r", "Gender") && c.answer("F\r", "Phone number") &&
           c.answer("5551234\r", "Screen length") && c.answer("24\r", "User Note:") &&
           c.answer("nests in hedges\r", "Press a key for the main menu") && c.answer("x", main_prompt);
}

}  // namespace e2e
