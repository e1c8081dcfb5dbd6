// The full world the history and kept-past benchmarks work on, and the
// counters they all report.
#pragma once

#include <benchmark/benchmark.h>

#include <cstdint>
#include <memory>

#include "sim/scene.h"

// The 10 000-particle pile with a full joint table, built once and settled
// `settle_steps` steps, so the grid's entry order is the one steps leave,
// not the painting order.
template <int settle_steps>
const World& full_pile()
{
    static std::unique_ptr<World> world = [] {
        auto w = std::make_unique<World>();
        world_init(*w, scene_settings_for(max_particles), 1);
        build_floor_pile(*w, max_particles);
        settle(*w, settle_steps);
        return w;
    }();
    return *world;
}

// The world's counts and the allocations per iteration; an error when the
// world is inconsistent afterwards.
inline void report_world(benchmark::State& state, const World& world, std::uint64_t allocs)
{
    using benchmark::Counter;
    state.counters["particles"] = world.particle_count;
    state.counters["joints"] = world.joint_count;
    state.counters["allocs"] = Counter(static_cast<double>(allocs), Counter::kAvgIterations);
    if (!check_world(world).empty()) state.SkipWithError("the world is inconsistent afterwards");
}
