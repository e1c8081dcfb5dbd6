#include "sim/step_threads.h"

#include <sched.h>

#include <algorithm>
#include <chrono>

namespace {

// How long a waiter spins before it blocks: longer than a neighbour column
// usually needs for a row or the joint pass for a full world (about 65 µs on
// a 2.45 GHz core), far shorter than a time slice or the 3.3 ms between two
// steps at 300 steps a second. A waiter that blocks within a step costs the
// step a wake-up, which in a virtual machine can take a millisecond.
constexpr std::chrono::microseconds spin_time{150};

// Below this many particles the automatic setting steps on one thread: the
// hand-offs between columns cost more than the shared work saves.
constexpr int automatic_min_particles = 1500;
// Threads the automatic setting starts at most: beyond about 8 the columns'
// hand-offs cost more than the extra threads take off a full world's step.
constexpr int automatic_max_threads = 8;
// The automatic choice tries the way it is not taking once in this many
// steps: often enough to follow a change of load within half a second at
// 300 steps a second, seldom enough that a probe the slow way, workers
// woken from their sleep included, costs under 1 % of the steps.
constexpr int automatic_probe_period = 128;

void cpu_relax()
{
#if defined(__x86_64__) || defined(__i386__)
    __builtin_ia32_pause();
#endif
}

// Thread t waits until ready() holds: spins briefly, then sleeps in its slot
// until a wake_thread(t) after which ready() holds. With a nap, it sleeps at
// most that long at a time before it tests ready() again, for a condition
// whose publisher does not fence its store (column progress, below).
template <class Ready>
void wait_until(StepThreads& pool, int t, Ready ready,
                std::chrono::microseconds nap = std::chrono::microseconds::zero())
{
    const auto spin_end = std::chrono::steady_clock::now() + spin_time;
    for (int k = 1;; ++k) {
        if (ready()) return;
        cpu_relax();
        if (k % 32 == 0 && std::chrono::steady_clock::now() >= spin_end) break;
    }
    WakeSlot& slot = pool.slots[t];
    std::unique_lock<std::mutex> guard(slot.lock);
    slot.sleeping.store(true);
    if (nap == std::chrono::microseconds::zero())
        slot.wake.wait(guard, ready);
    else
        while (!slot.wake.wait_for(guard, nap, ready)) {
        }
    slot.sleeping.store(false);
}

// Called after making thread t's condition true.
void wake_thread(StepThreads& pool, int t)
{
    WakeSlot& slot = pool.slots[t];
    if (!slot.sleeping.load()) return;
    { std::lock_guard<std::mutex> guard(slot.lock); }
    slot.wake.notify_one();
}

// seen: the generation at the worker's start, so a restarted pool does not
// rerun the pass before it.
void worker_main(StepThreads& pool, int t, unsigned seen)
{
    for (;;) {
        wait_until(pool, t,
                   [&] { return pool.generation.load() != seen || pool.stopping.load(); });
        if (pool.stopping.load()) return;
        seen = pool.generation.load();
        if (t < pool.job_threads) {
            pool.job(pool.context, t, pool.job_threads);
            if (pool.unfinished.fetch_sub(1) == 1) wake_thread(pool, 0);
        }
    }
}

}  // namespace

StepThreads::~StepThreads()
{
    step_threads_stop(*this);
}

int usable_cpus()
{
    cpu_set_t set;
    CPU_ZERO(&set);
    if (sched_getaffinity(0, sizeof set, &set) != 0) return 1;
    return std::max(1, CPU_COUNT(&set));
}

int step_threads_for_setting(int configured, int cpus)
{
    const int usable = std::max(1, cpus);
    return std::min(configured > 0 ? configured : automatic_max_threads, usable);
}

void step_threads_start(StepThreads& pool, int threads, int configured)
{
    step_threads_stop(pool);
    pool.threads = std::max(1, threads);
    pool.configured = configured;
    pool.progress.reset(new ThreadProgress[static_cast<std::size_t>(pool.threads)]);
    pool.new_cells.reset(new Cell[max_particles]);
    pool.movers.reset(new int[max_particles]);
    pool.mover_count.reset(new int[static_cast<std::size_t>(pool.threads)]);
    pool.slots.reset(new WakeSlot[static_cast<std::size_t>(pool.threads)]);
    pool.stopping.store(false);
    pool.workers.reserve(static_cast<std::size_t>(pool.threads - 1));
    const unsigned generation = pool.generation.load();
    for (int t = 1; t < pool.threads; ++t)
        pool.workers.emplace_back(worker_main, std::ref(pool), t, generation);
}

