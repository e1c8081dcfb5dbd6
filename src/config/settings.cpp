#include <climits>
#include <cmath>
#include <cstring>
#include <iostream>

#include "config/settings.h"

namespace {

// The keys in lookup order, with the defaults the program ships.
enum KeyIndex {
    k_window_w, k_window_h, k_max_fps, k_steps_per_frame, k_frame_limit,
    k_field_w, k_field_h, k_min_radius, k_max_radius, k_max_joint,
    k_phys_g, k_phys_obj, k_joint_force, k_tormoz, k_threads, k_keep_aspect,
    k_hold, k_throw,
    k_joints, k_rewind_seconds,
    key_count
};

constexpr int no_lowest = INT_MIN;

struct KeyRow {
    IniKey name;
    int def;
    // The smallest value the program runs with, or no_lowest. A zero or
    // negative size has no window, field or grid cell; a radius of 0 has a
    // mass of 0, which the collision pass divides by; a negative tormoz gives
    // a damping above 1, which makes every motion grow without bound.
    int lowest;
    int Settings::*field;  // the setting as read; null for the four physics keys
    // The largest value; a flag's only values are lowest and highest.
    int highest = INT_MAX;
};

constexpr KeyRow key_rows[key_count] = {
    {{"graph", "window_w"}, 800, 1, &Settings::window_w},
    {{"graph", "window_h"}, 600, 1, &Settings::window_h},
    {{"graph", "max_fps"}, 300, 0, &Settings::max_fps},
    {{"graph", "steps_per_frame"}, 1, 1, &Settings::steps_per_frame, max_steps_per_frame},
    {{"graph", "frame_limit"}, 0, 0, &Settings::frame_limit},
    {{"phys", "field_w"}, 80, 1, &Settings::field_w},
    {{"phys", "field_h"}, 60, 1, &Settings::field_h},
    {{"phys", "min_radius"}, 1, 1, &Settings::min_radius},
    {{"phys", "max_radius"}, 2, 1, &Settings::max_radius},
    {{"phys", "max_joint"}, 7, 0, &Settings::max_joint},
    {{"phys", "phys_g"}, 100, no_lowest, nullptr},
    {{"phys", "phys_obj"}, 100, no_lowest, nullptr},
    {{"phys", "joint_force"}, 100, no_lowest, nullptr},
    {{"phys", "tormoz"}, 1000, 0, nullptr},
    {{"phys", "threads"}, 0, 0, &Settings::threads},
    {{"graph", "keep_aspect"}, 0, 0, &Settings::keep_aspect, 1},
    {{"edit", "hold"}, 0, 0, &Settings::hold, 1},
    {{"edit", "throw"}, 0, 0, &Settings::throw_on_release, 1},
    {{"edit", "joints"}, 1, 0, &Settings::joints, 1},
    {{"graph", "rewind_seconds"}, 30, 0, &Settings::rewind_seconds, max_rewind_seconds},
};

// One key as read: its text, the integer taken from it, and whether the
// safety rules replaced it.
struct ReadValue {
    std::string text;
    int value;
    std::string unusable;  // why it was replaced; empty when it was kept
};

void replace(ReadValue& v, int def, const std::string& why)
{
    if (v.unusable.empty()) v.unusable = why;
    v.value = def;
}

std::string at_least(int lowest)
{
    return "must be " + std::to_string(lowest) + " or more";
}

// The rule `value`, outside the row's range, breaks.
std::string allowed(const KeyRow& row, int value)
{
    if (row.highest == row.lowest + 1)
        return "must be " + std::to_string(row.lowest) + " or " + std::to_string(row.highest);
    if (value < row.lowest) return at_least(row.lowest);
    return "must be " + std::to_string(row.highest) + " or less";
}

bool in_range(const KeyRow& row, int value)
{
    return value >= row.lowest && value <= row.highest;
}

// One line for a value that is not what it was read as, or that was replaced.
void report(const ReadValue& v, const KeyRow& row, std::ostream& warnings)
{
    const char* key = row.name.key;
    const NumberForm form = number_form(v.text);
    const std::string read_as =
        form == NumberForm::exact ? "" : " (read as " + std::to_string(parse_int(v.text)) + ")";
    if (!v.unusable.empty()) {
        warnings << "config.ini: " << key << "=" << printable_text(v.text) << read_as
                 << " is unusable (" << v.unusable << "), using " << key << "=" << v.value << "\n";
        return;
    }
    switch (form) {
    case NumberForm::exact:
        return;
    case NumberForm::trailing_text:
        warnings << "config.ini: " << key << "=" << printable_text(v.text)
                 << " has text after the number, which is ignored; read as " << key << "="
                 << v.value << "\n";
        return;
    case NumberForm::not_a_number:
        warnings << "config.ini: " << key << "=" << printable_text(v.text)
                 << " is not a number; read as " << key << "=" << v.value << "\n";
        return;
    case NumberForm::out_of_range:
        warnings << "config.ini: " << key << "=" << printable_text(v.text)
                 << " is beyond the 32-bit range; read as " << key << "=" << v.value << "\n";
        return;
    }
}

// The settings of one value per key, in key order.
Settings settings_of(const int (&values)[key_count])
{
    Settings s{};
    for (int k = 0; k < key_count; ++k)
        if (key_rows[k].field != nullptr) s.*key_rows[k].field = values[k];
    s.gravity = gravity_for(values[k_phys_g]);
    s.collide_k = collide_k_for(values[k_phys_obj]);
    s.joint_k = joint_k_for(values[k_joint_force]);
    s.damping = damping_for(values[k_tormoz]);
    return s;
}

}  // namespace

