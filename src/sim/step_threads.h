// Worker threads for the physics step: started once, fed one pass at a time,
// and asleep while the physics is idle. The caller's thread takes part as
// thread 0. Nothing here allocates after step_threads_start.
//
// Waiting is a short spin, then a block on a condition variable: a spinning
// waiter on a CPU shared with the thread it waits for would only delay it.
#pragma once

#include <atomic>
#include <condition_variable>
#include <memory>
#include <mutex>
#include <thread>
#include <vector>

#include "sim/world.h"

// One pass of work: thread `t` of `threads` does its share of it.
using StepJob = void (*)(void* context, int t, int threads);

struct alignas(64) ThreadProgress {
    std::atomic<long long> done{0};
};

// Where one thread sleeps once its spin is over. `sleeping` is raised under
// the lock before the thread tests its condition a last time, so a waker that
// reads it low knows the sleeper will see what the waker published.
struct alignas(64) WakeSlot {
    std::mutex lock;
    std::condition_variable wake;
    std::atomic<bool> sleeping{false};
};

struct StepThreads {
    int threads = 1;         // threads a pass may use, the caller included
    int configured = 0;      // the threads setting: 0 lets the world size decide

    // The automatic setting: recent step times, ms, on one thread [0] and on
    // all [1], and the steps chosen so far.
    double recent_ms[2] = {0.0, 0.0};
    long long automatic_steps = 0;
    // The step chosen last is one of two that wake the workers after a time
    // on one thread: its time, the wake-up included, is not booked.
    bool waking = false;

    std::vector<std::thread> workers;  // threads 1 ... threads - 1

    // The pass being run, published by bumping `generation`.
    StepJob job = nullptr;
    void* context = nullptr;
    int job_threads = 0;
    std::atomic<unsigned> generation{0};
    std::atomic<int> unfinished{0};  // workers still in the current pass
    std::atomic<bool> stopping{false};

    // Per thread, how far its collision work has come in the current pass:
    // col x (rows + 1) + rows done, which only grows, since a thread takes
    // its columns in order. One cache line each, so a thread publishing does
    // not disturb the others polling. The wavefront waits on these.
    std::unique_ptr<ThreadProgress[]> progress;
    long long progress_stride = 0;  // rows + 1 of the current pass

    // The particles whose cell changed, and their new cells, found in
    // parallel for the refiling: thread t lists those of its share from
    // movers[first of its share] on, in index order, mover_count[t] of them,
    // each with its cell at the same place in new_cells.
    std::unique_ptr<Cell[]> new_cells;
    std::unique_ptr<int[]> movers;
    std::unique_ptr<int[]> mover_count;

    // One per thread: a column's publisher wakes only the owner of the next
    // column, and a pass's last finisher only thread 0.
    std::unique_ptr<WakeSlot[]> slots;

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

// Starts the workers for `threads` threads in all (1 starts none); configured
// is the threads setting they were chosen for.
void step_threads_start(StepThreads& pool, int threads, int configured);
// Ends and joins the workers; the pool can be started again.
void step_threads_stop(StepThreads& pool);

// Threads the next step of this world uses. A configured count: all the pool
// has. Automatic: 1 for a world too small to gain from more; otherwise the
// faster of one and all by the recent step times, each measured again from
// time to time (a loaded machine or a pinned process can make one thread
// faster): one step on one thread, then three on all, of which the first
// two wake the workers and only the third is booked. Results are the same
// either way.
int step_threads_for_world(StepThreads& pool, const World& world);
// Books the wall time of a step taken on `threads` threads, for the automatic choice.
void step_threads_record(StepThreads& pool, int threads, double ms);

// Runs job on threads 0 ... threads - 1 (threads at most pool.threads) and
// returns when every one has finished.
void step_threads_run(StepThreads& pool, int threads, StepJob job, void* context);

// Columns of the collision pass go to the threads in shares of this many
// neighbours, round-robin.
constexpr int columns_per_share = 2;

// Column progress of the collision wavefront, for a grid of `rows` rows.
// Column 0 (the joint pass) belongs to thread 0, column c (1 ... cols) to
// thread (c - 1) / columns_per_share % threads. Reset before the pass by the
// caller; published for a share's last column by the thread that owns it,
// and waited for by thread t: the owner of the next column, or for column 0
// any thread.
void column_progress_reset(StepThreads& pool, int rows);
void column_progress_publish(StepThreads& pool, int col, int rows_done);
void column_progress_wait(StepThreads& pool, int t, int col, int rows_needed);

// Advances the world by one step as physics_step does, bit for bit, with the
// collision and integration passes shared among the pool's threads.
void physics_step(World& world, StepThreads& pool);
