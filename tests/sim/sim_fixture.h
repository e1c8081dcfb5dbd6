// Builders and probes shared by the simulation tests: particles placed at
// exact positions (add_particle would draw a radius and keep them apart),
// hand-made joints, views of the grid and copies of whole worlds (worlds are
// compared by state_difference, sim/world.h).
#pragma once

#include <memory>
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

// A copy of the whole world on the heap, for before/after comparisons.
inline std::unique_ptr<World> snapshot(const World& world)
{
    return std::make_unique<World>(world);
}
