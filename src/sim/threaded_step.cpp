#include "sim/threaded_step.h"

#include <algorithm>
#include <chrono>

#include "sim/grid_walk.h"
#include "sim/move_particles.h"

namespace {

// Below this many particles the step runs on one thread: the hand-offs
// between columns cost more than the shared work saves.
constexpr int min_particles_for_threads = 1500;
// The choice tries the way it is not taking once in this many steps: often
// enough to follow a change of load within half a second at 300 steps a
// second, seldom enough that a probe the slow way, workers woken from their
// sleep included, costs few of the steps. Each probe the threads lose by a
// quarter or more doubles the period, up to the longest: a step on threads
// whose workers the system does not run can cost many steps on one thread.
constexpr int probe_period = 128;
constexpr int longest_probe_period = 32 * probe_period;

// Columns of the collision pass go to its units in shares of this many
// neighbours: unit u (1, 2, ...) takes columns from 1 + (u - 1) x
// columns_per_share on.
constexpr int columns_per_share = 2;

// ---- Progress of the collision pass's units ----
//
// Reset before the pass. Thread t begins unit u (u >= 1) with
// unit_progress_begin, which waits until the unit before it in its slot has
// finished; the unit then publishes, for its last column, the rows it has
// done, and the thread of unit u + 1 waits for them (every thread waits for
// all of unit 0).

// The slot of the collision pass's unit `unit`.
UnitProgress& unit_slot(ThreadedStep& step, int unit)
{
    const int threads = step.pool.job_threads.load(std::memory_order_relaxed);
    return step.progress[unit == 0 ? 0 : 1 + (unit - 1) % threads];
}

// Progress is published once a row, mostly while the next unit's thread
// polls it. A store fenced against the load of `sleeping` that follows it
// (as a sequentially consistent one is) would hold the publisher until the
// poller gives up its copy of the line, on every row. Unfenced, the load may
// overtake the store, and a waiter that goes to sleep in that instant misses
// its wake-up; so a unit's waiter naps, 1 ms at most, and looks again. It
// sleeps at all only when the unit it waits for has been held up past the
// spin.
constexpr std::chrono::microseconds unit_nap{1000};

struct ProgressNeeded {
    const UnitProgress* slot;
    long long needed;
};

bool progress_reached(const void* context)
{
    const ProgressNeeded& p = *static_cast<const ProgressNeeded*>(context);
    return p.slot->done.load(std::memory_order_acquire) >= p.needed;
}

void wait_for_progress(ThreadedStep& step, int t, const UnitProgress& slot, long long needed)
{
    const ProgressNeeded p{&slot, needed};
    if (progress_reached(&p)) return;
    step_threads_wait(step.pool, t, progress_reached, &p, unit_nap);
}

void unit_progress_reset(ThreadedStep& step, int rows)
{
    step.progress_stride = static_cast<long long>(rows) + 1;
    for (int s = 0; s <= step.pool.threads; ++s) step.progress[s].done.store(0);
}

void unit_progress_begin(ThreadedStep& step, int t, int unit)
{
    UnitProgress& slot = unit_slot(step, unit);
    slot.waiter.store(t, std::memory_order_relaxed);
    const int threads = step.pool.job_threads.load(std::memory_order_relaxed);
    // The slot's unit before this one, claimed earlier by another thread,
    // must have published its last row.
    if (unit > threads)
        wait_for_progress(step, t, slot, (unit - threads + 1) * step.progress_stride - 1);
    slot.runner.store(t, std::memory_order_relaxed);
}

void unit_progress_publish(ThreadedStep& step, int unit, int rows_done)
{
    StepThreads& pool = step.pool;
    UnitProgress& slot = unit_slot(step, unit);
    slot.done.store(unit * step.progress_stride + rows_done, std::memory_order_release);
    if (unit == 0) {
        for (int t = 0; t < pool.job_threads.load(std::memory_order_relaxed); ++t)
            step_threads_wake(pool, t);
        return;
    }
    step_threads_wake(pool, unit_slot(step, unit + 1).runner.load(std::memory_order_relaxed));
    if (rows_done == step.progress_stride - 1)
        step_threads_wake(pool, slot.waiter.load(std::memory_order_relaxed));
}

void unit_progress_wait(ThreadedStep& step, int t, int unit, int rows_needed)
{
    wait_for_progress(step, t, unit_slot(step, unit), unit * step.progress_stride + rows_needed);
}

// ---- The jobs ----

struct StepJobContext {
    World* world;
    ThreadedStep* step;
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
    ThreadedStep& step = *job.step;
    const SpatialGrid& grid = world.grid;
    const int cols = grid.grid_cols;
    const int rows = grid.grid_rows;
    if (unit == 0) {
        relax_joints(world);
        unit_progress_publish(step, 0, rows);
        return;
    }
    unit_progress_begin(step, t, unit);
    unit_progress_wait(step, t, 0, rows);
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
                unit_progress_wait(step, t, unit - 1, std::min(row + 1, rows));
            collide_home_cell(world, col, row);
        }
        // The last column is done up to its row of this diagonal, and below lo.
        unit_progress_publish(step, unit, std::max(lo - 1, std::min(w - last, rows)));
    }
    unit_progress_publish(step, unit, rows);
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
    ThreadedStep& step = *job.step;
    const int units = step.pool.job_threads.load(std::memory_order_relaxed);
    const int first = move_unit_first(world.particle_count, unit, units);
    const int end = move_unit_first(world.particle_count, unit + 1, units);
    step.mover_count[unit] =
        move_particles(world, first, end, step.movers.get() + first, step.new_cells.get() + first);
}

}  // namespace

