#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include "config/settings.h"

std::string config_path_for(const std::string& program_path)
{
    // Both separators count, so a path given in either style finds its folder.
    const std::string::size_type sep = program_path.find_last_of("/\\");
    if (sep == std::string::npos) return "config.ini";
    return program_path.substr(0, sep + 1) + "config.ini";
}

namespace {

// dir without its trailing slashes, so "/home/ann/" and "/" join cleanly.
std::string without_trailing_slashes(const char* dir)
{
    std::string text = dir;
    while (!text.empty() && text.back() == '/') text.pop_back();
    return text;
}

}  // namespace

std::string user_config_path(const char* xdg_config_home, const char* home)
{
    // XDG base directory rules: an unset, empty or relative
    // XDG_CONFIG_HOME counts as unset, and ~/.config is used.
    if (xdg_config_home != nullptr && xdg_config_home[0] == '/')
        return without_trailing_slashes(xdg_config_home) + "/brennic/config.ini";
    if (home != nullptr && home[0] != '\0')
        return without_trailing_slashes(home) + "/.config/brennic/config.ini";
    return "";
}

std::string find_config(const std::string& program_path, const char* xdg_config_home,
                        const char* home, bool (*exists)(const std::string&))
{
    const std::string beside = config_path_for(program_path);
    if (exists(beside)) return beside;
    const std::string user = user_config_path(xdg_config_home, home);
    if (!user.empty() && exists(user)) return user;
    // Neither is there: reading the path beside the program gives the defaults,
    // exactly as a start without any config.ini always has.
    return beside;
}

bool config_file_readable(const std::string& path)
{
    // A directory of that name opens for reading on Linux, yet reads nothing.
    struct stat info {};
    if (stat(path.c_str(), &info) != 0 || !S_ISREG(info.st_mode)) return false;
    // Without blocking, should the file be swapped for a FIFO in between.
    const int fd = open(path.c_str(), O_RDONLY | O_NONBLOCK | O_NOCTTY | O_CLOEXEC);
    if (fd < 0) return false;
    close(fd);
    return true;
}