Settings load_settings(const std::string& path, std::ostream& warnings)
{
    return settings_from_config(read_config(path, warnings), warnings);
}

Settings settings_from_config(const ConfigText& config, std::ostream& warnings)
{
    IniKey names[key_count];
    for (int k = 0; k < key_count; ++k) names[k] = key_rows[k].name;
    ini_check(config, names, key_count, warnings);

    ReadValue v[key_count];
    for (int k = 0; k < key_count; ++k) {
        const KeyRow& row = key_rows[k];
        v[k].text = ini_get(config, row.name.section, row.name.key, std::to_string(row.def));
        v[k].value = parse_int(v[k].text);
    }
    const auto def = [](int k) { return key_rows[k].def; };

    for (int k = 0; k < key_count; ++k)
        if (!in_range(key_rows[k], v[k].value))
            replace(v[k], def(k), allowed(key_rows[k], v[k].value));
    // max_radius is at least 1 here, so the default min_radius always fits under it.
    if (v[k_min_radius].value > v[k_max_radius].value)
        replace(v[k_min_radius], def(k_min_radius),
                "above max_radius=" + std::to_string(v[k_max_radius].value));
    // Only the sides that make the grid too large go back: the longer one
    // first, then the other if the grid is still too large.
    const bool width_first = v[k_field_w].value >= v[k_field_h].value;
    for (int pass = 0; pass < 2; ++pass) {
        const long long cells =
            grid_geometry(v[k_field_w].value, v[k_field_h].value, v[k_max_radius].value)
                .table_cells;
        if (cells <= max_grid_cells) break;
        const int k = width_first == (pass == 0) ? k_field_w : k_field_h;
        replace(v[k], def(k),
                "with max_radius=" + std::to_string(v[k_max_radius].value) +
                    " the collision grid would need " + std::to_string(cells) +
                    " cells, more than the limit of " + std::to_string(max_grid_cells));
    }
    for (int k = 0; k < key_count; ++k) report(v[k], key_rows[k], warnings);

    int values[key_count];
    for (int k = 0; k < key_count; ++k) values[k] = v[k].value;
    return settings_of(values);
}

Settings default_settings()
{
    int values[key_count];
    for (int k = 0; k < key_count; ++k) values[k] = key_rows[k].def;
    return settings_of(values);
}

Settings load_settings(const std::string& path)
{
    return load_settings(path, std::cerr);
}

GridGeometry grid_geometry(int field_w, int field_h, int max_radius)
{
    const long long cell = 2LL * max_radius;
    const long long cols = field_w / cell + 1;
    const long long rows = field_h / cell + 1;
    return GridGeometry{cell, static_cast<int>(cols), static_cast<int>(rows),
                        (cols + 1) * (rows + 1)};
}

float gravity_for(int phys_g)
{
    return static_cast<float>(phys_g * 0.00001);
}

float collide_k_for(int phys_obj)
{
    return static_cast<float>(phys_obj * 0.001);
}

float joint_k_for(int joint_force)
{
    return static_cast<float>(joint_force * 0.0000001);
}

float damping_for(int tormoz)
{
    return tormoz == 0 ? 1.0f : static_cast<float>(1.0 - 1.0 / tormoz);
}

