// Paths that exist but name no readable regular file, for the tests of the
// config reader: each made in the test's temporary folder and removed after.
#pragma once

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <sstream>
#include <string>

#include "config/settings.h"

enum class FileKind {
    directory,
    fifo,
    link_to_dev_zero,
    link_to_dev_urandom,
    path_too_long,
    link_loop,
};

class FilePlace {
public:
    explicit FilePlace(FileKind kind) : kind_(kind)
    {
        const ::testing::TestInfo* test = ::testing::UnitTest::GetInstance()->current_test_info();
        path_ = ::testing::TempDir() + "brennic_kind_" + std::to_string(getpid()) + "_";
        for (const char* ch = test->name(); *ch != '\0'; ++ch) path_ += *ch == '/' ? '_' : *ch;
        switch (kind) {
        case FileKind::directory:
            EXPECT_EQ(mkdir(path_.c_str(), 0755), 0);
            break;
        case FileKind::fifo:
            EXPECT_EQ(mkfifo(path_.c_str(), 0644), 0);
            break;
        case FileKind::link_to_dev_zero:
            EXPECT_EQ(symlink("/dev/zero", path_.c_str()), 0);
            break;
        case FileKind::link_to_dev_urandom:
            EXPECT_EQ(symlink("/dev/urandom", path_.c_str()), 0);
            break;
        case FileKind::path_too_long:
            // Longer than any path the kernel resolves; nothing is created.
            path_ += "/" + std::string(5000, 'p') + "/config.ini";
            break;
        case FileKind::link_loop:
            EXPECT_EQ(symlink(path_.c_str(), path_.c_str()), 0);
            break;
        }
    }
    ~FilePlace()
    {
        if (kind_ == FileKind::directory)
            rmdir(path_.c_str());
        else if (kind_ != FileKind::path_too_long)
            unlink(path_.c_str());
    }
    FilePlace(const FilePlace&) = delete;
    FilePlace& operator=(const FilePlace&) = delete;
    const std::string& path() const { return path_; }

private:
    FileKind kind_;
    std::string path_;
};

// The warnings read_config gives for path when run as an unprivileged user:
// directly when this process is not root, otherwise in a child that drops to
// nobody; "skip" when that is not possible.
inline std::string warnings_of_read_as_nobody(const std::string& path)
{
    if (geteuid() != 0) {
        std::ostringstream warnings;
        read_config(path, warnings);
        return warnings.str();
    }
    int fds[2];
    if (pipe(fds) != 0) return "skip";
    const pid_t child = fork();
    if (child == 0) {
        close(fds[0]);
        std::string out = "skip";
        if (setgid(65534) == 0 && setuid(65534) == 0) {
            std::ostringstream warnings;
            read_config(path, warnings);
            out = warnings.str();
        }
        const ssize_t written = write(fds[1], out.data(), out.size());
        _exit(written == static_cast<ssize_t>(out.size()) ? 0 : 1);
    }
    close(fds[1]);
    std::string result;
    char buf[512];
    for (ssize_t n; (n = read(fds[0], buf, sizeof buf)) > 0;) result.append(buf, n);
    close(fds[0]);
    int status = 0;
    waitpid(child, &status, 0);
    return result;
}
