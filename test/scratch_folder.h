// A fixture for tests of the file-writing tools: each test runs in a fresh
// folder of its own (removed afterwards) with the log open there, the
// default personality and quiet output, and the working folder put back.
#pragma once

#include <stdlib.h>

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>

#include "driver/loop.h"
#include "eval/personality.h"
#include "movegen/movestack.h"
#include "platform/output.h"
#include "position/tables.h"
#include "search/threads.h"

class ScratchFolderTest : public testing::Test {
protected:
    static void SetUpTestSuite() { init_tables(); }

    void SetUp() override {
        personality = DEFAULT_PERSONALITY;
        verbose = 0;
        home = std::filesystem::current_path();
        char pattern[] = "/tmp/ixo_scratch_XXXXXX";
        ASSERT_NE(mkdtemp(pattern), nullptr);
        dir = pattern;
        std::filesystem::current_path(dir);
        if (logFile.is_open()) logFile.close();
        logFile.open("log.txt", std::ios::trunc);
    }

    void TearDown() override {
        logFile.close();
        std::filesystem::current_path(home);
        std::filesystem::remove_all(dir);
        main_searcher().ply = 1;
    }

    std::filesystem::path home, dir;
};

inline std::string read_file(const std::filesystem::path& path) {
    std::ifstream in(path, std::ios::binary);
    std::stringstream text;
    text << in.rdbuf();
    return text.str();
}

inline void write_file(const std::filesystem::path& path, const std::string& text) {
    std::ofstream out(path, std::ios::binary);
    out << text;
}