bool settings_are_safe(const Settings& s, std::string& why)
{
    const auto refuse = [&why](const char* key, int value, const std::string& rule) {
        why = std::string(key) + "=" + std::to_string(value) + " is unusable (" + rule + ")";
        return false;
    };
    // The rules load_settings holds config.ini values to: the same table.
    for (const KeyRow& row : key_rows)
        if (row.field != nullptr && !in_range(row, s.*row.field))
            return refuse(row.name.key, s.*row.field, allowed(row, s.*row.field));
    // A negative tormoz is the only way to a damping above 1.
    if (!(s.damping <= 1.0f)) {
        why = "tormoz gives a damping of " + std::to_string(s.damping) +
              ", above 1 (tormoz must be 0 or more)";
        return false;
    }
    if (s.min_radius > s.max_radius)
        return refuse("min_radius", s.min_radius,
                      "above max_radius=" + std::to_string(s.max_radius));
    const long long cells = grid_geometry(s.field_w, s.field_h, s.max_radius).table_cells;
    // Named by the longer side, which load_settings would put back first.
    const bool wide = s.field_w >= s.field_h;
    if (cells > max_grid_cells)
        return refuse(wide ? "field_w" : "field_h", wide ? s.field_w : s.field_h,
                      std::string("with ") + (wide ? "field_h=" : "field_w=") +
                          std::to_string(wide ? s.field_h : s.field_w) + " and max_radius=" +
                          std::to_string(s.max_radius) + " the collision grid would need " +
                          std::to_string(cells) + " cells, more than the limit of " +
                          std::to_string(max_grid_cells));
    return true;
}

void copy_run_settings(Settings& to, const Settings& from)
{
    to.steps_per_frame = from.steps_per_frame;
    to.frame_limit = from.frame_limit;
    to.threads = from.threads;
    to.keep_aspect = from.keep_aspect;
    to.hold = from.hold;
    to.throw_on_release = from.throw_on_release;
    to.joints = from.joints;
    to.rewind_seconds = from.rewind_seconds;
}

std::size_t setting_key_count()
{
    return key_count;
}

IniKey setting_key(std::size_t k)
{
    return key_rows[k].name;
}

int setting_key_default(std::size_t k)
{
    return key_rows[k].def;
}

int setting_key_lowest(std::size_t k)
{
    return key_rows[k].lowest;
}

int setting_key_highest(std::size_t k)
{
    return key_rows[k].highest;
}

namespace {

// The four physics keys: the constant each derives, and about the value that
// derives a given constant (the inverse of the derivation, before rounding).
struct DerivedKey {
    int key;
    float Settings::*constant;
    float (*derive)(int value);
    double (*estimate)(double constant);
};

const DerivedKey derived_keys[] = {
    {k_phys_g, &Settings::gravity, gravity_for, [](double c) { return c / 0.00001; }},
    {k_phys_obj, &Settings::collide_k, collide_k_for, [](double c) { return c / 0.001; }},
    {k_joint_force, &Settings::joint_k, joint_k_for, [](double c) { return c / 0.0000001; }},
    // A damping of exactly 1 is tormoz 0; 1 - 1/tormoz otherwise.
    {k_tormoz, &Settings::damping, damping_for,
     [](double c) { return c == 1.0 ? 0.0 : 1.0 / (1.0 - c); }},
};

bool same_bits(float a, float b)
{
    return std::memcmp(&a, &b, sizeof a) == 0;
}

}  // namespace

bool setting_key_value(const Settings& s, std::size_t k, int& value)
{
    if (key_rows[k].field != nullptr) {
        value = s.*key_rows[k].field;
        return true;
    }
    for (const DerivedKey& d : derived_keys) {
        if (d.key != static_cast<int>(k)) continue;
        const float target = s.*d.constant;
        const double guess = d.estimate(target);
        if (std::isnan(guess)) return false;
        // Held to the 32-bit range: the values near its ends share their constant.
        const long long centre =
            std::llround(std::fmax(-2147483648.0, std::fmin(guess, 2147483647.0)));
        for (long long v = centre - 1; v <= centre + 1; ++v) {
            if (v < INT_MIN || v > INT_MAX) continue;
            if (same_bits(d.derive(static_cast<int>(v)), target)) {
                value = static_cast<int>(v);
                return true;
            }
        }
    }
    return false;
}
