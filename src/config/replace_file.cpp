#include "config/replace_file.h"

#include <dirent.h>
#include <fcntl.h>
#include <signal.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cctype>
#include <cerrno>
#include <charconv>
#include <climits>
#include <cstdint>
#include <cstdio>
#include <string_view>

#include "config/read_file.h"

namespace {

bool write_all(int fd, const std::string& text, std::string& error)
{
    std::size_t done = 0;
    while (done < text.size()) {
        const ssize_t n = ::write(fd, text.data() + done, text.size() - done);
        if (n < 0 && errno == EINTR) continue;
        if (n < 0) {
            error = errno_text(errno);
            return false;
        }
        done += static_cast<std::size_t>(n);
    }
    return true;
}

// The file name part of path.
std::string_view name_of(const std::string& path)
{
    const std::size_t slash = path.find_last_of('/');
    return slash == std::string::npos ? std::string_view(path)
                                      : std::string_view(path).substr(slash + 1);
}

// A save's temporary file: save_file_prefix, the saving process's ID, '-'
// and eight lower-case hexadecimal digits; some 35 characters whatever the
// target is called.
constexpr std::string_view save_file_prefix = ".brennic-save-";

std::string save_file_path(const std::string& dir, int attempt)
{
    // Random, so a name a process with the same ID left behind is passed
    // over at once; without entropy the attempt number serves, as O_EXCL
    // refuses a name taken.
    std::uint32_t bits = 0;
    if (::getentropy(&bits, sizeof bits) != 0) bits = static_cast<std::uint32_t>(attempt);
    char name[64];
    std::snprintf(name, sizeof name, "%.*s%ld-%08lx", static_cast<int>(save_file_prefix.size()),
                  save_file_prefix.data(), static_cast<long>(::getpid()),
                  static_cast<unsigned long>(bits));
    return dir + "/" + name;
}

// The decimal number name starts with, taken off name; -1 when there is
// none, or it is written otherwise than std::to_string writes it.
long take_number(std::string_view& name)
{
    std::size_t digits = 0;
    while (digits < name.size() && std::isdigit(static_cast<unsigned char>(name[digits]))) ++digits;
    long value = 0;
    const char* first = name.data();
    const auto r = std::from_chars(first, first + digits, value);
    if (digits == 0 || r.ec != std::errc() || std::to_string(value) != name.substr(0, digits))
        return -1;
    name.remove_prefix(digits);
    return value;
}

// The process ID in name when it is exactly a name save_file_path gives, or
// one the earlier form of the save gave for `target` (target.tmp-PID-N);
// 0 otherwise.
pid_t save_file_pid(std::string_view name, std::string_view target)
{
    const bool current = name.substr(0, save_file_prefix.size()) == save_file_prefix;
    const std::string earlier = std::string(target) + ".tmp-";
    if (current)
        name.remove_prefix(save_file_prefix.size());
    else if (name.substr(0, earlier.size()) == earlier)
        name.remove_prefix(earlier.size());
    else
        return 0;
    const long pid = take_number(name);
    if (pid <= 0 || pid > INT32_MAX || name.empty() || name[0] != '-') return 0;
    name.remove_prefix(1);
    if (!current) return take_number(name) >= 0 && name.empty() ? static_cast<pid_t>(pid) : 0;
    if (name.size() != 8) return 0;
    for (const char c : name)
        if (!(std::isdigit(static_cast<unsigned char>(c)) || (c >= 'a' && c <= 'f'))) return 0;
    return static_cast<pid_t>(pid);
}

// Removes the temporary files of saves into dir that were killed before they
// finished: only a regular file of this user under a name save_file_pid
// knows, whose process no longer runs. A live save's file, a file of another
// user, or one whose process ID has since been reused is left alone.
void remove_stale_save_files(const std::string& dir, std::string_view target)
{
    DIR* listing = ::opendir(dir.c_str());
    if (listing == nullptr) return;
    const int dir_fd = ::dirfd(listing);
    while (const dirent* entry = ::readdir(listing)) {
        const pid_t pid = save_file_pid(entry->d_name, target);
        if (pid == 0 || pid == ::getpid()) continue;
        struct stat st {};
        if (::fstatat(dir_fd, entry->d_name, &st, AT_SYMLINK_NOFOLLOW) != 0 ||
            !S_ISREG(st.st_mode) || st.st_uid != ::geteuid())
            continue;
        if (::kill(pid, 0) == 0 || errno != ESRCH) continue;
        ::unlinkat(dir_fd, entry->d_name, 0);
    }
    ::closedir(listing);
}

}  // namespace

std::string directory_of(const std::string& path)
{
    const std::size_t slash = path.find_last_of('/');
    if (slash == std::string::npos) return ".";
    return slash == 0 ? "/" : path.substr(0, slash);
}

bool replace_file(const std::string& path, const std::string& text, std::string& error)
{
    const std::string dir = directory_of(path);
    remove_stale_save_files(dir, name_of(path));
    // A file replaced keeps its permission bits; a new one gets 0666 less the umask.
    struct stat old {};
    const bool keep_mode = ::stat(path.c_str(), &old) == 0 && S_ISREG(old.st_mode);

    // A new file beside the target, renamed over it only once it is complete
    // and on disk: a crash or a full disk leaves the previous file whole.
    // Its name is short whatever the target's, so any name that can be read can be written.
    std::string temp;
    int fd = -1;
    for (int attempt = 0; attempt < 100 && fd < 0; ++attempt) {
        temp = save_file_path(dir, attempt);
        fd = ::open(temp.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC | O_NOCTTY,
                    keep_mode ? 0600 : 0666);
        if (fd < 0 && errno != EEXIST) break;
    }
    if (fd < 0) {
        error = "cannot create " + temp + ": " + errno_text(errno);
        return false;
    }
    bool ok = true;
    if (keep_mode && ::fchmod(fd, old.st_mode & 0777) != 0) {
        error = "cannot set the mode of " + temp + ": " + errno_text(errno);
        ok = false;
    }
    if (ok && !write_all(fd, text, error)) {
        error = "cannot write " + temp + ": " + error;
        ok = false;
    }
    if (ok && ::fsync(fd) != 0) {
        error = "cannot flush " + temp + ": " + errno_text(errno);
        ok = false;
    }
    if (::close(fd) != 0 && ok) {
        error = "cannot close " + temp + ": " + errno_text(errno);
        ok = false;
    }
    if (ok && ::rename(temp.c_str(), path.c_str()) != 0) {
        error = "cannot rename " + temp + " to " + path + ": " + errno_text(errno);
        ok = false;
    }
    if (!ok) {
        ::unlink(temp.c_str());
        return false;
    }
    // The rename itself reaches the disk with the directory.
    const int dir_fd = ::open(dir.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (dir_fd >= 0) {
        ::fsync(dir_fd);
        ::close(dir_fd);
    }
    return true;
}
