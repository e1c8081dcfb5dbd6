#include "sim/step_threads.h"

#include <sched.h>

#include <algorithm>
#include <chrono>
#include <string>

namespace {

// How long a waiter spins before it blocks: longer than a neighbour column
// usually needs for a row, or the joint pass for a full world; far shorter
// than a time slice or the time between two steps. A waiter that blocks
// within a step costs the step a wake-up, which in a virtual machine can
// take longer than the step.
constexpr std::chrono::microseconds spin_time{150};

// Threads the automatic setting starts at most: beyond about 8 the
// hand-offs between the units of a pass cost more than the extra threads
// take off a full world's step.
constexpr int automatic_max_threads = 8;

void cpu_relax()
{
#if defined(__x86_64__) || defined(__i386__)
    __builtin_ia32_pause();
#endif
}

// The wait of step_threads_wait; the pool's own waits call it directly.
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
        if (pool.unfinished.fetch_sub(1) == 1 && t != 0) step_threads_wake(pool, 0);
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
    for (int t = 1; t < pool.threads; ++t) step_threads_wake(pool, t);
    for (std::thread& w : pool.workers) w.join();
    pool.workers.clear();
    pool.threads = 1;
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
    for (int t = 1; t < threads; ++t) step_threads_wake(pool, t);
    take_units(pool, 0, generation);
    wait_until(pool, 0, [&] { return pool.unfinished.load() == 0; });
}

void step_threads_wait(StepThreads& pool, int t, StepReady ready, const void* context,
                       std::chrono::microseconds nap)
{
    wait_until(pool, t, [&] { return ready(context); }, nap);
}
