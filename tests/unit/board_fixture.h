// A fresh board made by the board tool in a temporary directory.
#pragma once

#include <gtest/gtest.h>

#include <filesystem>
#include <string>

#include "core/recfile.h"
#include "tests/unit/run_process.h"
#include "tests/unit/temp_dir.h"

class BoardTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        ProcessResult r = run_program("corvcfg", {"init", board()});
        ASSERT_EQ(r.code, 0) << r.out;
    }
    std::string board() const { return tmp_.path() + "/bbs"; }
    std::string tmp_path() const { return tmp_.path(); }
    std::string file(const std::string& rel) const { return board() + "/" + rel; }
    ProcessResult node(const std::vector<std::string>& args)
    {
        return run_program("corvants", args, board(), {"CORVANTIS_CHARSET=cp437"});
    }

    // Every line of every log file of the board.
    std::string logs() const
    {
        std::string all, text;
        std::error_code ec;
        for (const auto& e : std::filesystem::directory_iterator(file("logs"), ec))
            if (read_whole_file(e.path().string(), text))
                all += text;
        return all;
    }

private:
    TempDir tmp_;
};
