// The worker pool alone, with jobs that know nothing of particles (the
// physics step on it: threaded_step_test.cpp).
#include <gtest/gtest.h>

#include <sched.h>

#include <atomic>
#include <chrono>
#include <string>
#include <vector>

#include "sim/step_threads.h"

namespace {

constexpr int max_units = 64;

struct Tally {
    int threads = 1;
    std::atomic<int> runs[max_units] = {};
    std::atomic<int> outside{0};  // units run by a thread outside the pass
};

void count_unit(void* context, int unit, int t)
{
    Tally& tally = *static_cast<Tally*>(context);
    tally.runs[unit].fetch_add(1);
    if (t < 0 || t >= tally.threads) tally.outside.fetch_add(1);
}

TEST(Threads, PoolRunsEveryUnitOnceOnThePassThreads)
{
    StepThreads pool;
    step_threads_start(pool, 8);
    for (const int threads : {1, 2, 5, 8}) {
        for (const int units : {0, 1, 3, 8, max_units}) {
            for (int pass = 0; pass < 20; ++pass) {
                Tally tally;
                tally.threads = threads;
                step_threads_run(pool, threads, units, count_unit, &tally);
                for (int u = 0; u < max_units; ++u)
                    ASSERT_EQ(tally.runs[u].load(), u < units ? 1 : 0)
                        << "unit " << u << " of " << units << " on " << threads << " threads";
                ASSERT_EQ(tally.outside.load(), 0) << units << " units on " << threads << " threads";
            }
        }
    }
    step_threads_stop(pool);
    EXPECT_TRUE(pool.workers.empty());
}

// Each unit waits for the one before it to finish, as a column of the
// collision pass waits for its left neighbour: published and woken, or
// published with a plain release store that may miss a sleeper, which then
// finds it on its next nap.
struct Chain {
    StepThreads* pool;
    bool wake;
    std::atomic<int> done[max_units] = {};
    std::atomic<int> finished{0};
    int order[max_units] = {};  // the place each unit finished in
};

struct ChainLink {
    const Chain* chain;
    int unit;
};

bool link_done(const void* context)
{
    const ChainLink& link = *static_cast<const ChainLink*>(context);
    return link.chain->done[link.unit].load(std::memory_order_acquire) != 0;
}

void chain_unit(void* context, int unit, int t)
{
    Chain& chain = *static_cast<Chain*>(context);
    if (unit > 0) {
        const ChainLink before{&chain, unit - 1};
        step_threads_wait(*chain.pool, t, link_done, &before,
                          chain.wake ? std::chrono::microseconds::zero()
                                     : std::chrono::microseconds(200));
    }
    chain.order[unit] = chain.finished.fetch_add(1);
    if (!chain.wake) {
        chain.done[unit].store(1, std::memory_order_release);
        return;
    }
    chain.done[unit].store(1);
    for (int other = 0; other < chain.pool->job_threads.load(); ++other)
        step_threads_wake(*chain.pool, other);
}

TEST(Threads, PoolUnitsWaitForEachOther)
{
    constexpr int threads = 4;
    StepThreads pool;
    step_threads_start(pool, threads);
    for (const bool wake : {true, false}) {
        for (int pass = 0; pass < 20; ++pass) {
            Chain chain;
            chain.pool = &pool;
            chain.wake = wake;
            step_threads_run(pool, threads, max_units, chain_unit, &chain);
            for (int u = 0; u < max_units; ++u)
                ASSERT_EQ(chain.order[u], u) << (wake ? "woken" : "napping") << ", unit " << u;
        }
    }
}

struct SettingCase {
    int configured;
    int cpus;
    int threads;
};

TEST(Threads, ThreadsForTheSetting)
{
    const SettingCase cases[] = {
        {0, 1, 1}, {0, 2, 2}, {0, 15, 8},   // automatic: every usable CPU, up to 8
        {1, 8, 1}, {3, 8, 3}, {8, 8, 8},    // as configured
        {8, 2, 2}, {64, 15, 15},            // never more than the CPUs
        {0, 0, 1},                          // an unreadable mask still gives one
    };
    for (const SettingCase& c : cases)
        EXPECT_EQ(step_threads_for_setting(c.configured, c.cpus), c.threads)
            << "threads=" << c.configured << " on " << c.cpus << " CPUs";
}

// The CPUs of the process's affinity mask, however many it is given.
TEST(Threads, UsableCpusAreTheAffinityMasks)
{
    cpu_set_t before;
    ASSERT_EQ(sched_getaffinity(0, sizeof before, &before), 0);
    EXPECT_EQ(usable_cpus(), CPU_COUNT(&before));
    // The first one and the first two of them.
    for (const int wanted : {1, 2}) {
        if (CPU_COUNT(&before) < wanted) continue;
        cpu_set_t some;
        CPU_ZERO(&some);
        for (int cpu = 0; cpu < CPU_SETSIZE && CPU_COUNT(&some) < wanted; ++cpu)
            if (CPU_ISSET(cpu, &before)) CPU_SET(cpu, &some);
        ASSERT_EQ(sched_setaffinity(0, sizeof some, &some), 0);
        EXPECT_EQ(usable_cpus(), wanted);
    }
    EXPECT_EQ(sched_setaffinity(0, sizeof before, &before), 0);
}

TEST(Threads, HeldToTheUsableCpusSaysSo)
{
    struct HeldCase {
        int configured;
        int cpus;
        const char* line;
    };
    const HeldCase cases[] = {
        {0, 15, ""},  // automatic: up to 8, held without a word
        {0, 1, ""},
        {4, 4, ""},
        {3, 8, ""},
        {8, 2, "threads=8 is more than the usable CPUs (2), using threads=2"},
        {64, 15, "threads=64 is more than the usable CPUs (15), using threads=15"},
        {2, 0, "threads=2 is more than the usable CPUs (1), using threads=1"},
    };
    for (const HeldCase& c : cases)
        EXPECT_EQ(step_threads_held_line(c.configured, c.cpus), c.line)
            << "threads=" << c.configured << " on " << c.cpus << " CPUs";
}

}  // namespace
