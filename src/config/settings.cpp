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
constexpr int default_steps_per_frame = 1;
constexpr int default_frame_limit = 0;
constexpr int default_threads = 0;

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
    s.steps_per_frame = read_int(path, "graph", "steps_per_frame", default_steps_per_frame);
    s.frame_limit = read_int(path, "graph", "frame_limit", default_frame_limit);
    s.threads = read_int(path, "phys", "threads", default_threads);
    const int phys_g = read_int(path, "phys", "phys_g", 100);
    const int phys_obj = read_int(path, "phys", "phys_obj", 100);
    const int joint_force = read_int(path, "phys", "joint_force", 100);
    const int tormoz = read_int(path, "phys", "tormoz", 1000);

    // A zero or negative size has no window, field or grid cell; a radius of 0
    // has a mass of 0, which the collision pass divides by.
    if (s.window_w <= 0) replace(s.window_w, default_window_w, "window_w", warnings);
    if (s.window_h <= 0) replace(s.window_h, default_window_h, "window_h", warnings);
    if (s.max_fps < 0) replace(s.max_fps, default_max_fps, "max_fps", warnings);
    if (s.steps_per_frame < 1)
        replace(s.steps_per_frame, default_steps_per_frame, "steps_per_frame", warnings);
    if (s.frame_limit < 0) replace(s.frame_limit, default_frame_limit, "frame_limit", warnings);
    if (s.threads < 0) replace(s.threads, default_threads, "threads", warnings);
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

    s.gravity = static_cast<float>(phys_g * 0.00001);
    s.collide_k = static_cast<float>(phys_obj * 0.001);
    s.joint_k = static_cast<float>(joint_force * 0.0000001);
    s.damping = tormoz == 0 ? 1.0f : static_cast<float>(1.0 - 1.0 / tormoz);
    return s;
}

Settings load_settings(const std::string& path)
{
    return load_settings(path, std::cerr);
}
