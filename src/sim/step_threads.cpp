#include "sim/step_threads.h"

#include <sched.h>

#include <algorithm>
#include <chrono>
#include <string>

namespace {

// How long a waiter spins before it blocks: longer than a neighbour column
// usually needs for a row or the joint pass for a full world (about 65 µs on
// a 2.45 GHz core), far shorter than a time slice or the 3.3 ms between two
// steps at 300 steps a second. A waiter that blocks within a step costs the
// step a wake-up, which in a virtual machine can take a millisecond.
constexpr std::chrono::microseconds spin_time{150};

// Below this many particles the step runs on one thread: the hand-offs
// between columns cost more than the shared work saves.
constexpr int min_particles_for_threads = 1500;
// Threads the automatic setting starts at most: beyond about 8 the columns'
// hand-offs cost more than the extra threads take off a full world's step.
constexpr int automatic_max_threads = 8;
// The choice tries the way it is not taking once in this many steps: often
// enough to follow a change of load within half a second at 300 steps a
// second, seldom enough that a probe the slow way, workers woken from their
// sleep included, costs under 1 % of the steps. Each probe the threads lose
// by a quarter or more doubles the period, up to the longest: a step on
// threads whose workers the system does not run can cost many steps on one
// thread.
constexpr int probe_period = 128;
constexpr int longest_probe_period = 32 * probe_period;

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

// The pass's units are claimed from a ticket of 64 bits: the generation
// (its low 24 bits) above the count of units above the next unit, 20 bits
// each. A worker that stalls between reading the generation and claiming
// would have to stay stalled for 2^24 passes to claim a unit of another.
constexpr int unit_bits = 20;
constexpr unsigned long long unit_mask = (1ULL << unit_bits) - 1;
constexpr unsigned long long generation_mask = (1ULL << (64 - 2 * unit_bits)) - 1;

unsigned long long first_ticket(unsigned generation, int units)
{
    return (generation & generation_mask) << (2 * unit_bits) |
           static_cast<unsigned long long>(units) << unit_bits;
}

// Unit u's own thread, which takes it unless it is away: every step gives a
// thread the same columns and particles, which its cache still holds.
int unit_owner(int unit, int threads)
{
    return unit % threads;
}

// How long the thread at the head of the queue waits for a unit's owner, one
// that has joined the pass, to claim it: longer than a unit usually takes,
// short against a time slice.
constexpr std::chrono::microseconds steal_after{50};

// The next unit of the pass of `generation`, claimed by thread t; -1 when
// none is left or that pass is over. Units are claimed in order. The next
// is t's own, or that of a thread that has not joined the pass, or that of
// one which has left it unclaimed for steal_after; that thread is then
// taken as away for the rest of the pass, and its units go at once.
int claim_unit(StepThreads& pool, int t, unsigned generation)
{
    const int threads = pool.job_threads.load(std::memory_order_relaxed);
    const unsigned away = generation - 1;
    unsigned long long ticket = pool.ticket.load();
    int waiting_for = -1;
    auto since = std::chrono::steady_clock::now();
    for (int k = 1;; ++k) {
        const int next = static_cast<int>(ticket & unit_mask);
        const int units = static_cast<int>(ticket >> unit_bits & unit_mask);
        if ((ticket >> (2 * unit_bits)) != (generation & generation_mask) || next >= units)
            return -1;
        const int owner = unit_owner(next, threads);
        std::atomic<unsigned>& joined = pool.joined[owner].generation;
        bool take = owner == t || joined.load(std::memory_order_relaxed) != generation;
        if (!take && next != waiting_for) {
            waiting_for = next;
            since = std::chrono::steady_clock::now();
        } else if (!take && k % 32 == 0 &&
                   std::chrono::steady_clock::now() - since >= steal_after) {
            joined.store(away, std::memory_order_relaxed);
            take = true;
        }
        if (take) {
            if (pool.ticket.compare_exchange_weak(ticket, ticket + 1)) return next;
            continue;
        }
        cpu_relax();
        ticket = pool.ticket.load();
    }
}

// Runs units of the pass of `generation` until none is left to claim. The
// job and its context are read after the claim: a pass with a unit not yet
// finished is still the current one.
void take_units(StepThreads& pool, int t, unsigned generation)
{
    pool.joined[t].generation.store(generation, std::memory_order_relaxed);
    for (int unit; (unit = claim_unit(pool, t, generation)) >= 0;) {
        pool.job.load()(pool.context.load(), unit, t);
        if (pool.unfinished.fetch_sub(1) == 1 && t != 0) wake_thread(pool, 0);
    }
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
        if (t >= pool.job_threads.load()) continue;
        if (pool.pass_hook != nullptr) pool.pass_hook(pool.pass_hook_context, t);
        take_units(pool, t, seen);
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

std::string step_threads_held_line(int configured, int cpus)
{
    const int threads = step_threads_for_setting(configured, cpus);
    if (configured <= threads) return "";
    return "threads=" + std::to_string(configured) + " is more than the usable CPUs (" +
           std::to_string(threads) + "), using threads=" + std::to_string(threads);
}

void step_threads_start(StepThreads& pool, int threads)
{
    step_threads_stop(pool);
    pool.threads = std::max(1, threads);
    pool.progress.reset(new UnitProgress[static_cast<std::size_t>(pool.threads) + 1]);
    pool.new_cells.reset(new Cell[max_particles]);
    pool.movers.reset(new int[max_particles]);
    pool.mover_count.reset(new int[max_particles]);
    pool.slots.reset(new WakeSlot[static_cast<std::size_t>(pool.threads)]);
    pool.joined.reset(new JoinedPass[static_cast<std::size_t>(pool.threads)]);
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
    pool.waking = false;
    pool.probing = false;
    if (pool.threads == 1 || world.particle_count < min_particles_for_threads) return 1;
    const int k = pool.cycle_step++;
    if (pool.cycle_step >= pool.probe_period) pool.cycle_step = 0;
    pool.waking = k == 1 || k == 2;
    pool.probing = k == 3;
    if (k == 0) return 1;
    if (k <= 3) return pool.threads;
    return pool.recent_ms[1] <= pool.recent_ms[0] ? pool.threads : 1;
}

void step_threads_record(StepThreads& pool, int threads, double ms)
{
    // Of the probe's steps on threads, the first wakes the workers and is
    // not booked; of the second and third the faster is, so that one held
    // up by a descheduled worker does not decide a whole period.
    if (pool.waking && threads > 1) {
        pool.probe_ms = ms;
        return;
    }
    if (pool.probing && threads > 1) ms = std::min(ms, pool.probe_ms);
    double& recent = pool.recent_ms[threads > 1 ? 1 : 0];
    // A running average that follows a change of load within a few steps
    // booked. A sample counts for at most twice the average, so that one
    // step held up by a descheduled worker does not turn the choice. A probe
    // after a longer period replaces the threads' average, which is as old.
    const bool stale = pool.probing && pool.probe_period > probe_period;
    recent = recent == 0.0 || stale ? ms : 0.75 * recent + 0.25 * std::min(ms, 2.0 * recent);
    // The period grows only while the threads lose clearly, so that the
    // noise of an idle machine does not send the step to one thread for long.
    if (pool.probing)
        pool.probe_period = pool.recent_ms[1] <= 1.25 * pool.recent_ms[0]
                                ? probe_period
                                : std::min(2 * pool.probe_period, longest_probe_period);
}

void step_threads_run(StepThreads& pool, int threads, int units, StepJob job, void* context)
{
    threads = std::min(std::max(1, threads), pool.threads);
    // More units than the ticket counts: all on this thread, in order.
    if (units > static_cast<int>(unit_mask)) threads = 1;
    pool.job_threads.store(threads);
    if (threads == 1) {
        for (int unit = 0; unit < units; ++unit) job(context, unit, 0);
        return;
    }
    pool.job.store(job);
    pool.context.store(context);
    pool.unfinished.store(units);
    const unsigned generation = pool.generation.load() + 1;
    pool.joined[0].generation.store(generation, std::memory_order_relaxed);
    pool.ticket.store(first_ticket(generation, units));
    pool.generation.store(generation);
    for (int t = 1; t < threads; ++t) wake_thread(pool, t);
    take_units(pool, 0, generation);
    wait_until(pool, 0, [&] { return pool.unfinished.load() == 0; });
}

namespace {

// The slot of the collision pass's unit `unit`.
UnitProgress& unit_slot(StepThreads& pool, int unit)
{
    const int threads = pool.job_threads.load(std::memory_order_relaxed);
    return pool.progress[unit == 0 ? 0 : 1 + (unit - 1) % threads];
}

// Progress is published once a row, mostly while the next unit's thread
// polls it. A store fenced against the load of `sleeping` that follows it
// (as a sequentially consistent one is) would hold the publisher until the
// poller gives up its copy of the line: about 0.2 µs a row here, and 5 %
// of a 10,000-particle step on 8 threads. Unfenced, the load may overtake
// the store, and a waiter that goes to sleep in that instant misses its
// wake-up; so a unit's waiter naps, 1 ms at most, and looks again. It
// sleeps at all only when the unit it waits for has been held up past the
// spin.
constexpr std::chrono::microseconds unit_nap{1000};

void wait_for_progress(StepThreads& pool, int t, const UnitProgress& slot, long long needed)
{
    const auto ready = [&] { return slot.done.load(std::memory_order_acquire) >= needed; };
    if (ready()) return;
    wait_until(pool, t, ready, unit_nap);
}

}  // namespace

void unit_progress_reset(StepThreads& pool, int rows)
{
    pool.progress_stride = static_cast<long long>(rows) + 1;
    for (int s = 0; s <= pool.threads; ++s) pool.progress[s].done.store(0);
}

void unit_progress_begin(StepThreads& pool, int t, int unit)
{
    UnitProgress& slot = unit_slot(pool, unit);
    slot.waiter.store(t, std::memory_order_relaxed);
    const int threads = pool.job_threads.load(std::memory_order_relaxed);
    // The slot's unit before this one, claimed earlier by another thread,
    // must have published its last row.
    if (unit > threads)
        wait_for_progress(pool, t, slot, (unit - threads + 1) * pool.progress_stride - 1);
    slot.runner.store(t, std::memory_order_relaxed);
}

void unit_progress_publish(StepThreads& pool, int unit, int rows_done)
{
    UnitProgress& slot = unit_slot(pool, unit);
    slot.done.store(unit * pool.progress_stride + rows_done, std::memory_order_release);
    if (unit == 0) {
        for (int t = 0; t < pool.job_threads.load(std::memory_order_relaxed); ++t)
            wake_thread(pool, t);
        return;
    }
    wake_thread(pool, unit_slot(pool, unit + 1).runner.load(std::memory_order_relaxed));
    if (rows_done == pool.progress_stride - 1)
        wake_thread(pool, slot.waiter.load(std::memory_order_relaxed));
}

void unit_progress_wait(StepThreads& pool, int t, int unit, int rows_needed)
{
    wait_for_progress(pool, t, unit_slot(pool, unit), unit * pool.progress_stride + rows_needed);
}
