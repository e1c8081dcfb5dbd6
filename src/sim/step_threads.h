// A pool of worker threads: started once, fed one pass at a time, and asleep
// while idle. The caller's thread takes part as thread 0. Nothing here
// allocates after step_threads_start, and nothing here knows what the units
// do (the physics step on the pool: sim/threaded_step.h).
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
#include <chrono>
#include <condition_variable>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

// Unit `unit` of a pass, run by thread t.
using StepJob = void (*)(void* context, int unit, int t);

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

    // One per thread, where it sleeps in a wait: a waker wakes only the
    // threads that wait for what it published, a pass's last finisher only
    // thread 0.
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

// Runs units 0 ... units - 1 of job on threads 0 ... threads - 1 (threads
// at most pool.threads), each unit once, claimed in order; returns when
// every unit has finished.
void step_threads_run(StepThreads& pool, int threads, int units, StepJob job, void* context);

// What a thread of a pass may wait for, published by another of its units.
using StepReady = bool (*)(const void* context);

// Thread t of the pass waits until ready(context) holds: a short spin, then
// a sleep until a step_threads_wake(pool, t) after which ready holds. With a
// nap other than zero it looks again at least that often while asleep, for
// a condition whose publisher does not fence its store against the read of
// `sleeping` in step_threads_wake, and so may miss the sleeper.
void step_threads_wait(StepThreads& pool, int t, StepReady ready, const void* context,
                       std::chrono::microseconds nap);

// Wakes thread t if it sleeps in a wait; called after making what it waits
// for true. Inline: a unit may publish its progress for every row it does.
inline void step_threads_wake(StepThreads& pool, int t)
{
    WakeSlot& slot = pool.slots[t];
    if (!slot.sleeping.load()) return;
    { std::lock_guard<std::mutex> guard(slot.lock); }
    slot.wake.notify_one();
}
