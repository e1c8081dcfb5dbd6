// Configuration: where config.ini lives, how it is read, and the Settings
// record derived from it. Read once at start-up; read-only afterwards.
#pragma once

#include <iosfwd>
#include <string>

struct Settings {
    int window_w;    // initial window width, pixels
    int window_h;    // initial window height, pixels
    int max_fps;     // physics steps per second at most; 0 stops the physics
    int field_w;     // field width, field units
    int field_h;     // field height, field units
    int min_radius;  // smallest particle radius, field units
    int max_radius;  // largest particle radius (exclusive unless equal to min_radius)
    int max_joint;   // a new particle is joined only to particles nearer than this
    int steps_per_frame;  // physics steps per frame at most; 1 keeps a backlog whole
    int frame_limit;      // frames per second at most; 0: no limit
    int threads;          // threads for the physics step; 0: chosen by the world size
    float gravity;   // downward displacement per step, field units
    float collide_k; // collision stiffness
    float joint_k;   // joint stiffness
    float damping;   // share of last step's motion that carries over
};

// Grids larger than this many cells are refused: the cell table is allocated
// whole and walked every step, so a huge field would exhaust memory.
constexpr long long max_grid_cells = 1LL << 20;

// "config.ini" in the directory of program_path (up to its last '/' or '\\'),
// or "config.ini" alone when the path names no directory.
std::string config_path_for(const std::string& program_path);

// The value text of `key` in `section` of the ini file at path, or def when
// the file, the section or a usable key=value token is missing.
std::string ini_get(const std::string& path, const std::string& section,
                    const std::string& key, const std::string& def);

// Decimal integer conversion: optional sign, digits, stops at the first other
// character; no digits gives 0; saturates at the 32-bit signed limits.
int parse_int(const std::string& text);

// All settings from the file at path. Values that would make the program
// unsafe are replaced by the key's default, one line on `warnings` each.
Settings load_settings(const std::string& path, std::ostream& warnings);
Settings load_settings(const std::string& path);
