// Small helpers for tests that look at the files the board's programs write.
#pragma once

#include <gtest/gtest.h>

#include <filesystem>
#include <map>
#include <string>

#include "core/recfile.h"

inline bool has(const std::string& hay, const std::string& needle) { return hay.find(needle) != std::string::npos; }

// Writes a file whole, making its directory.
inline void put(const std::string& path, const std::string& text)
{
    std::filesystem::create_directories(std::filesystem::path(path).parent_path());
    ASSERT_TRUE(write_file_replacing(path, text.data(), text.size())) << path;
}

inline std::string slurp(const std::string& path)
{
    std::string s;
    read_whole_file(path, s);
    return s;
}

// The bytes of every file of a directory, one after another (a board's
// node logs, say); nothing when there is no such directory.
inline std::string all_files_in(const std::string& dir)
{
    std::string all, text;
    std::error_code ec;
    for (const auto& e : std::filesystem::directory_iterator(dir, ec))
        if (read_whole_file(e.path().string(), text))
            all += text;
    return all;
}

inline std::size_t count_of(const std::string& hay, const std::string& needle)
{
    std::size_t n = 0;
    for (std::size_t at = hay.find(needle); at != std::string::npos; at = hay.find(needle, at + 1))
        ++n;
    return n;
}

// A counted string in a record: length byte, text, zeros to the capacity.
inline void expect_cstr(const std::string& rec, std::size_t off, std::size_t cap, const std::string& text)
{
    SCOPED_TRACE("field at offset " + std::to_string(off));
    ASSERT_LE(off + 1 + cap, rec.size());
    EXPECT_EQ(static_cast<unsigned char>(rec[off]), text.size());
    EXPECT_EQ(rec.substr(off + 1, text.size()), text);
    EXPECT_EQ(rec.substr(off + 1 + text.size(), cap - text.size()), std::string(cap - text.size(), '\0'));
}

// Every file of a directory with its bytes.
inline std::map<std::string, std::string> snapshot(const std::string& dir)
{
    std::map<std::string, std::string> all;
    for (const auto& e : std::filesystem::directory_iterator(dir))
        all[e.path().filename().string()] = slurp(e.path().string());
    return all;
}
