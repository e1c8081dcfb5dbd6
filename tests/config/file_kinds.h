// Paths that exist but name no readable regular file, for the tests of the
// config reader and its lookup, and a way to run a check as an unprivileged
// user, whom a file of mode 000 keeps out.
#pragma once

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <fstream>
#include <functional>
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
    unreadable,  // a settings file of mode 000: unreadable only to a user other than root
};

// Makes something of that kind at path and gives the path to use: path
// itself, or for path_too_long a path under it longer than any the kernel
// resolves (nothing is created then).
inline std::string make_file_kind(FileKind kind, const std::string& path)
{
    switch (kind) {
    case FileKind::directory:
        EXPECT_EQ(mkdir(path.c_str(), 0755), 0) << path;
        break;
    case FileKind::fifo:
        EXPECT_EQ(mkfifo(path.c_str(), 0644), 0) << path;
        break;
    case FileKind::link_to_dev_zero:
        EXPECT_EQ(symlink("/dev/zero", path.c_str()), 0) << path;
        break;
    case FileKind::link_to_dev_urandom:
        EXPECT_EQ(symlink("/dev/urandom", path.c_str()), 0) << path;
        break;
    case FileKind::path_too_long:
        return path + "/" + std::string(5000, 'p') + "/config.ini";
    case FileKind::link_loop:
        EXPECT_EQ(symlink(path.c_str(), path.c_str()), 0) << path;
        break;
    case FileKind::unreadable:
        std::ofstream(path) << "[graph] max_fps=60\n";
        EXPECT_EQ(chmod(path.c_str(), 0), 0) << path;
        break;
    }
    return path;
}

class FilePlace {
public:
    explicit FilePlace(FileKind kind) : kind_(kind)
    {
        const ::testing::TestInfo* test = ::testing::UnitTest::GetInstance()->current_test_info();
        std::string base = ::testing::TempDir() + "brennic_kind_" + std::to_string(getpid()) + "_";
        for (const char* ch = test->name(); *ch != '\0'; ++ch) base += *ch == '/' ? '_' : *ch;
        path_ = make_file_kind(kind, base);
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

// What `run` returns when run as an unprivileged user: directly when this
// process is not root, otherwise in a child that drops to nobody; "skip"
// when that is not possible.
inline std::string output_as_nobody(const std::function<std::string()>& run)
{
    if (geteuid() != 0) return run();
    int fds[2];
    if (pipe(fds) != 0) return "skip";
    const pid_t child = fork();
    if (child == 0) {
        close(fds[0]);
        std::string out = "skip";
        if (setgid(65534) == 0 && setuid(65534) == 0) out = run();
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

// The warnings read_config gives for path when run as an unprivileged user.
inline std::string warnings_of_read_as_nobody(const std::string& path)
{
    return output_as_nobody([&path] {
        std::ostringstream warnings;
        read_config(path, warnings);
        return warnings.str();
    });
}
