// The collision pass in waves: the steps of wave_steps.h put together.
#include "sim/collision_waves.h"

#include "sim/wave_steps.h"
#include "sim/world.h"

#if defined(__SSE2__)

namespace {

// How far, in smallest radii, a cell's pushes may move its particles in
// all while every pair left out stays apart. A left-out pair starts at
// least 1.5 contact distances apart, and a contact distance is at least
// two smallest radii: moving its two ends by 0.9 smallest radii in all
// leaves them more than 1.05 contact distances apart, with room to spare
// for rounding.
constexpr float push_allowance = 0.9f;

// Where cells hold few particles, the walk's branches predict well; where
// waves hold few cells (count_waves), the lanes run mostly empty. The walk
// does better on both, and on a scene too small to matter; on piles and
// hanging chains the waves gain from about 1.3 particles a filled cell. The
// grid keeps its count of filled cells, so a scene the walk takes pays next
// to nothing for the choice.
bool cells_full_enough(const World& world)
{
    const int filled = world.grid.filled_cells;
    return filled >= 1024 && 10 * world.particle_count >= 13 * filled;
}

}  // namespace

void collision_waves_init(CollisionWaves& waves, const SpatialGrid& grid)
{
    // The padding slot after the particles' slots, then room for the slots
    // the pair tests read past it.
    waves.centres.assign(max_particles + 1 + candidates_per_test, WaveCentre{0.0f, 0.0f});
    waves.bodies.assign(max_particles + 1 + candidates_per_test, WaveBody{0.0f, -1.0f});
    waves.slot_of.assign(max_particles, -1);
    waves.cell_begin.assign(grid.cells.size(), 0);
    waves.cell_count.assign(grid.cells.size(), 0);
    waves.wave_end.assign(static_cast<std::size_t>(last_wave(grid.grid_cols, grid.grid_rows)) + 1, 0);
    waves.cells.assign(static_cast<std::size_t>(grid.grid_cols) * grid.grid_rows, Cell{0, 0});
    waves.lane_pairs.assign(static_cast<std::size_t>(wave_lanes) * lane_capacity, WavePair{0, 0});
    // A wave holds at most one cell per column.
    waves.lane_cells.assign(static_cast<std::size_t>(wave_lanes) * grid.grid_cols,
                            LaneCell{Cell{0, 0}, 0});
    waves.lane_first.assign(lane_capacity, 0);
}

bool resolve_collisions_in_waves(World& world, bool only_where_it_pays)
{
    if (world.grid.filled_cells == 0) return false;
    if (only_where_it_pays && !cells_full_enough(world)) return false;
    WavePlan plan;
    if (!count_waves(world, only_where_it_pays, plan) || !give_slots(world, plan)) return false;

    CollisionWaves& waves = world.waves;
    waves.lanes_stopped = 0;
    Lanes lanes = empty_lanes(waves, world.grid);
    const float allowed = push_allowance * plan.smallest_radius;
    int begin = 0;
    for (int w = plan.lo; w <= plan.hi; ++w) {
        const int end = waves.wave_end[w];
        waves.wave_end[w] = 0;
        collide_wave(waves, world, lanes, begin, end, allowed);
        begin = end;
    }
    take_back_slots(world);
    return true;
}

#else

void collision_waves_init(CollisionWaves&, const SpatialGrid&) {}

bool resolve_collisions_in_waves(World&, bool)
{
    return false;
}

#endif
