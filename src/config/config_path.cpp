#include "config/settings.h"

std::string config_path_for(const std::string& program_path)
{
    // Both separators count, so a path given in either style finds its folder.
    const std::string::size_type sep = program_path.find_last_of("/\\");
    if (sep == std::string::npos) return "config.ini";
    return program_path.substr(0, sep + 1) + "config.ini";
}
