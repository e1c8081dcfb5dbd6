#include "sim/step_threads.h"

#include <sched.h>

#include <algorithm>

namespace {

// Pauses a waiter spins before it blocks: about 20 us here, longer than a
// neighbour column usually needs for a row, far shorter than a time slice.
constexpr int spin_limit = 700;

// Below this many particles the automatic setting steps on one thread: the
// hand-offs between columns cost more than the shared work saves.
constexpr int automatic_min_particles = 1500;

void cpu_relax()
{
#if defined(__x86_64__) || defined(__i386__)
    __builtin_ia32_pause();
#endif
}

// Thread t waits until ready() holds: spins briefly, then sleeps in its slot
// until a wake_thread(t) after which ready() holds.
template <class Ready>
void wait_until(StepThreads& pool, int t, Ready ready)
{
    for (int k = 0; k < spin_limit; ++k) {
        if (ready()) return;
        cpu_relax();
    }
    WakeSlot& slot = pool.slots[t];
    std::unique_lock<std::mutex> guard(slot.lock);
    slot.sleeping.store(true);
    slot.wake.wait(guard, ready);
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
    return configured > 0 ? std::min(configured, usable) : usable;
}

void step_threads_start(StepThreads& pool, int threads, int configured, const World& world)
{
    step_threads_stop(pool);
    pool.threads = std::max(1, threads);
    pool.configured = configured;
    pool.column_capacity = world.grid.grid_cols + 1;
    pool.column_done.reset(new std::atomic<int>[static_cast<std::size_t>(pool.column_capacity)]);
    for (int c = 0; c < pool.column_capacity; ++c) pool.column_done[c].store(0);
    pool.new_cells.reset(new Cell[max_particles]);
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

int step_threads_for_world(const StepThreads& pool, const World& world)
{
    // A pool sized for another grid cannot track this one's columns.
    if (world.grid.grid_cols + 1 > pool.column_capacity) return 1;
    if (pool.configured == 0 && world.particle_count < automatic_min_particles) return 1;
    return pool.threads;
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

void column_progress_reset(StepThreads& pool, int columns)
{
    for (int c = 0; c <= columns && c < pool.column_capacity; ++c) pool.column_done[c].store(0);
}

void column_progress_publish(StepThreads& pool, int col, int rows_done)
{
    pool.column_done[col].store(rows_done);
    // Column col + 1 belongs to thread col % threads (columns start at 1).
    wake_thread(pool, col % pool.job_threads);
}

void column_progress_wait(StepThreads& pool, int col, int rows_needed)
{
    std::atomic<int>& done = pool.column_done[col];
    if (done.load() >= rows_needed) return;
    // The waiter owns column col + 1.
    wait_until(pool, col % pool.job_threads, [&] { return done.load() >= rows_needed; });
}
