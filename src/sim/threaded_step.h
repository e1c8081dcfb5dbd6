// The physics step on the worker pool (sim/step_threads.h), with the results
// of physics_step bit for bit: its jobs, the order they keep between
// columns, and the choice between one thread and all.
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
#pragma once

#include <atomic>
#include <memory>

#include "sim/cell.h"
#include "sim/step_threads.h"
#include "sim/world.h"

// Where a unit of the collision pass publishes how far it has come. The
// threads to wake are on a line of their own: written once a unit, and read
// at every publishing of the unit before, which would otherwise take the
// line from under the unit's own publishing.
struct alignas(64) UnitProgress {
    std::atomic<long long> done{0};
    alignas(64) std::atomic<int> runner{0};  // the thread running the slot's unit, to wake for the unit before
    std::atomic<int> waiter{0};  // the thread waiting to begin the slot's next unit
};

struct ThreadedStep {
    StepThreads pool;

    // The choice between one thread and all: recent step times, ms, on one
    // thread [0] and on all [1]; the steps between two probes of the way not
    // taken, and this step's place among them.
    double recent_ms[2] = {0.0, 0.0};
    int probe_period = 128;
    int cycle_step = 0;
    // The step chosen last is one of the two first steps on all threads
    // after a time on one (waking), whose times are not booked as such, or
    // the third (probing), booked with the faster of it and the second, and
    // which sets the next period.
    bool waking = false;
    bool probing = false;
    double probe_ms = 0.0;  // the time of the probe's last step not booked

    // Progress of the collision pass: slot 0 for unit 0, the joint pass;
    // slot 1 + (u - 1) % the pass's threads for share u. A slot's units run
    // one after the other, and each stores unit x (rows + 1) + rows done,
    // which only grows within a pass. One cache line each, so a thread
    // publishing does not disturb the others polling.
    std::unique_ptr<UnitProgress[]> progress;
    long long progress_stride = 0;  // rows + 1 of the current pass

    // The particles whose cell changed, and their new cells, found in
    // parallel for the refiling: the run of particles of integration unit u
    // lists its movers from movers[its first particle] on, in index order,
    // mover_count[u] of them, each with its cell at the same place in
    // new_cells.
    std::unique_ptr<Cell[]> new_cells;
    std::unique_ptr<int[]> movers;
    std::unique_ptr<int[]> mover_count;
};

// Starts the pool for `threads` threads in all (1 starts no workers) and
// sizes the step's scratch for them; the choice's record is kept.
void threaded_step_start(ThreadedStep& step, int threads);
// Ends and joins the workers; the step can be started again.
void threaded_step_stop(ThreadedStep& step);

// Threads the next step of this world uses, one or all the pool has: 1 for
// a world too small to gain from more; otherwise the faster of one and all
// by the recent step times, each measured again from time to time (a
// loaded machine or a pinned process can make one thread faster): one step
// on one thread, then three on all, of which the first wakes the workers
// and the faster of the other two is booked, once in 128 steps, and in up
// to 4096 while the threads keep losing. Results are the same either way.
int threaded_step_threads_for(ThreadedStep& step, const World& world);
// Books the wall time of a step taken on `threads` threads, for the choice.
void threaded_step_record(ThreadedStep& step, int threads, double ms);

// Advances the world by one step as physics_step does, bit for bit, on one
// thread or all the pool's, as threaded_step_threads_for chooses.
void physics_step(World& world, ThreadedStep& step);
// The same on exactly `threads` threads (at most the pool's), unbooked.
void physics_step(World& world, ThreadedStep& step, int threads);
