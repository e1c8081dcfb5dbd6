#include <algorithm>
#include <ostream>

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
std::string without_trailing_slashes(std::string dir)
{
    while (!dir.empty() && dir.back() == '/') dir.pop_back();
    return dir;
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

std::vector<std::string> system_config_paths(const char* xdg_config_dirs)
{
    // XDG base directory rules: unset or empty means /etc/xdg; relative
    // entries are invalid and skipped.
    const std::string dirs =
        xdg_config_dirs != nullptr && xdg_config_dirs[0] != '\0' ? xdg_config_dirs : "/etc/xdg";
    std::vector<std::string> paths;
    std::string::size_type start = 0;
    while (start <= dirs.size()) {
        std::string::size_type end = dirs.find(':', start);
        if (end == std::string::npos) end = dirs.size();
        const std::string dir = dirs.substr(start, end - start);
        if (!dir.empty() && dir[0] == '/')
            paths.push_back(without_trailing_slashes(dir) + "/brennic/config.ini");
        start = end + 1;
    }
    return paths;
}

std::vector<std::string> config_places(const std::string& program_path, const ConfigEnv& env)
{
    // A folder named twice is looked at once, so an unusable file there gives one line.
    std::vector<std::string> places;
    const auto add = [&places](const std::string& path) {
        if (std::find(places.begin(), places.end(), path) == places.end()) places.push_back(path);
    };
    add(config_path_for(program_path));
    const std::string user = user_config_path(env.xdg_config_home, env.home);
    if (!user.empty()) add(user);
    for (const std::string& path : system_config_paths(env.xdg_config_dirs)) add(path);
    return places;
}

std::string find_config(const std::vector<std::string>& places, ConfigProbe probe,
                        std::ostream& warnings)
{
    // The places passed over for a file that cannot be used, with the reason;
    // their lines name the file read in their stead, known only at the end.
    std::vector<std::string> passed;
    std::string chosen;
    for (const std::string& path : places) {
        std::string why;
        const ConfigFileState state = probe(path, why);
        if (state == ConfigFileState::usable) {
            chosen = path;
            break;
        }
        if (state == ConfigFileState::unusable) passed.push_back(path + ": " + why);
    }
    for (const std::string& line : passed)
        warnings << "config.ini: cannot read " << line << "; using "
                 << (chosen.empty() ? "the defaults" : chosen) << "\n";
    return chosen;
}
