/*
 * Paths are opened without blocking and yield a descriptor only once fstat shows a regular file.
 * The word test and the whole-file read both start from that open and close the descriptor
 * themselves. The outcome travels in a FileRead, reset at each open, so one can be reused; the
 * whole-file read may later turn its state from read to failed or too_large.
 */
#include "config/read_file.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>

std::string errno_text(int err)
{
    return std::strerror(err);
}

int open_regular_file(const std::string& path, FileRead& found)
{
    found = FileRead{};
    if (path.empty()) return -1;
    const int fd = ::open(path.c_str(), O_RDONLY | O_NONBLOCK | O_NOCTTY | O_CLOEXEC);
    if (fd < 0) {
        // ENOENT keeps the state missing from the reset above; other errors, such as ENOTDIR,
        // count as failed.
        if (errno != ENOENT) {
            found.state = FileRead::State::failed;
            found.err = errno;
        }
        return -1;
    }
    struct stat info {};
    if (::fstat(fd, &info) != 0) {
        found.state = FileRead::State::failed;
        // Taken before close, which may change errno.
        found.err = errno;
        ::close(fd);
        return -1;
    }
    found.mode = info.st_mode;
    found.size = info.st_size;
    found.mtime_ns =
        static_cast<long long>(info.st_mtim.tv_sec) * 1000000000LL + info.st_mtim.tv_nsec;
    if (!S_ISREG(info.st_mode)) {
        found.state = FileRead::State::not_regular;
        ::close(fd);
        return -1;
    }
    found.state = FileRead::State::read;
    return fd;
}

bool file_starts_with_word(const std::string& path, const char* word, FileRead& found)
{
    const int fd = open_regular_file(path, found);
    if (fd < 0) return false;
    char head[32];
    ssize_t n;
    do n = ::read(fd, head, sizeof head);
    while (n < 0 && errno == EINTR);
    ::close(fd);
    const std::size_t length = std::strlen(word);
    // The byte after the word is tested too, so a 5-letter word needs at least 6 bytes read. A
    // failed read leaves n at -1 and gives false, though found still says read.
    return length < sizeof head && n > static_cast<ssize_t>(length) &&
           std::memcmp(head, word, length) == 0 && (head[length] == ' ' || head[length] == '\t');
}

FileRead read_regular_file(const std::string& path, std::size_t limit, FileLimit longer,
                           std::string& text)
{
    text.clear();
    FileRead found;
    const int fd = open_regular_file(path, found);
    if (fd < 0) return found;
    if (longer == FileLimit::refuse && found.size > 0 &&
        static_cast<unsigned long long>(found.size) > limit) {
        found.state = FileRead::State::too_large;
        ::close(fd);
        return found;
    }
    const std::size_t most = limit + 1;
    const std::size_t expected = found.size > 0 ? static_cast<std::size_t>(found.size) : 0;
    // Room for the size the file had, and the byte beyond it; more as it grows.
    text.resize(std::min(expected, limit) + 1);
    std::size_t got = 0;
    while (got < most) {
        // The buffer is never empty, so doubling makes room; a read of 0 bytes would pass for the
        // end of the file.
        if (got == text.size()) text.resize(std::min(text.size() * 2, most));
        const ssize_t n = ::read(fd, &text[got], text.size() - got);
        if (n < 0 && errno == EINTR) continue;
        if (n < 0) {
            found.state = FileRead::State::failed;
            found.err = errno;
            break;
        }
        if (n == 0) break;
        got += static_cast<std::size_t>(n);
    }
    ::close(fd);
    text.resize(got);
    // Catches what the early size check cannot: a file that grew after fstat, or one whose
    // reported size was 0.
    if (found.state == FileRead::State::read && got > limit) {
        if (longer == FileLimit::refuse) {
            found.state = FileRead::State::too_large;
        } else {
            found.cut = true;
            text.resize(limit);
        }
    }
    if (found.state != FileRead::State::read) text.clear();
    return found;
}