void step_threads_stop(StepThreads& pool)
{
    if (pool.workers.empty()) return;
    pool.stopping.store(true);
    for (int t = 1; t < pool.threads; ++t) wake_thread(pool, t);
    for (std::thread& w : pool.workers) w.join();
    pool.workers.clear();
    pool.threads = 1;
}

int step_threads_for_world(StepThreads& pool, const World& world)
{
    if (pool.threads == 1 || pool.configured != 0) return pool.threads;
    if (world.particle_count < automatic_min_particles) return 1;
    // Where the threads lose clearly, as on a machine pinned to two CPUs,
    // they are tried four times less often, so the probes cost next to
    // nothing there.
    const bool losing = pool.recent_ms[1] > 1.25 * pool.recent_ms[0] && pool.recent_ms[0] > 0.0;
    const long long k = pool.automatic_steps++ % (losing ? 4 * automatic_probe_period
                                                         : automatic_probe_period);
    pool.waking = k == 1 || k == 2;
    if (k == 0) return 1;
    if (k <= 3) return pool.threads;
    return pool.recent_ms[1] <= pool.recent_ms[0] ? pool.threads : 1;
}

void step_threads_record(StepThreads& pool, int threads, double ms)
{
    if (pool.waking && threads > 1) return;
    double& recent = pool.recent_ms[threads > 1 ? 1 : 0];
    // A running average that follows a change of load within a few steps
    // booked. A sample counts for at most twice the average, so that one
    // step held up by a descheduled worker does not turn the choice.
    recent = recent == 0.0 ? ms : 0.75 * recent + 0.25 * std::min(ms, 2.0 * recent);
}

void step_threads_run(StepThreads& pool, int threads, StepJob job, void* context)
{
    threads = std::min(std::max(1, threads), pool.threads);
    pool.job_threads = threads;
    if (threads == 1) {
        job(context, 0, 1);
        return;
    }
    pool.job = job;
    pool.context = context;
    pool.unfinished.store(threads - 1);
    pool.generation.fetch_add(1);
    for (int t = 1; t < threads; ++t) wake_thread(pool, t);
    job(context, 0, threads);
    wait_until(pool, 0, [&] { return pool.unfinished.load() == 0; });
}

void column_progress_reset(StepThreads& pool, int rows)
{
    pool.progress_stride = static_cast<long long>(rows) + 1;
    for (int t = 0; t < pool.threads; ++t) pool.progress[t].done.store(0);
}

namespace {

int column_owner(const StepThreads& pool, int col)
{
    return col == 0 ? 0 : (col - 1) / columns_per_share % pool.job_threads;
}

// Progress is published once a row, mostly while the next column's owner
// polls it. A store fenced against the load of `sleeping` that follows it
// (as a sequentially consistent one is) would hold the publisher until the
// poller gives up its copy of the line: about 0.2 µs a row here, and 5 %
// of a 10,000-particle step on 8 threads. Unfenced, the load may overtake
// the store, and a waiter that goes to sleep in that instant misses its
// wake-up; so a column's waiter naps, 1 ms at most, and looks again. It
// sleeps at all only when its neighbour has been held up past the spin.
constexpr std::chrono::microseconds column_nap{1000};

}  // namespace

void column_progress_publish(StepThreads& pool, int col, int rows_done)
{
    pool.progress[column_owner(pool, col)].done.store(col * pool.progress_stride + rows_done,
                                                      std::memory_order_release);
    if (col > 0) {
        wake_thread(pool, column_owner(pool, col + 1));
    } else {
        for (int t = 1; t < pool.job_threads; ++t) wake_thread(pool, t);
    }
}

void column_progress_wait(StepThreads& pool, int t, int col, int rows_needed)
{
    const std::atomic<long long>& done = pool.progress[column_owner(pool, col)].done;
    const long long needed = col * pool.progress_stride + rows_needed;
    const auto ready = [&] { return done.load(std::memory_order_acquire) >= needed; };
    if (ready()) return;
    wait_until(pool, t, ready, column_nap);
}
