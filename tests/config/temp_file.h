// A file of given bytes for one test, in the test's temporary folder.
#pragma once

#include <gtest/gtest.h>

#include <cstdio>
#include <fstream>
#include <string>

class TempFile {
public:
    explicit TempFile(const std::string& contents) : path_(::testing::TempDir() + "brennic_")
    {
        // Named after the running test, so parallel test processes never share a file.
        const ::testing::TestInfo* test = ::testing::UnitTest::GetInstance()->current_test_info();
        for (const char* part : {test->test_suite_name(), ".", test->name()})
            for (const char* ch = part; *ch != '\0'; ++ch) path_ += *ch == '/' ? '_' : *ch;
        path_ += ".ini";
        std::ofstream out(path_, std::ios::binary | std::ios::trunc);
        out << contents;
    }
    ~TempFile() { std::remove(path_.c_str()); }
    TempFile(const TempFile&) = delete;
    TempFile& operator=(const TempFile&) = delete;
    const std::string& path() const { return path_; }

private:
    std::string path_;
};
