#include <iostream>

#include "config/settings.h"

namespace {

// Default value texts, as the program ships them.
constexpr int default_window_w = 800;
constexpr int default_window_h = 600;
constexpr int default_max_fps = 300;
constexpr int default_field_w = 80;
constexpr int default_field_h = 60;
constexpr int default_min_radius = 1;
constexpr int default_max_radius = 2;

int read_int(const std::string& path, const char* section, const char* key, int def)
{
    return parse_int(ini_get(path, section, key, std::to_string(def)));
}

void replace(int& value, int def, const char* key, std::ostream& warnings)
{
    warnings << "config.ini: " << key << "=" << value << " is unusable, using " << key << "="
             << def << "\n";
    value = def;
}

// Cells of the grid a field of w x h with this largest radius would need;
// the same integer geometry as the world's grid, in 64 bits.
long long grid_cells_for(int w, int h, int max_radius)
{
    const long long cell = 2LL * max_radius;
    return (w / cell + 2) * (h / cell + 2);
}

}  // namespace

Settings load_settings(const std::string& path, std::ostream& warnings)
{
    Settings s{};
    s.window_w = read_int(path, "graph", "window_w", default_window_w);
    s.window_h = read_int(path, "graph", "window_h", default_window_h);
    s.max_fps = read_int(path, "graph", "max_fps", default_max_fps);
    s.field_w = read_int(path, "phys", "field_w", default_field_w);
    s.field_h = read_int(path, "phys", "field_h", default_field_h);
    s.min_radius = read_int(path, "phys", "min_radius", default_min_radius);
    s.max_radius = read_int(path, "phys", "max_radius", default_max_radius);
    s.max_joint = read_int(path, "phys", "max_joint", 7);
    const int phys_g = read_int(path, "phys", "phys_g", 100);
    const int phys_obj = read_int(path, "phys", "phys_obj", 100);
    const int joint_force = read_int(path, "phys", "joint_force", 100);
    const int tormoz = read_int(path, "phys", "tormoz", 1000);

    // A zero or negative size has no window, field or grid cell; a radius of 0
    // has a mass of 0, which the collision pass divides by.
    if (s.window_w <= 0) replace(s.window_w, default_window_w, "window_w", warnings);
    if (s.window_h <= 0) replace(s.window_h, default_window_h, "window_h", warnings);
    if (s.max_fps < 0) replace(s.max_fps, default_max_fps, "max_fps", warnings);
    if (s.field_w <= 0) replace(s.field_w, default_field_w, "field_w", warnings);
    if (s.field_h <= 0) replace(s.field_h, default_field_h, "field_h", warnings);
    if (s.max_radius <= 0) replace(s.max_radius, default_max_radius, "max_radius", warnings);
    if (s.min_radius <= 0) replace(s.min_radius, default_min_radius, "min_radius", warnings);
    // max_radius is at least 1 here, so the default min_radius always fits under it.
    if (s.min_radius > s.max_radius)
        replace(s.min_radius, default_min_radius, "min_radius", warnings);
    // Only the sides that make the grid too large go back: the longer one
    // first, then the other if the grid is still too large.
    const bool width_first = s.field_w >= s.field_h;
    for (int pass = 0; pass < 2; ++pass) {
        if (grid_cells_for(s.field_w, s.field_h, s.max_radius) <= max_grid_cells) break;
        if (width_first == (pass == 0))
            replace(s.field_w, default_field_w, "field_w", warnings);
        else
            replace(s.field_h, default_field_h, "field_h", warnings);
    }

    s.gravity = gravity_for(phys_g);
    s.collide_k = collide_k_for(phys_obj);
    s.joint_k = joint_k_for(joint_force);
    s.damping = damping_for(tormoz);
    return s;
}

Settings load_settings(const std::string& path)
{
    return load_settings(path, std::cerr);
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
    const auto refuse = [&why](const char* key, int value, const char* rule) {
        why = std::string(key) + "=" + std::to_string(value) + " is unusable (" + rule + ")";
        return false;
    };
    // The same rules, in the same order, as load_settings applies.
    if (s.window_w <= 0) return refuse("window_w", s.window_w, "0 or less");
    if (s.window_h <= 0) return refuse("window_h", s.window_h, "0 or less");
    if (s.max_fps < 0) return refuse("max_fps", s.max_fps, "below 0");
    if (s.field_w <= 0) return refuse("field_w", s.field_w, "0 or less");
    if (s.field_h <= 0) return refuse("field_h", s.field_h, "0 or less");
    if (s.max_radius <= 0) return refuse("max_radius", s.max_radius, "0 or less");
    if (s.min_radius <= 0) return refuse("min_radius", s.min_radius, "0 or less");
    if (s.min_radius > s.max_radius) return refuse("min_radius", s.min_radius, "above max_radius");
    const long long cells = grid_cells_for(s.field_w, s.field_h, s.max_radius);
    if (cells > max_grid_cells) {
        why = "field_w=" + std::to_string(s.field_w) + " and field_h=" + std::to_string(s.field_h) +
              " need a grid of " + std::to_string(cells) + " cells with max_radius=" +
              std::to_string(s.max_radius) + ", more than " + std::to_string(max_grid_cells);
        return false;
    }
    return true;
}
