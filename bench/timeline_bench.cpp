// The kept past at a full world: what recording costs each physics step,
// what one step back costs, and what running backwards costs a step and a
// frame, on one thread; with the memory it holds.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <cstdint>
#include <memory>

#include "alloc_count.h"
#include "full_pile.h"
#include "sim/scene.h"
#include "sim/timeline.h"

namespace {

// Settled as the physics step's benchmarks settle it: the steps done again
// cost what the program's steps cost.
const World& full_world()
{
    return full_pile<2000>();
}

// Steps a second the world runs at by default, and a frame's worth of them
// at 60 frames a second.
constexpr int steps_per_second = 300;
constexpr int steps_per_frame_at_60 = steps_per_second / 60;

void report(benchmark::State& state, const World& world, const Timeline& t, std::uint64_t allocs)
{
    report_world(state, world, allocs);
    state.counters["kept_MB"] = static_cast<double>(timeline_bytes(t)) / 1e6;
}

// timeline_record_step alone, 30 s kept: a checkpoint every
// timeline_checkpoint_steps calls, so the time is the average a step pays.
void BM_TimelineRecordStep(benchmark::State& state)
{
    auto world = std::make_unique<World>(full_world());
    Timeline t;
    timeline_init(t, 30, steps_per_second);
    timeline_reset(t, *world);
    std::uint64_t allocs = 0;
    for (auto _ : state) {
        const std::uint64_t before = allocation_count();
        timeline_record_step(t, *world);
        allocs += allocation_count() - before;
    }
    report(state, *world, t, allocs);
}
BENCHMARK(BM_TimelineRecordStep)->Unit(benchmark::kMicrosecond);

// A kept past of `steps` real steps of the full world, recorded as the
// program records them.
struct Kept {
    std::unique_ptr<World> world;
    Timeline timeline;
};

// The step of the newest checkpoint at or below `step`.
long long checkpoint_step_below(const Timeline& t, long long step)
{
    for (long long s = t.end_checkpoint - 1; s >= t.first_checkpoint; --s) {
        const TimelineCheckpoint& c = t.checkpoints[static_cast<std::size_t>(s % t.checkpoint_room)];
        if (c.step <= step) return c.step;
    }
    return 0;
}

void keep(Kept& k, int steps)
{
    k.world = std::make_unique<World>(full_world());
    timeline_init(k.timeline, 30, steps_per_second);
    timeline_reset(k.timeline, *k.world);
    for (int s = 0; s < steps; ++s) timeline_advance(k.timeline, *k.world);
}

// One step back from the last position before a checkpoint, with nothing
// passed kept: the checkpoint before restored and the
// timeline_checkpoint_steps - 1 steps after it done again. The step forward
// that puts the world back is not timed.
void BM_TimelineStepBackWorst(benchmark::State& state)
{
    Kept k;
    keep(k, 3 * timeline_checkpoint_steps - 1);
    std::uint64_t allocs = 0;
    for (auto _ : state) {
        k.timeline.walk_count = 0;
        const std::uint64_t before = allocation_count();
        timeline_step_back(k.timeline, *k.world);
        allocs += allocation_count() - before;
        state.PauseTiming();
        timeline_step_forward(k.timeline, *k.world);
        state.ResumeTiming();
    }
    state.counters["steps_again"] = timeline_checkpoint_steps - 1;
    report(state, *k.world, k.timeline, allocs);
}
BENCHMARK(BM_TimelineStepBackWorst)->Unit(benchmark::kMillisecond);

// Running backwards over a kept second, a step at a time: the time per step
// back, and the slowest frame's worth of steps back at 60 frames a second,
// of all and of those below the newest checkpoint (the first frames from the
// present pay for the stretch between the newest two checkpoints at once).
void BM_TimelineRunBackwards(benchmark::State& state)
{
    Kept k;
    keep(k, steps_per_second);
    const long long newest = checkpoint_step_below(k.timeline, timeline_present_step(k.timeline));
    std::uint64_t allocs = 0;
    double worst_frame_ms = 0.0;
    double worst_later_ms = 0.0;
    double frame_ms = 0.0;
    int in_frame = 0;
    for (auto _ : state) {
        if (timeline_step(k.timeline) == timeline_oldest_step(k.timeline)) {
            state.PauseTiming();
            while (timeline_step_forward(k.timeline, *k.world)) {}
            in_frame = 0;
            frame_ms = 0.0;
            state.ResumeTiming();
        }
        const std::uint64_t before = allocation_count();
        const auto t0 = std::chrono::steady_clock::now();
        timeline_step_back(k.timeline, *k.world);
        const auto t1 = std::chrono::steady_clock::now();
        allocs += allocation_count() - before;
        frame_ms += std::chrono::duration<double, std::milli>(t1 - t0).count();
        if (++in_frame == steps_per_frame_at_60) {
            worst_frame_ms = std::max(worst_frame_ms, frame_ms);
            if (timeline_step(k.timeline) + steps_per_frame_at_60 <= newest)
                worst_later_ms = std::max(worst_later_ms, frame_ms);
            in_frame = 0;
            frame_ms = 0.0;
        }
    }
    state.counters["worst_frame_ms"] = worst_frame_ms;
    state.counters["worst_later_frame_ms"] = worst_later_ms;
    state.counters["steps_a_frame"] = steps_per_frame_at_60;
    report(state, *k.world, k.timeline, allocs);
}
BENCHMARK(BM_TimelineRunBackwards)->Unit(benchmark::kMicrosecond)->Iterations(steps_per_second - 1);

}  // namespace
