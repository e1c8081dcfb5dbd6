// Configuration: where config.ini lives, how it is read, and the Settings
// record derived from it. Read once at start-up; read-only afterwards.
#pragma once

#include <cstddef>
#include <iosfwd>
#include <string>
#include <string_view>
#include <vector>

struct Settings {
    int window_w;    // initial window width, pixels
    int window_h;    // initial window height, pixels
    int max_fps;     // physics steps per second at most; 0 stops the physics
    int field_w;     // field width, field units
    int field_h;     // field height, field units
    int min_radius;  // smallest particle radius, field units
    int max_radius;  // largest particle radius (exclusive unless equal to min_radius)
    int max_joint;   // a new particle is joined only to particles nearer than this
    int steps_per_frame;  // physics steps per frame at most (1 keeps a backlog whole)
    int frame_limit;      // frames per second at most; 0: no limit
    int threads;          // threads for the physics step; 0: chosen by the world size
    int keep_aspect;      // 1: the field keeps its proportions in the window; 0: it stretches
    int hold;              // 1: a drag keeps its particle, a right stroke flips each once
    int throw_on_release;  // 1: a dragged particle released keeps the pointer's velocity
    int joints;            // 1: a painted particle is joined to its neighbours; 0: painted loose
    int rewind_seconds;    // seconds of the world's past kept for stepping back; 0: none
    float gravity;   // downward displacement per step, field units
    float collide_k; // collision stiffness
    float joint_k;   // joint stiffness
    float damping;   // share of last step's motion that carries over
};

// Grids larger than this many cells are refused: the cell table is allocated
// whole and walked every step, so a huge field would exhaust memory.
constexpr long long max_grid_cells = 1LL << 20;

// The collision grid of a field: square cells 2 x max_radius on a side, so a
// particle's neighbours are all in the cells next to its own. Cells 1 ... cols
// across and 1 ... rows up hold particles; the cell table holds them and
// entries that belong to no cell, table_cells in all. The size and the count
// in 64 bits, exact for any field size and radius of at least 1.
struct GridGeometry {
    long long cell_size;    // field units
    int cols, rows;
    long long table_cells;  // (cols + 1) x (rows + 1)
};
GridGeometry grid_geometry(int field_w, int field_h, int max_radius);

// The most physics steps one frame may take (steps_per_frame). It bounds the
// step intervals a frame counts and keeps; the frame's physics time is
// bounded apart from it.
constexpr int max_steps_per_frame = 1000;

// The most seconds of the past rewind_seconds may keep: the kept past's
// memory grows with its steps (rewind_seconds x max_fps).
constexpr int max_rewind_seconds = 600;

// At most this much of config.ini is read, bytes; a settings file is a few
// hundred bytes, and reading stays bounded whatever the path names.
constexpr std::size_t max_config_bytes = 1 << 20;

// "config.ini" in the directory of program_path (up to its last '/' or '\\'),
// or "config.ini" alone when the path names no directory.
std::string config_path_for(const std::string& program_path);

// The user's own config.ini: $XDG_CONFIG_HOME/brennic/config.ini, or
// $HOME/.config/brennic/config.ini when XDG_CONFIG_HOME is unset, empty or
// not absolute; "" when neither variable gives a directory. Both arguments
// are the variables' values, nullptr when unset.
std::string user_config_path(const char* xdg_config_home, const char* home);

// $XDG_CONFIG_DIRS's folders, in order, each with brennic/config.ini after
// it: the configs shipped for every user of the machine. An unset or empty
// variable (nullptr or "") means /etc/xdg; entries that are not absolute
// paths are skipped.
std::vector<std::string> system_config_paths(const char* xdg_config_dirs);

// The environment variables the config lookup reads, nullptr when unset.
struct ConfigEnv {
    const char* xdg_config_home;
    const char* home;
    const char* xdg_config_dirs;
};

// Where config.ini is looked for, in order: beside the program
// (config_path_for), the user's own (user_config_path, when there is one),
// then the system's (system_config_paths). A path that comes twice is kept
// at its first place only.
std::vector<std::string> config_places(const std::string& program_path, const ConfigEnv& env);

// What a path holds for the config reader.
enum class ConfigFileState {
    missing,   // nothing of that name (or the empty path)
    unusable,  // something that is no readable regular file
    usable,    // a regular file that opens for reading
};

// The state of path, opened without blocking as read_config opens it; for an
// unusable path, `why` says what it is or the system's reason ("a FIFO",
// "Permission denied").
ConfigFileState config_file_state(const std::string& path, std::string& why);
using ConfigProbe = ConfigFileState (*)(const std::string& path, std::string& why);

