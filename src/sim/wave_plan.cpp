// Planning the waves: the filled cells sorted by wave, and the compact copy of
// the filed particles the pass works on, one slot each in the walk's order.
#include "sim/wave_steps.h"

#if defined(__SSE2__)

#include <algorithm>
#include <climits>
#include <limits>

#include "sim/grid_walk.h"

namespace {

// Calls visit(c, cell) for every filled cell, in the walk's order; the
// column is worked out anew only where the walk enters a new one.
template <class Visit>
void for_each_filled_home(const SpatialGrid& grid, Visit visit)
{
    const std::size_t rows = static_cast<std::size_t>(grid.grid_rows);
    std::size_t col = 0;
    std::size_t base = 0;  // column col holds cells base + 1 ... base + rows
    for_each_filled_cell(grid, first_walked_cell(grid), last_walked_cell(grid), [&](std::size_t c) {
        if (c > base + rows) {
            col = (c - 1) / rows;
            base = col * rows;
        }
        visit(c, Cell{static_cast<int>(col), static_cast<int>(c - base)});
    });
}

int wave_of(Cell cell)
{
    return cell.row + 2 * cell.col;
}

// The slots' particles back to no slot, and the cells' counts to 0.
void clear_slots(World& world, const WavePlan& plan)
{
    CollisionWaves& waves = world.waves;
    const unsigned particles = static_cast<unsigned>(world.particle_count);
    std::fill(waves.wave_end.begin() + plan.lo, waves.wave_end.begin() + plan.hi + 1, 0);
    for_each_filled_home(world.grid, [&](std::size_t c, Cell) {
        waves.cell_count[c] = 0;
        const GridCell& cell = world.grid.cells[c];
        for (int k = 0; k < cell.count; ++k)
            if (static_cast<unsigned>(cell.entries[k]) < particles)
                waves.slot_of[cell.entries[k]] = -1;
    });
}

}  // namespace

bool count_waves(World& world, bool only_where_it_pays, WavePlan& plan)
{
    CollisionWaves& waves = world.waves;
    plan.lo = INT_MAX;
    plan.hi = -1;
    for_each_filled_home(world.grid, [&](std::size_t, Cell cell) {
        const int w = wave_of(cell);
        ++waves.wave_end[w];
        plan.lo = std::min(plan.lo, w);
        plan.hi = std::max(plan.hi, w);
    });
    // Waves of few cells leave the lanes mostly empty.
    if (only_where_it_pays && world.grid.filled_cells < 4 * (plan.hi - plan.lo + 1)) {
        std::fill(waves.wave_end.begin() + plan.lo, waves.wave_end.begin() + plan.hi + 1, 0);
        return false;
    }
    int sum = 0;
    for (int w = plan.lo; w <= plan.hi; ++w) {
        const int n = waves.wave_end[w];
        waves.wave_end[w] = sum;
        sum += n;
    }
    return true;
}

bool give_slots(World& world, WavePlan& plan)
{
    // One pass over the grid gives the cells their places and the particles
    // their slots: a second pass, over the particles in their order, would
    // read them out of the grid's order.
    CollisionWaves& waves = world.waves;
    int slot = 0;
    float smallest_radius = std::numeric_limits<float>::infinity();
    bool positive_masses = true;
    bool filed_once = true;
    const unsigned particles = static_cast<unsigned>(world.particle_count);
    for_each_filled_home(world.grid, [&](std::size_t c, Cell home) {
        waves.cells[waves.wave_end[wave_of(home)]++] = home;
        const GridCell& cell = world.grid.cells[c];
        waves.cell_begin[c] = slot;
        waves.cell_count[c] = cell.count;
        for (int k = cell.count - 1; k >= 0; --k, ++slot) {
            const int i = cell.entries[k];
            if (static_cast<unsigned>(i) >= particles || waves.slot_of[i] >= 0) {
                filed_once = false;
                continue;
            }
            const Particle& p = world.particles[i];
            waves.slot_of[i] = slot;
            waves.centres[slot] = WaveCentre{p.x, p.y};
            const float inv_mass = 1.0f / p.mass;
            waves.bodies[slot] = WaveBody{p.radius, p.moving ? inv_mass : -inv_mass};
            positive_masses = positive_masses && p.mass > 0.0f;
            // A NaN or a radius of 0 or less gives 0: then any push stops its lane.
            smallest_radius = std::min(smallest_radius, p.radius > 0.0f ? p.radius : 0.0f);
        }
    });
    plan.smallest_radius = smallest_radius;
    // The sign of the inverse mass tells fixed from moving only when every
    // mass is above 0, as every particle's is unless planted otherwise; and
    // every particle has a slot of its own only when each is filed once, as
    // it is unless planted otherwise: no entry outside the table or given a
    // slot before, and as many slots as particles.
    if (!positive_masses || !filed_once || slot != world.particle_count) {
        clear_slots(world, plan);
        return false;
    }
    return true;
}

void take_back_slots(World& world)
{
    CollisionWaves& waves = world.waves;
    for (int i = 0; i < world.particle_count; ++i) {
        Particle& p = world.particles[i];
        const WaveCentre& centre = waves.centres[waves.slot_of[i]];
        waves.slot_of[i] = -1;
        p.x = centre.x;
        p.y = centre.y;
    }
    for_each_filled_home(world.grid, [&](std::size_t c, Cell) { waves.cell_count[c] = 0; });
}

#endif
