/*
 * Compares two world states and copies one onto another. The comparison goes from cheap to costly:
 * settings, counts and random state, then the particle and joint records, then the grid. It stops
 * at the first mismatch and returns a short text naming it, or an empty string when the states
 * agree. Table entries past the counts belong to no state, so the comparison skips them and the
 * copy leaves them alone.
 */
#include <algorithm>
#include <cstdint>
#include <cstring>
#include <string>

#include "sim/world.h"

namespace {

// Every setting by name, to name the first that differs.
struct SettingField {
    const char* name;
    // Each row sets one of the two member pointers and leaves the other null; settings_difference
    // tests integer to tell which type to compare.
    int Settings::*integer;
    float Settings::*real;
};

const SettingField setting_fields[] = {
    {"window_w", &Settings::window_w, nullptr},
    {"window_h", &Settings::window_h, nullptr},
    {"max_fps", &Settings::max_fps, nullptr},
    {"field_w", &Settings::field_w, nullptr},
    {"field_h", &Settings::field_h, nullptr},
    {"min_radius", &Settings::min_radius, nullptr},
    {"max_radius", &Settings::max_radius, nullptr},
    {"max_joint", &Settings::max_joint, nullptr},
    {"steps_per_frame", &Settings::steps_per_frame, nullptr},
    {"frame_limit", &Settings::frame_limit, nullptr},
    {"threads", &Settings::threads, nullptr},
    {"keep_aspect", &Settings::keep_aspect, nullptr},
    {"hold", &Settings::hold, nullptr},
    {"throw_on_release", &Settings::throw_on_release, nullptr},
    {"joints", &Settings::joints, nullptr},
    {"gravity", nullptr, &Settings::gravity},
    {"collide_k", nullptr, &Settings::collide_k},
    {"joint_k", nullptr, &Settings::joint_k},
    {"damping", nullptr, &Settings::damping},
};

// The settings compared whole, bit for bit; the table only names the field.
std::string settings_difference(const Settings& a, const Settings& b)
{
    // Comparing bytes is stricter than == for floats: 0.0f and -0.0f differ, while a NaN equals
    // another with the same bits.
    if (std::memcmp(&a, &b, sizeof(Settings)) == 0) return "";
    // Rows are tried in table order, so if both window_w and gravity differ, window_w is the one
    // named.
    for (const SettingField& f : setting_fields) {
        const bool same = f.integer != nullptr
                              ? a.*f.integer == b.*f.integer
                              : std::memcmp(&(a.*f.real), &(b.*f.real), sizeof(float)) == 0;
        if (!same) return std::string("setting ") + f.name + " differs";
    }
    // Reached when the bytes differ but no row does, for example because a setting was added to
    // Settings and not to the table. The difference is still reported, just without a name.
    return "settings differ";
}

// Entries beyond the count are no part of the state.
bool same_cell(const GridCell& a, const GridCell& b)
{
    // The clamp keeps the read inside entries even for a damaged count: -1 compares no entries,
    // and cell_capacity + 3 compares cell_capacity of them. Entries are compared in order, so the
    // same indices arranged differently make the cells differ.
    const int used = std::min(std::max(a.count, 0), cell_capacity);
    return a.count == b.count &&
           std::memcmp(a.entries, b.entries, sizeof(int) * static_cast<std::size_t>(used)) == 0;
}

// The first of `count` records that differs, or -1.
template <class Record>
int first_record_difference(const Record* a, const Record* b, int count)
{
    // One comparison of the whole run first: tests and fuzzers compare after
    // every step of long runs, mostly worlds that are the same.
    if (count <= 0 || std::memcmp(a, b, sizeof(Record) * static_cast<std::size_t>(count)) == 0)
        return -1;
    for (int i = 0; i < count; ++i)
        if (std::memcmp(&a[i], &b[i], sizeof(Record)) != 0) return i;
    // If the whole run differs, some record in it does, so the loop returns before this.
    return -1;
}

}  // namespace

std::string state_difference(const WorldState& a, const WorldState& b)
{
    const std::string settings = settings_difference(a.settings, b.settings);
    if (!settings.empty()) return settings;
    if (a.particle_count != b.particle_count) return "particle_count differs";
    if (a.joint_count != b.joint_count) return "joint_count differs";
    if (a.random_state != b.random_state) return "random_state differs";
    // The counts are known to be equal by now, so the count of a serves for both tables. The cap
    // holds the comparison to max_particles records if both counts are too large.
    const int particle = first_record_difference(a.particles.data(), b.particles.data(),
                                                 std::min(a.particle_count, max_particles));
    if (particle >= 0) return "particle " + std::to_string(particle) + " differs";
    const int joint = first_record_difference(a.joints.data(), b.joints.data(),
                                              std::min(a.joint_count, max_joints));
    if (joint >= 0) return "joint " + std::to_string(joint) + " differs";
    // Equal cell totals must be established before the loop below, which uses one index for both
    // tables.
    if (a.grid.cell_size != b.grid.cell_size || a.grid.grid_cols != b.grid.grid_cols ||
        a.grid.grid_rows != b.grid.grid_rows || a.grid.cells.size() != b.grid.cells.size())
        return "grid geometry differs";
    for (std::size_t c = 0; c < a.grid.cells.size(); ++c)
        if (!same_cell(a.grid.cells[c], b.grid.cells[c]))
            return "cell table entry " + std::to_string(c) + " differs";
    if (a.grid.filled != b.grid.filled) return "filled-cell bits differ";
    if (a.grid.filled_cells != b.grid.filled_cells) return "filled-cell counts differ";
    return "";
}

void copy_state(WorldState& to, const WorldState& from)
{
    to.settings = from.settings;
    to.particle_count = from.particle_count;
    to.joint_count = from.joint_count;
    to.random_state = from.random_state;
    // Only the records in use are copied; later entries in the target keep their old contents. The
    // count is used uncapped, so it must fit the tables on both sides.
    std::copy_n(from.particles.begin(), from.particle_count, to.particles.begin());
    std::copy_n(from.joints.begin(), from.joint_count, to.joints.begin());
    // The grid is taken over whole, filled bits and counts included, so it matches the copied
    // particles without being rebuilt.
    to.grid = from.grid;
}
