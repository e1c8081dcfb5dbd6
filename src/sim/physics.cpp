#include <algorithm>
#include <chrono>

#include "sim/collision_rule.h"
#include "sim/collision_waves.h"
#include "sim/grid_walk.h"
#include "sim/joint_order.h"
#include "sim/move_particles.h"
#include "sim/step_threads.h"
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

// Every pair the entries of home cell (col, row) make with the home cell and
// the four neighbours not visited from their own side. Touches only the
// particles filed in columns col - 1 and col, rows row - 1 ... row + 1.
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

// Files particle i under cell c, its cell after moving, if that changed.
void refile_particle(World& world, int i, Cell c)
{
    Particle& p = world.particles[i];
    if (c.col == p.cell_col && c.row == p.cell_row) return;
    // A full target cell keeps the particle filed where it was until there is room.
    if (grid_cell(world, c.col, c.row).count >= cell_capacity) return;
    grid_remove(world, p.cell_col, p.cell_row, i);
    grid_insert(world, c.col, c.row, i);
    p.cell_col = c.col;
    p.cell_row = c.row;
}

// ---- The step on several threads ----
//
// Collisions: the work of home cell (c, r) touches columns c - 1 and c only,
// and conflicts with that of (c + 1, r') only when r' - 2 <= r <= r' + 1. So
// column c + 1 may work on row r' once column c has finished rows up to
// r' + 1, and columns two apart never conflict: every particle then sees its
// updates in the order of the one-thread walk. The columns form the pass's
// units in shares of neighbours, which the threads claim in order and run
// as a wavefront, whichever thread runs which. The joint pass, whose long
// chains of dependent corrections keep it on one thread, is unit 0, run
// while the workers wake; every particle's pushes must follow its joints'
// corrections, so every share waits for the whole of it.
//
// Integration: each particle's motion depends on itself only; its new cell is
// computed alongside, a run of particles a thread, and the refiling then runs
// on one thread in index order.

struct StepJobContext {
    World* world;
    StepThreads* pool;
};

// Rows lo ... hi of column col that hold a particle, as the range of the
// first and last of them; lo > hi when none does.
void filled_rows(const SpatialGrid& grid, int col, int& lo, int& hi)
{
    const std::size_t base = static_cast<std::size_t>(col) * grid.grid_rows;
    for_each_filled_cell(grid, base + 1, base + grid.grid_rows, [&](std::size_t c) {
        const int row = static_cast<int>(c - base);
        lo = std::min(lo, row);
        hi = std::max(hi, row);
    });
}

// Units of the collision pass: the joint pass, then the shares.
int collision_units(const SpatialGrid& grid)
{
    return 1 + (grid.grid_cols + columns_per_share - 1) / columns_per_share;
}

void collide_unit(void* context, int unit, int t)
{
    StepJobContext& job = *static_cast<StepJobContext*>(context);
    World& world = *job.world;
    StepThreads& pool = *job.pool;
    const SpatialGrid& grid = world.grid;
    const int cols = grid.grid_cols;
    const int rows = grid.grid_rows;
    if (unit == 0) {
        relax_joints(world);
        unit_progress_publish(pool, 0, rows);
        return;
    }
    unit_progress_begin(pool, t, unit);
    unit_progress_wait(pool, t, 0, rows);
    const int first = 1 + (unit - 1) * columns_per_share;
    const int last = std::min(first + columns_per_share - 1, cols);
    int lo = rows + 1;
    int hi = 0;
    for (int col = first; col <= last; ++col) filled_rows(grid, col, lo, hi);
    // The share's cells by diagonals: cell (col, row) in diagonal row + col,
    // each diagonal's cells from left to right. Each column then follows its
    // left neighbour one row behind, as closely as the rule above lets it,
    // and the last column, which the next share waits for, moves on early.
    for (int w = lo + first; w <= hi + last; ++w) {
        for (int col = first; col <= last; ++col) {
            const int row = w - col;
            if (row < lo || row > hi) continue;
            const std::size_t c = static_cast<std::size_t>(col) * rows + row;
            if ((grid.filled[c / 64] >> (c % 64) & 1) == 0) continue;
            if (col == first && unit > 1)
                unit_progress_wait(pool, t, unit - 1, std::min(row + 1, rows));
            collide_home_cell(world, col, row);
        }
        // The last column is done up to its row of this diagonal, and below lo.
        unit_progress_publish(pool, unit, std::max(lo - 1, std::min(w - last, rows)));
    }
    unit_progress_publish(pool, unit, rows);
}

// The first particle of unit u of the integration pass, one unit a thread:
// the units split the table into runs in index order.
int move_unit_first(int particles, int unit, int units)
{
    return static_cast<int>(static_cast<long long>(particles) * unit / units);
}

void move_unit(void* context, int unit, int)
{
    StepJobContext& job = *static_cast<StepJobContext*>(context);
    World& world = *job.world;
    StepThreads& pool = *job.pool;
    const int units = pool.job_threads.load(std::memory_order_relaxed);
    const int first = move_unit_first(world.particle_count, unit, units);
    const int end = move_unit_first(world.particle_count, unit + 1, units);
    pool.mover_count[unit] = move_particles(world, first, end, world.waves.lanes_per_vector,
                                            pool.movers.get() + first, pool.new_cells.get() + first);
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
        const int n = move_particles(world, first, end, world.waves.lanes_per_vector, movers, cells);
        for (int k = 0; k < n; ++k) refile_particle(world, movers[k], cells[k]);
    }
}

void physics_step(World& world)
{
    relax_joints(world);
    resolve_collisions(world);
    integrate_and_regrid(world);
}

void physics_step(World& world, StepThreads& pool, int threads)
{
    if (std::min(threads, pool.threads) <= 1) {
        physics_step(world);
        return;
    }
    StepJobContext job{&world, &pool};
    unit_progress_reset(pool, world.grid.grid_rows);
    step_threads_run(pool, threads, collision_units(world.grid), collide_unit, &job);
    const int units = std::min(threads, pool.threads);
    step_threads_run(pool, units, units, move_unit, &job);
    // The units follow each other in index order, and so do their movers.
    for (int unit = 0; unit < units; ++unit) {
        const int first = move_unit_first(world.particle_count, unit, units);
        for (int k = first; k < first + pool.mover_count[unit]; ++k)
            refile_particle(world, pool.movers[k], pool.new_cells[k]);
    }
}

void physics_step(World& world, StepThreads& pool)
{
    const int threads = step_threads_for_world(pool, world);
    const auto start = std::chrono::steady_clock::now();
    physics_step(world, pool, threads);
    const std::chrono::duration<double, std::milli> took = std::chrono::steady_clock::now() - start;
    step_threads_record(pool, threads, took.count());
}
