// A file of given bytes, or a folder, for one test, in the test's temporary
// folder.
#pragma once

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <algorithm>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <string>
#include <system_error>
#include <vector>

// TempDir() + "brennic_" + the running test's suite and name + suffix:
// parallel test processes never share one.
inline std::string test_temp_path(const char* suffix)
{
    std::string path = ::testing::TempDir() + "brennic_";
    const ::testing::TestInfo* test = ::testing::UnitTest::GetInstance()->current_test_info();
    for (const char* part : {test->test_suite_name(), ".", test->name()})
        for (const char* ch = part; *ch != '\0'; ++ch) path += *ch == '/' ? '_' : *ch;
    return path + suffix;
}

class TempFile {
public:
    explicit TempFile(const std::string& contents) : path_(test_temp_path(".ini"))
    {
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

// An empty folder, open to the unprivileged user some checks run as; removed
// with everything in it, whatever rights the test took away inside. A test
// with more than one names the others.
class TempFolder {
public:
    explicit TempFolder(const std::string& name = "")
        : path_(test_temp_path(name.empty() ? ".d" : ("." + name + ".d").c_str()))
    {
        remove();
        EXPECT_EQ(::mkdir(path_.c_str(), 0755), 0) << path_;
        ::chmod(path_.c_str(), 0755);  // whatever the umask
    }
    ~TempFolder() { remove(); }
    TempFolder(const TempFolder&) = delete;
    TempFolder& operator=(const TempFolder&) = delete;
    const std::string& path() const { return path_; }

    // The names in the folder, sorted.
    std::vector<std::string> names() const
    {
        std::vector<std::string> found;
        for (const auto& entry : std::filesystem::directory_iterator(path_))
            found.push_back(entry.path().filename().string());
        std::sort(found.begin(), found.end());
        return found;
    }

private:
    void remove()
    {
        namespace fs = std::filesystem;
        std::error_code ignored;
        if (!fs::is_directory(fs::symlink_status(path_, ignored))) return;
        // Each folder writable and searchable before the walk goes into it.
        fs::permissions(path_, fs::perms::owner_all, fs::perm_options::add, ignored);
        for (auto it = fs::recursive_directory_iterator(path_, ignored);
             it != fs::recursive_directory_iterator(); it.increment(ignored))
            if (it->is_directory(ignored) && !it->is_symlink(ignored))
                fs::permissions(it->path(), fs::perms::owner_all, fs::perm_options::add, ignored);
        fs::remove_all(path_, ignored);
    }

    std::string path_;
};
