#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <cstdlib>
#include <fstream>
#include <memory>
#include <ostream>
#include <string>
#include <thread>
#include <vector>

#include <dirent.h>
#include <sched.h>
#include <unistd.h>

#include "alloc_count.h"
#include "sim/demo_scenes.h"
#include "sim/scene.h"
#include "sim/sim_fixture.h"
#include "sim/threaded_step.h"

namespace {

// Piles are used because their columns interact on every step: the wavefront
// has to hold each column back behind its left neighbour. Chains hanging apart
// would pass with no ordering at all.
enum class Start { fresh, settled };

struct PileCase {
    int particles;
    Start start;
};

void PrintTo(const PileCase& c, std::ostream* os)
{
    *os << (c.start == Start::fresh ? "fresh" : "settled") << " pile of " << c.particles;
}

// Steps compared after the start; BRENNIC_THREAD_TEST_STEPS shortens the run
// for the ThreadSanitizer build, where a step costs some twenty times more.
int steps_compared()
{
    const char* text = std::getenv("BRENNIC_THREAD_TEST_STEPS");
    const int steps = text != nullptr ? std::atoi(text) : 0;
    return steps > 0 ? steps : 2000;
}
// The settled pile has stopped sinking by then.
constexpr int settle_steps = 2000;
// Compared against one thread, all in the same run.
constexpr int thread_counts[] = {2, 3, 8};

std::unique_ptr<World> pile(int n)
{
    auto world = std::make_unique<World>();
    world_init(*world, scene_settings_for(n), 1);
    build_floor_pile(*world, n);
    return world;
}

// One edit of the kind a user makes between steps, the same on every world
// it is given: chosen by the step number, placed on a particle of the pile.
void edit(World& world, int step)
{
    if (world.particle_count == 0) return;
    const Particle& p = world.particles[(step * 7919) % world.particle_count];
    const float x = p.x;
    const float y = p.y;
    switch ((step / 10) % 5) {
        case 0: delete_particle_at(world, x, y); break;
        case 1: drag_particle_to(world, x + 0.5f, y + 0.5f); break;
        case 2: toggle_moving_at(world, x, y); break;
        case 3: unjoin_particle_at(world, x, y); break;
        default:
            add_particle(world, x, static_cast<float>(world.settings.field_h) - 3.0f, 1);
            break;
    }
}

class ThreadedPile : public ::testing::TestWithParam<PileCase> {};

TEST_P(ThreadedPile, MatchesOneThreadBitForBitEveryStep)
{
    const PileCase& c = GetParam();
    auto one = pile(c.particles);
    constexpr int runs = sizeof thread_counts / sizeof thread_counts[0];
    ThreadedStep threaded[runs];
    for (int r = 0; r < runs; ++r)
        threaded_step_start(threaded[r], thread_counts[r]);
    // The settled start is reached on threads: how it was reached does not
    // matter, only that every world starts from it.
    if (c.start == Start::settled)
        for (int k = 0; k < settle_steps; ++k) physics_step(*one, threaded[runs - 1]);
    std::unique_ptr<World> many[runs];
    for (int r = 0; r < runs; ++r) many[r] = snapshot(*one);

    const int steps = steps_compared();
    for (int step = 1; step <= steps; ++step) {
        // An edit every tenth step in the second half, the same on every world.
        const bool edits = step > steps / 2 && step % 10 == 0;
        if (edits) edit(*one, step);
        physics_step(*one);
        for (int r = 0; r < runs; ++r) {
            if (edits) edit(*many[r], step);
            physics_step(*many[r], threaded[r], thread_counts[r]);
            const std::string diff = state_difference(*one, *many[r]);
            ASSERT_EQ(diff, "") << thread_counts[r] << " threads, after step " << step;
        }
    }
    for (int r = 0; r < runs; ++r) EXPECT_EQ(check_world(*many[r]), "");
}

INSTANTIATE_TEST_SUITE_P(Threads, ThreadedPile,
                         ::testing::Values(PileCase{max_particles, Start::fresh},
                                           PileCase{max_particles, Start::settled},
                                           PileCase{3000, Start::fresh}),
                         [](const ::testing::TestParamInfo<PileCase>& info) {
                             const PileCase& c = info.param;
                             return std::string(c.start == Start::fresh ? "fresh_" : "settled_") +
                                    std::to_string(c.particles);
                         });

TEST(Threads, MoreThreadsThanColumns)
{
    // The default field has 21 columns; 32 threads leave most without one,
    // and a world of two particles leaves most columns empty.
    Settings s = default_settings();
    auto one = make_world(s);
    add_particle(*one, 10.0f, 10.0f, 1);
    add_particle(*one, 12.5f, 10.0f, 1);
    ThreadedStep threaded;
    threaded_step_start(threaded, 32);
    auto many = snapshot(*one);
    for (int step = 0; step < 500; ++step) {
        physics_step(*one);
        physics_step(*many, threaded, 32);
        ASSERT_EQ(state_difference(*one, *many), "") << "after step " << step;
    }
}

// Steps copies of `start` on one thread and on `threads` threads side by
// side: empty while they stay the same bit for bit, otherwise the first
// difference and the step it came in.
std::string difference_on_threads(const World& start, int threads, int steps)
{
    ThreadedStep threaded;
    threaded_step_start(threaded, threads);
    auto one = snapshot(start);
    auto many = snapshot(start);
    for (int step = 1; step <= steps; ++step) {
        physics_step(*one);
        physics_step(*many, threaded, threads);
        const std::string diff = state_difference(*one, *many);
        if (!diff.empty()) return diff + ", after step " + std::to_string(step);
    }
    return "";
}

// Chains hanging in every second column only, pulled together by their
// joints on every step. A share's first column is then empty and waits for
// nothing on its left, yet its second column must not push anything before
// the joint pass has finished with its particles.
TEST(Threads, ColumnsBesideEmptyOnesWaitForTheJoints)
{
    const Settings s = default_settings();
    auto one = make_world(s);
    const float cell = static_cast<float>(one->grid.cell_size);
    const float r = static_cast<float>(s.min_radius);
    for (int col = 2; col <= one->grid.grid_cols; col += 2) {
        const float x = (static_cast<float>(col) - 0.5f) * cell;
        int above = -1;
        for (float y = static_cast<float>(s.field_h) - 2.0f * r; y > 2.0f * r; y -= 2.5f * r) {
            const bool top = above < 0;
            const float wobble = top ? 0.0f : (one->particle_count % 2 == 0 ? 0.25f : -0.25f) * r;
            const int i = place_particle(*one, x + wobble, y, r, top ? 0 : 1);
            ASSERT_GE(i, 0);
            if (!top) join(*one, above, i, 4.0f * r * r);
            above = i;
        }
    }
    ASSERT_GT(one->joint_count, 0);
    for (const int threads : {2, 8})
        EXPECT_EQ(difference_on_threads(*one, threads, steps_compared() / 4), "")
            << threads << " threads";
}

// The demo scenes, unlike the piles, leave columns and rows empty between
// nets, chains and loose particles: each against one thread, bit for bit.
TEST(Threads, DemoScenesMatchOneThread)
{
    for (int scene = 1; scene <= demo_scene_count; ++scene) {
        auto one = make_world(default_settings());
        build_demo_scene(*one, scene);
        ASSERT_GT(one->particle_count, 0) << "scene " << scene;
        for (const int threads : {3, 8})
            EXPECT_EQ(difference_on_threads(*one, threads, steps_compared() / 4), "")
                << "scene " << scene << ", " << threads << " threads";
    }
}

// Four threads on one CPU: a waiter's neighbour is mostly descheduled, so
// waiters outlast their spin and sleep, and each must be woken (or wake from
// its nap) for the step to finish with the one-thread results.
TEST(Threads, FourThreadsOnOneCpu)
{
    cpu_set_t before;
    ASSERT_EQ(sched_getaffinity(0, sizeof before, &before), 0);
    cpu_set_t one_cpu;
    CPU_ZERO(&one_cpu);
    for (int cpu = 0; cpu < CPU_SETSIZE; ++cpu) {
        if (CPU_ISSET(cpu, &before)) {
            CPU_SET(cpu, &one_cpu);
            break;
        }
    }
    ASSERT_EQ(sched_setaffinity(0, sizeof one_cpu, &one_cpu), 0);
    // The workers inherit the affinity of the thread that starts them.
    EXPECT_EQ(difference_on_threads(*pile(3000), 4, steps_compared() / 10), "");
    EXPECT_EQ(sched_setaffinity(0, sizeof before, &before), 0);
}

// Workers held back as they join a pass, before they claim anything: the
// threads that run take their units, so the step completes, with the
// results of one thread. A held worker is let go once the step is over, to
// find its pass ended; it must claim nothing of a later pass twice.
struct HeldWorkers {
    std::atomic<unsigned> held{0};      // bit t: hold worker t
    std::atomic<unsigned> released{0};  // bumped to let the held ones go
    std::atomic<int> holds{0};          // times a worker was held
};

void hold_worker(void* context, int t)
{
    HeldWorkers& h = *static_cast<HeldWorkers*>(context);
    const unsigned released = h.released.load();
    if ((h.held.load() >> t & 1) == 0) return;
    h.holds.fetch_add(1);
    while (h.released.load() == released) std::this_thread::sleep_for(std::chrono::microseconds(50));
}

TEST(Threads, HeldWorkersDoNotHoldTheStep)
{
    constexpr int threads = 4;
    struct Case {
        const char* name;
        unsigned held;  // bit t: worker t held on every step
        bool turns;     // one worker held at a time, another each step
    };
    const Case cases[] = {
        {"worker 1 held", 1u << 1, false},
        {"the last worker held", 1u << (threads - 1), false},
        {"every worker held: the caller alone", ~0u, false},
        {"a worker held in turns", 0, true},
    };
    for (const Case& c : cases) {
        HeldWorkers h;
        ThreadedStep threaded;
        threaded.pool.pass_hook = hold_worker;
        threaded.pool.pass_hook_context = &h;
        threaded_step_start(threaded, threads);
        auto one = pile(3000);
        auto many = snapshot(*one);
        const int steps = steps_compared() / 10;
        for (int step = 1; step <= steps; ++step) {
            h.held.store(c.turns ? 1u << (1 + step % (threads - 1)) : c.held);
            physics_step(*one);
            physics_step(*many, threaded, threads);
            h.released.fetch_add(1);
            ASSERT_EQ(state_difference(*one, *many), "") << c.name << ", after step " << step;
        }
        h.held.store(0);
        h.released.fetch_add(1);
        threaded_step_stop(threaded);
        EXPECT_GT(h.holds.load(), 0) << c.name;
        EXPECT_EQ(check_world(*many), "") << c.name;
    }
}

TEST(Threads, EmptyWorldAndRestart)
{
    auto world = make_world(default_settings());
    ThreadedStep threaded;
    threaded_step_start(threaded, 4);
    physics_step(*world, threaded, 4);
    EXPECT_EQ(check_world(*world), "");
    // Started again, the workers do not rerun a pass of the old ones.
    threaded_step_start(threaded, 3);
    build_floor_pile(*world, 200);
    auto one = snapshot(*world);
    for (int step = 0; step < 100; ++step) {
        physics_step(*one);
        physics_step(*world, threaded, 3);
    }
    EXPECT_EQ(state_difference(*one, *world), "");
    threaded_step_stop(threaded);
    EXPECT_TRUE(threaded.pool.workers.empty());
    // Without workers the step runs on the caller alone.
    physics_step(*world, threaded, 3);
    physics_step(*one);
    EXPECT_EQ(state_difference(*one, *world), "");
}

TEST(Threads, StepAllocatesNothing)
{
    auto world = pile(3000);
    ThreadedStep threaded;
    threaded_step_start(threaded, 4);
    physics_step(*world, threaded, 4);
    const std::uint64_t before = allocation_count();
    for (int step = 0; step < 20; ++step) physics_step(*world, threaded, 4);
    EXPECT_EQ(allocation_count() - before, 0u);
}

// The scheduler state ('R' running, 'S' sleeping, ...) of each thread of this
// process but the calling one.
std::vector<char> other_thread_states()
{
    std::vector<char> states;
    const std::string self = std::to_string(gettid());
    DIR* dir = opendir("/proc/self/task");
    if (dir == nullptr) return states;
    while (const dirent* entry = readdir(dir)) {
        const std::string name = entry->d_name;
        if (name == "." || name == ".." || name == self) continue;
        std::ifstream stat("/proc/self/task/" + name + "/stat");
        std::string line;
        std::getline(stat, line);
        // The state follows the command name, which is in parentheses.
        const std::size_t close = line.rfind(')');
        if (close != std::string::npos && close + 2 < line.size()) states.push_back(line[close + 2]);
    }
    closedir(dir);
    return states;
}

TEST(Threads, WorkersSleepWhileThePhysicsIsIdle)
{
    auto world = pile(3000);
    ThreadedStep threaded;
    threaded_step_start(threaded, 4);
    for (int step = 0; step < 10; ++step) physics_step(*world, threaded, 4);
    // After their brief spin every worker blocks; none may stay running.
    bool all_asleep = false;
    for (int tries = 0; tries < 200 && !all_asleep; ++tries) {
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
        const std::vector<char> states = other_thread_states();
        all_asleep = states.size() >= 3;
        for (const char s : states) all_asleep = all_asleep && s != 'R';
    }
    EXPECT_TRUE(all_asleep);
}

// The pool holds no trace of the setting it was started for: an explicit
// count is the most the step uses, and the choice below is the same for it.
TEST(Threads, SmallWorldsStepOnOneThread)
{
    ThreadedStep threaded;
    threaded_step_start(threaded, 4);
    auto small = pile(300);
    for (int k = 0; k < 300; ++k) EXPECT_EQ(threaded_step_threads_for(threaded, *small), 1);
    auto empty = make_world(default_settings());
    EXPECT_EQ(threaded_step_threads_for(threaded, *empty), 1);
}

// Makes `steps` automatic choices for the world, booking each step as
// taking ms(threads) milliseconds; returns the steps on one thread and on
// all. A cost model that depends on the steps before keeps its own count.
template <class Ms>
std::vector<int> choose_steps(ThreadedStep& threaded, const World& world, int steps, Ms ms)
{
    std::vector<int> counts{0, 0};
    for (int k = 0; k < steps; ++k) {
        const int threads = threaded_step_threads_for(threaded, world);
        ++counts[threads > 1 ? 1 : 0];
        threaded_step_record(threaded, threads, ms(threads));
    }
    return counts;
}

TEST(Threads, AutomaticSettingTakesTheFasterWay)
{
    ThreadedStep threaded;
    threaded_step_start(threaded, 4);
    auto big = pile(3000);
    // Every step booked as taking one_ms on one thread or four_ms on four.
    const auto choose = [&](double one_ms, double four_ms, int steps) {
        return choose_steps(threaded, *big, steps,
                            [&](int threads) { return threads > 1 ? four_ms : one_ms; });
    };
    // Threads faster: all but one step in each 128 on four threads.
    EXPECT_EQ(choose(1.2, 0.3, 1280), (std::vector<int>{10, 1270}));
    // Then the machine gets busy and four threads slow down: after a few
    // probes the step goes back to one thread, and as four keep losing,
    // the probes come ever further apart, until three steps in 4096.
    choose(1.2, 5.0, 8192);
    EXPECT_EQ(choose(1.2, 5.0, 3 * 4096), (std::vector<int>{3 * 4096 - 9, 9}));
    // The load goes: at the next probe, within one longest period, the
    // threads win again and keep the steps after it, and the probes of one
    // thread are back to one step in 128.
    const std::vector<int> back = choose(1.2, 0.3, 4096);
    EXPECT_GT(back[1], 3) << back[1] << " steps on four threads";
    EXPECT_EQ(choose(1.2, 0.3, 1280), (std::vector<int>{10, 1270}));
}

// A worker descheduled by the system holds up one step now and then: such a
// step must not send the world to one thread for the steps that follow.
TEST(Threads, AutomaticSettingOutlastsASlowStep)
{
    ThreadedStep threaded;
    threaded_step_start(threaded, 4);
    auto big = pile(3000);
    // Four threads take 0.3 ms, but one of their steps in 100 takes 5 ms.
    int booked = 0;
    const auto ms = [&](int threads) {
        return threads == 1 ? 1.2 : booked++ % 100 == 50 ? 5.0 : 0.3;
    };
    choose_steps(threaded, *big, 640, ms);
    // Only the probes on one thread, one step in 128, leave the threads.
    EXPECT_EQ(choose_steps(threaded, *big, 640, ms), (std::vector<int>{5, 635}));
}

// After a time on one thread, the probe of the threads is booked with the
// faster of its second and third steps: one of them held up must not keep
// the step on one thread for another period.
TEST(Threads, AutomaticSettingOutlastsASlowProbe)
{
    ThreadedStep threaded;
    threaded_step_start(threaded, 4);
    auto big = pile(3000);
    choose_steps(threaded, *big, 8192, [](int threads) { return threads > 1 ? 5.0 : 1.2; });
    // The load is gone, but the third step on threads after one on one
    // thread is held up: the probe's third step.
    int on_threads = 0;  // steps on threads since the last on one
    const std::vector<int> back = choose_steps(threaded, *big, 4096, [&](int threads) {
        on_threads = threads == 1 ? 0 : on_threads + 1;
        return threads == 1 ? 1.2 : on_threads == 3 ? 5.0 : 0.3;
    });
    EXPECT_GT(back[1], 3) << back[1] << " steps on four threads";
}

// The steps that wake the workers after a time on one thread pay for the
// wake-up; booked, they could keep a machine where threads win on one thread.
TEST(Threads, AutomaticSettingDoesNotBookTheWakingStep)
{
    ThreadedStep threaded;
    threaded_step_start(threaded, 4);
    auto big = pile(3000);
    // Four threads take 0.3 ms once awake, and 5 ms on the first step after
    // one on one thread, when they must be woken.
    int previous = 1;
    const auto counts = choose_steps(threaded, *big, 1280, [&](int threads) {
        const bool woken = threads > 1 && previous == 1;
        previous = threads;
        return threads == 1 ? 1.2 : woken ? 5.0 : 0.3;
    });
    EXPECT_GE(counts[1], 1260);
}

}  // namespace
