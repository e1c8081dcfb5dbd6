// Worker threads for the physics step: started once, fed one pass at a time,
// and asleep while the physics is idle. The caller's thread takes part as
// thread 0. Nothing here allocates after step_threads_start.
//
// A pass is a row of units, claimed one at a time in order, each by its own
// thread unless that thread is away: a worker the system has not run yet
// holds nothing up, as the others take its units, and the caller alone can
// run the whole pass. The pass is over when every unit has finished,
// whoever ran it.
//
// Waiting is a short spin, then a block on a condition variable: a spinning
// waiter on a CPU shared with the thread it waits for would only delay it.
#pragma once

#include <atomic>
#include <condition_variable>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "sim/world.h"

// Unit `unit` of a pass, run by thread t.
using StepJob = void (*)(void* context, int unit, int t);

// Where a unit publishes how far it has come; see unit_progress_publish.
// The threads to wake are on a line of their own: written once a unit, and
// read at every publishing of the unit before, which would otherwise take
// the line from under the unit's own publishing.
struct alignas(64) UnitProgress {
    std::atomic<long long> done{0};
    alignas(64) std::atomic<int> runner{0};  // the thread running the slot's unit, to wake for the unit before
    std::atomic<int> waiter{0};  // the thread waiting to begin the slot's next unit
};

// Where one thread sleeps once its spin is over. `sleeping` is raised under
// the lock before the thread tests its condition a last time, so a waker that
// reads it low knows the sleeper will see what the waker published.
struct alignas(64) WakeSlot {
    std::mutex lock;
    std::condition_variable wake;
    std::atomic<bool> sleeping{false};
};

// The pass a thread last joined, by its generation.
struct alignas(64) JoinedPass {
    std::atomic<unsigned> generation{0};
};

struct StepThreads {
    int threads = 1;  // threads a pass may use, the caller included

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

    std::vector<std::thread> workers;  // threads 1 ... threads - 1

    // The pass being run. Its units are claimed from `ticket`, which packs
    // the pass's generation, its count of units and the next unit, so that a
    // worker that wakes after its pass has ended claims nothing of the next.
    std::atomic<StepJob> job{nullptr};
    std::atomic<void*> context{nullptr};
    std::atomic<int> job_threads{0};
    std::atomic<unsigned> generation{0};
    std::atomic<unsigned long long> ticket{0};
    std::atomic<int> unfinished{0};  // units of the current pass not yet finished
    std::atomic<bool> stopping{false};

    // Progress of the collision pass: slot 0 for unit 0, the joint pass;
    // slot 1 + (u - 1) % job_threads for share u. A slot's units run one
    // after the other, and each stores unit x (rows + 1) + rows done, which
    // only grows within a pass. One cache line each, so a thread publishing
    // does not disturb the others polling.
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

    // One per thread: a unit's publisher wakes only the threads that wait
    // for it, and a pass's last finisher only thread 0.
    std::unique_ptr<WakeSlot[]> slots;
    // One per thread, read by the others to tell whether its units of the
    // current pass are worth waiting for.
    std::unique_ptr<JoinedPass[]> joined;

    // For tests: each worker calls it, when set, as it joins a pass and
    // before it claims a unit, so a test can hold a worker back. Set while
    // no worker runs (before step_threads_start).
    void (*pass_hook)(void* context, int t) = nullptr;
    void* pass_hook_context = nullptr;

    StepThreads() = default;
    StepThreads(const StepThreads&) = delete;
    StepThreads& operator=(const StepThreads&) = delete;
    ~StepThreads();
};

// CPUs this process may run on (its affinity mask), at least 1.
int usable_cpus();

// Threads the pool starts for the threads setting: the setting itself, or
// for 0 up to 8; never more than the usable CPUs.
int step_threads_for_setting(int configured, int cpus);
// The line standard error gets at start-up when the setting asks for more
// threads than the usable CPUs, without its newline; empty otherwise.
std::string step_threads_held_line(int configured, int cpus);

// Starts the workers for `threads` threads in all (1 starts none).
void step_threads_start(StepThreads& pool, int threads);
// Ends and joins the workers; the pool can be started again.
void step_threads_stop(StepThreads& pool);

// Threads the next step of this world uses, one or all the pool has: 1 for
// a world too small to gain from more; otherwise the faster of one and all
// by the recent step times, each measured again from time to time (a
// loaded machine or a pinned process can make one thread faster): one step
// on one thread, then three on all, of which the first wakes the workers
// and the faster of the other two is booked, once in 128 steps, and in up
// to 4096 while the threads keep losing. Results are the same either way.
int step_threads_for_world(StepThreads& pool, const World& world);
// Books the wall time of a step taken on `threads` threads, for the choice.
void step_threads_record(StepThreads& pool, int threads, double ms);

// Runs units 0 ... units - 1 of job on threads 0 ... threads - 1 (threads
// at most pool.threads), each unit once, claimed in order; returns when
// every unit has finished.
void step_threads_run(StepThreads& pool, int threads, int units, StepJob job, void* context);

// Columns of the collision pass go to its units in shares of this many
// neighbours: unit u (1, 2, ...) takes columns from 1 + (u - 1) x
// columns_per_share on.
constexpr int columns_per_share = 2;

// Progress of the collision pass's units, for a grid of `rows` rows. Reset
// before the pass by the caller. Thread t begins unit u (u >= 1) with
// unit_progress_begin, which waits until the unit before it in its slot has
// finished; the unit then publishes, for its last column, the rows it has
// done, and the thread of unit u + 1 waits for them (every thread waits for
// all of unit 0).
void unit_progress_reset(StepThreads& pool, int rows);
void unit_progress_begin(StepThreads& pool, int t, int unit);
void unit_progress_publish(StepThreads& pool, int unit, int rows_done);
void unit_progress_wait(StepThreads& pool, int t, int unit, int rows_needed);

// Advances the world by one step as physics_step does, bit for bit, on one
// thread or all the pool's, as step_threads_for_world chooses.
void physics_step(World& world, StepThreads& pool);
// The same on exactly `threads` threads (at most the pool's), unbooked.
void physics_step(World& world, StepThreads& pool, int threads);
