// Builders and probes shared by the simulation tests: particles placed at
// exact positions (add_particle would draw a radius and keep them apart),
// hand-made joints, and views of the grid and of whole-world state.
#pragma once

#include <cstdint>
#include <cstring>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "sim/world.h"
#include "test_support.h"

// The default settings without gravity, so a test sees only the pass or
// operation it is about.
inline Settings weightless()
{
    Settings s = default_settings();
    s.gravity = 0.0f;
    return s;
}

// Files a particle at rest at (x, y) under cell_of, as the editing operations
// would. Returns its index, or -1 (and nothing changed) when its cell is full.
inline int place_particle(World& world, float x, float y, float radius, int moving)
{
    const int i = world.particle_count;
    const Cell c = cell_of(world, x, y);
    if (!grid_insert(world, c.col, c.row, i)) return -1;
    world.particles[i] = Particle{radius, radius * radius, moving, x, y, x, y, c.col, c.row};
    ++world.particle_count;
    return i;
}

// Appends a joint whose rest length is the current distance of its ends.
inline void join(World& world, int a, int b)
{
    const Particle& pa = world.particles[a];
    const Particle& pb = world.particles[b];
    const float dx = pa.x - pb.x;
    const float dy = pa.y - pb.y;
    world.joints[world.joint_count++] = Joint{a, b, dx * dx + dy * dy};
}

inline void join(World& world, int a, int b, float rest_sq)
{
    world.joints[world.joint_count++] = Joint{a, b, rest_sq};
}

// The entries of one grid cell, first to last.
inline std::vector<int> cell_entries(const World& world, int col, int row)
{
    const GridCell& cell = grid_cell(world, col, row);
    return std::vector<int>(cell.entries, cell.entries + cell.count);
}

inline std::vector<int> cell_entries(const World& world, Cell c)
{
    return cell_entries(world, c.col, c.row);
}

// The joints in use as (a, b) pairs, in table order.
inline std::vector<std::pair<int, int>> joint_ends(const World& world)
{
    std::vector<std::pair<int, int>> ends;
    for (int j = 0; j < world.joint_count; ++j)
        ends.emplace_back(world.joints[j].a, world.joints[j].b);
    return ends;
}

// Empty when the two worlds hold the same state bit for bit (records in use,
// counts, every cell and the random source); otherwise the first difference.
inline std::string state_difference(const World& a, const World& b)
{
    // The usual case first, in few large comparisons: tests call this after
    // every step of long runs.
    const auto same_cells = [&] {
        if (a.grid.filled != b.grid.filled || a.grid.filled_cells != b.grid.filled_cells ||
            a.grid.cells.size() != b.grid.cells.size())
            return false;
        for (std::size_t w = 0; w < a.grid.filled.size(); ++w) {
            for (std::uint64_t bits = a.grid.filled[w]; bits != 0; bits &= bits - 1) {
                const std::size_t c = w * 64 + static_cast<std::size_t>(__builtin_ctzll(bits));
                const GridCell& ca = a.grid.cells[c];
                const GridCell& cb = b.grid.cells[c];
                if (ca.count != cb.count ||
                    std::memcmp(ca.entries, cb.entries, sizeof(int) * ca.count) != 0)
                    return false;
            }
        }
        return true;
    };
    if (a.particle_count == b.particle_count && a.joint_count == b.joint_count &&
        a.random_state == b.random_state &&
        std::memcmp(a.particles.data(), b.particles.data(),
                    sizeof(Particle) * static_cast<std::size_t>(a.particle_count)) == 0 &&
        std::memcmp(a.joints.data(), b.joints.data(),
                    sizeof(Joint) * static_cast<std::size_t>(a.joint_count)) == 0 &&
        same_cells())
        return "";

    if (a.particle_count != b.particle_count) return "particle_count differs";
    if (a.joint_count != b.joint_count) return "joint_count differs";
    if (a.random_state != b.random_state) return "random_state differs";
    for (int i = 0; i < a.particle_count; ++i)
        if (std::memcmp(&a.particles[i], &b.particles[i], sizeof(Particle)) != 0)
            return "particle " + std::to_string(i) + " differs";
    for (int j = 0; j < a.joint_count; ++j)
        if (std::memcmp(&a.joints[j], &b.joints[j], sizeof(Joint)) != 0)
            return "joint " + std::to_string(j) + " differs";
    if (a.grid.cells.size() != b.grid.cells.size()) return "cell tables differ in size";
    for (std::size_t c = 0; c < a.grid.cells.size(); ++c) {
        const GridCell& ca = a.grid.cells[c];
        const GridCell& cb = b.grid.cells[c];
        if (ca.count != cb.count ||
            std::memcmp(ca.entries, cb.entries, sizeof(int) * (ca.count > 0 ? ca.count : 0)) != 0)
            return "cell table entry " + std::to_string(c) + " differs";
    }
    if (a.grid.filled != b.grid.filled) return "filled-cell bits differ";
    if (a.grid.filled_cells != b.grid.filled_cells) return "filled-cell counts differ";
    return "";
}

// A copy of the whole world on the heap, for before/after comparisons.
inline std::unique_ptr<World> snapshot(const World& world)
{
    return std::make_unique<World>(world);
}