// The config.ini to read: the first of `places` that `probe` finds usable,
// or "" when there is none, which read_config takes as no file. Each place
// before it that holds an unusable file gives one line on `warnings`, naming
// the path, the reason, and the file read instead or the defaults: an
// unusable file hides none after it.
std::string find_config(const std::vector<std::string>& places, ConfigProbe probe,
                        std::ostream& warnings);

// The contents of config.ini, read once; every lookup scans this copy.
struct ConfigText {
    std::string bytes;
};

// Reads the file at path without blocking: a regular file only, at most
// max_config_bytes of it (a longer one gives a warning and its first
// max_config_bytes). A file that does not exist, or the empty path, gives
// empty text in silence; one that exists but cannot be read (a directory,
// FIFO or device, no permission, a path too long) gives one line on
// `warnings`, naming the path and the reason, and empty text.
ConfigText read_config(const std::string& path, std::ostream& warnings);

// The value text of `key` in `section`, or def when the section or a usable
// key=value token is missing: white-space separated tokens, "[name]" headers,
// ";" comment tokens, the first matching entry wins.
std::string ini_get(const ConfigText& config, const std::string& section,
                    const std::string& key, const std::string& def);

// Where ini_get finds a key, for changing config text in place.
struct IniPlace {
    bool found;                // a usable entry: its value is bytes value_begin ... value_end - 1
    std::size_t value_begin, value_end;
    bool section_found;        // a header names the section
    std::size_t section_end;   // just past the last token of the section's first block
};
IniPlace ini_find(const ConfigText& config, const std::string& section, const std::string& key);

// A key the program reads, for ini_check.
struct IniKey {
    const char* section;
    const char* key;
};

// Reports what the lookups ignore, one line each on `warnings`: unknown
// sections, unknown or repeated keys, entries before any header or without a
// value, text glued after a header's "]" or before its "[", and runs of tokens
// that are not key=value (such as "key = value" written with blanks). Words
// before the first header are a preamble and pass in silence. Stops after
// max_ini_notes lines with one more saying so.
void ini_check(const ConfigText& config, const IniKey* keys, std::size_t key_count,
               std::ostream& warnings);
constexpr int max_ini_notes = 20;

// Copies the settings of how a machine runs a world, rather than of the world
// (steps_per_frame, frame_limit, threads, keep_aspect, hold, throw, joints,
// rewind_seconds),
// from `from` into `to`: a scene brings its world's settings, the program
// keeps its own of these.
void copy_run_settings(Settings& to, const Settings& from);

// Text read from config.ini as a warning shows it, on one line: white space
// as single blanks, control characters as '?', cut at 60 characters with
// "..." after.
std::string printable_text(std::string_view text);

// Decimal integer conversion: optional sign, digits, stops at the first other
// character; no digits gives 0; saturates at the 32-bit signed limits.
int parse_int(const std::string& text);

// How a value text fares under parse_int.
enum class NumberForm {
    exact,           // sign and digits only, within range
    trailing_text,   // digits followed by other characters, which are dropped
    not_a_number,    // no leading digits: read as 0
    out_of_range,    // beyond the 32-bit signed range: read as the nearest limit
};
NumberForm number_form(const std::string& text);

// All settings from the file at path. A value text that is not a plain
// number gets one line on `warnings` saying how it was read; values that
// would make the program unsafe are replaced by the key's default, one line
// each naming the text read, the reason and the value used.
Settings load_settings(const std::string& path, std::ostream& warnings);
Settings load_settings(const std::string& path);
// What load_settings gives for a file holding this text: the same lookups,
// rules, replacements and warnings. A change made while the program runs
// goes through here as config text, so it is held to config.ini's rules.
Settings settings_from_config(const ConfigText& config, std::ostream& warnings);
// The settings a missing config.ini gives: every key at its default.
Settings default_settings();

// The keys load_settings reads, in lookup order, k = 0 ... setting_key_count() - 1.
std::size_t setting_key_count();
IniKey setting_key(std::size_t k);
int setting_key_default(std::size_t k);
// The smallest value the program runs with; INT_MIN for a key with no lower bound.
int setting_key_lowest(std::size_t k);
// The largest value the program runs with; INT_MAX for a key with no upper bound.
int setting_key_highest(std::size_t k);
// The value of key k that config.ini holds to give s: the setting itself, or
// for a physics key the integer whose derived constant is exactly s's. False
// when there is none (a constant set by code, not read from a file).
bool setting_key_value(const Settings& s, std::size_t k, int& value);

// The per-step constants load_settings derives from the four physics keys.
float gravity_for(int phys_g);
float collide_k_for(int phys_obj);
float joint_k_for(int joint_force);
float damping_for(int tormoz);

// True when s passes every rule load_settings applies to config.ini values;
// otherwise false, with `why` naming the first setting that breaks one.
bool settings_are_safe(const Settings& s, std::string& why);