void threaded_step_start(ThreadedStep& step, int threads)
{
    step_threads_start(step.pool, threads);
    step.progress.reset(new UnitProgress[static_cast<std::size_t>(step.pool.threads) + 1]);
    step.new_cells.reset(new Cell[max_particles]);
    step.movers.reset(new int[max_particles]);
    step.mover_count.reset(new int[max_particles]);
}

void threaded_step_stop(ThreadedStep& step)
{
    step_threads_stop(step.pool);
}

int threaded_step_threads_for(ThreadedStep& step, const World& world)
{
    step.waking = false;
    step.probing = false;
    if (step.pool.threads == 1 || world.particle_count < min_particles_for_threads) return 1;
    const int k = step.cycle_step++;
    if (step.cycle_step >= step.probe_period) step.cycle_step = 0;
    step.waking = k == 1 || k == 2;
    step.probing = k == 3;
    if (k == 0) return 1;
    if (k <= 3) return step.pool.threads;
    return step.recent_ms[1] <= step.recent_ms[0] ? step.pool.threads : 1;
}

void threaded_step_record(ThreadedStep& step, int threads, double ms)
{
    // Of the probe's steps on threads, the first wakes the workers and is
    // not booked; of the second and third the faster is, so that one held
    // up by a descheduled worker does not decide a whole period.
    if (step.waking && threads > 1) {
        step.probe_ms = ms;
        return;
    }
    if (step.probing && threads > 1) ms = std::min(ms, step.probe_ms);
    double& recent = step.recent_ms[threads > 1 ? 1 : 0];
    // A running average that follows a change of load within a few steps
    // booked. A sample counts for at most twice the average, so that one
    // step held up by a descheduled worker does not turn the choice. A probe
    // after a longer period replaces the threads' average, which is as old.
    const bool stale = step.probing && step.probe_period > probe_period;
    recent = recent == 0.0 || stale ? ms : 0.75 * recent + 0.25 * std::min(ms, 2.0 * recent);
    // The period grows only while the threads lose clearly, so that the
    // noise of an idle machine does not send the step to one thread for long.
    if (step.probing)
        step.probe_period = step.recent_ms[1] <= 1.25 * step.recent_ms[0]
                                ? probe_period
                                : std::min(2 * step.probe_period, longest_probe_period);
}

void physics_step(World& world, ThreadedStep& step, int threads)
{
    StepThreads& pool = step.pool;
    if (std::min(threads, pool.threads) <= 1) {
        physics_step(world);
        return;
    }
    StepJobContext job{&world, &step};
    unit_progress_reset(step, world.grid.grid_rows);
    step_threads_run(pool, threads, collision_units(world.grid), collide_unit, &job);
    const int units = std::min(threads, pool.threads);
    step_threads_run(pool, units, units, move_unit, &job);
    // The units follow each other in index order, and so do their movers.
    for (int unit = 0; unit < units; ++unit) {
        const int first = move_unit_first(world.particle_count, unit, units);
        refile_movers(world, step.movers.get() + first, step.new_cells.get() + first,
                      step.mover_count[unit]);
    }
}

void physics_step(World& world, ThreadedStep& step)
{
    const int threads = threaded_step_threads_for(step, world);
    const auto start = std::chrono::steady_clock::now();
    physics_step(world, step, threads);
    const std::chrono::duration<double, std::milli> took = std::chrono::steady_clock::now() - start;
    threaded_step_record(step, threads, took.count());
}
