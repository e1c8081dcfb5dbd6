#include <algorithm>

#include "sim/collision_rule.h"
#include "sim/collision_waves.h"
#include "sim/grid_walk.h"
#include "sim/joint_order.h"
#include "sim/move_particles.h"
#include "sim/world.h"

namespace {

// inv_mass_a: 1 / a.mass, taken once for all of A's neighbours.
void collide_pair(Particle& a, float inv_mass_a, Particle& b, float collide_k)
{
    float fx, fy;
    if (!pair_push(a.x, a.y, b.x, b.y, a.radius + b.radius, collide_k, fx, fy)) return;
    if (a.moving) {
        a.x -= fx * inv_mass_a;
        a.y -= fy * inv_mass_a;
    }
    if (b.moving) {
        const float inv_mass_b = 1.0f / b.mass;
        b.x += fx * inv_mass_b;
        b.y += fy * inv_mass_b;
    }
}

// Joints first ... first + count - 1, in that order.
void relax(World& world, const Joint* first, int count)
{
    const float joint_k = world.settings.joint_k;
    for (const Joint* joint = first; joint != first + count; ++joint) {
        Particle& a = world.particles[joint->a];
        Particle& b = world.particles[joint->b];
        const float dx = a.x - b.x;
        const float dy = a.y - b.y;
        // Squared lengths compared: a stretched joint gives f < 0.
        const float f = joint_k * (joint->rest_sq - (dx * dx + dy * dy));
        if (a.moving) {
            a.x += dx * f * a.mass;
            a.y += dy * f * a.mass;
        }
        if (b.moving) {
            b.x -= dx * f * b.mass;
            b.y -= dy * f * b.mass;
        }
    }
}

}  // namespace

void collide_home_cell(World& world, int col, int row)
{
    const int cols = world.grid.grid_cols;
    const int rows = world.grid.grid_rows;
    const float collide_k = world.settings.collide_k;
    // The home cell and the half of its neighbours not visited from their side.
    static constexpr int offsets[5][2] = {{0, 0}, {0, 1}, {-1, -1}, {-1, 0}, {-1, 1}};

    const GridCell& home = grid_cell(world, col, row);
    // The neighbours inside the grid, looked up once for all entries.
    const GridCell* near[5];
    int near_count = 0;
    for (const auto& off : offsets) {
        const int ncol = col + off[0];
        const int nrow = row + off[1];
        if (ncol < 1 || ncol > cols || nrow < 1 || nrow > rows) continue;
        near[near_count++] = &grid_cell(world, ncol, nrow);
    }
    for (int ia = home.count - 1; ia >= 0; --ia) {
        const int a = home.entries[ia];
        // Particle a works on a copy, which the compiler can keep in
        // registers: no pair of this loop touches a in the table (b != a).
        Particle pa = world.particles[a];
        const float inv_mass_a = 1.0f / pa.mass;
        for (int k = 0; k < near_count; ++k) {
            const GridCell& cell = *near[k];
            for (int ib = cell.count - 1; ib >= 0; --ib) {
                const int b = cell.entries[ib];
                if (b != a) collide_pair(pa, inv_mass_a, world.particles[b], collide_k);
            }
        }
        world.particles[a] = pa;
    }
}

void relax_joints(World& world)
{
    const Joint* const in_levels = joints_in_levels(world);
    relax(world, in_levels != nullptr ? in_levels : world.joints.data(), world.joint_count);
}

void relax_joints_in_table_order(World& world)
{
    relax(world, world.joints.data(), world.joint_count);
}

void resolve_collisions_by_walk(World& world)
{
    const SpatialGrid& grid = world.grid;
    const std::size_t rows = static_cast<std::size_t>(grid.grid_rows);
    for_each_filled_cell(grid, first_walked_cell(grid), last_walked_cell(grid), [&](std::size_t c) {
        const int col = static_cast<int>((c - 1) / rows);
        const int row = static_cast<int>((c - 1) % rows) + 1;
        collide_home_cell(world, col, row);
    });
}

void resolve_collisions(World& world)
{
    if (!resolve_collisions_in_waves(world, true)) resolve_collisions_by_walk(world);
}

void integrate_and_regrid(World& world)
{
    // The particles move a run at a time, and then the run's movers are
    // refiled in index order: refiling reads only the cells, never the
    // motion of the particles after it, so this is one by one's result.
    constexpr int run = 256;
    int movers[run];
    Cell cells[run];
    for (int first = 0; first < world.particle_count; first += run) {
        const int end = std::min(first + run, world.particle_count);
        const int n = move_particles(world, first, end, movers, cells);
        refile_movers(world, movers, cells, n);
    }
}

void refile_movers(World& world, const int* movers, const Cell* cells, int count)
{
    for (int k = 0; k < count; ++k) refile_particle(world, movers[k], cells[k]);
}

void physics_step(World& world)
{
    relax_joints(world);
    resolve_collisions(world);
    integrate_and_regrid(world);
}
