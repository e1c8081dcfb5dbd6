// The undo history at a full world: what taking a snapshot at the start of a
// stroke costs the frame, what an undo costs, and the memory the ring holds.
#include <benchmark/benchmark.h>

#include <cstdint>
#include <memory>

#include "alloc_count.h"
#include "full_pile.h"
#include "sim/history.h"
#include "sim/scene.h"

namespace {

// Settled a little: the history's costs do not depend on how far.
const World& full_world()
{
    return full_pile<300>();
}

void report(benchmark::State& state, const World& world, const History& history,
            std::uint64_t allocs)
{
    report_world(state, world, allocs);
    state.counters["ring_MB"] = static_cast<double>(history_bytes(history)) / 1e6;
    state.counters["steps"] = static_cast<double>(history.ring.size() - 1);
}

// history_record, through every slot of the ring in turn as strokes would.
void BM_HistoryRecord(benchmark::State& state)
{
    auto world = std::make_unique<World>(full_world());
    History history;
    history_init(history);
    std::uint64_t allocs = 0;
    for (auto _ : state) {
        const std::uint64_t before = allocation_count();
        history_record(history, *world);
        allocs += allocation_count() - before;
    }
    report(state, *world, history, allocs);
}
BENCHMARK(BM_HistoryRecord)->Unit(benchmark::kMicrosecond);

// One undo and one redo, each a snapshot of the world left and a restore.
void BM_HistoryUndoRedo(benchmark::State& state)
{
    auto world = std::make_unique<World>(full_world());
    History history;
    history_init(history);
    history_record(history, *world);
    physics_step(*world);
    std::uint64_t allocs = 0;
    for (auto _ : state) {
        const std::uint64_t before = allocation_count();
        history_undo(history, *world);
        history_redo(history, *world);
        allocs += allocation_count() - before;
    }
    report(state, *world, history, allocs);
}
BENCHMARK(BM_HistoryUndoRedo)->Unit(benchmark::kMicrosecond);

// The same at an empty world: the fixed part of every call.
void BM_HistoryRecordEmpty(benchmark::State& state)
{
    auto world = std::make_unique<World>();
    world_init(*world, scene_settings_for(max_particles), 1);
    History history;
    history_init(history);
    std::uint64_t allocs = 0;
    for (auto _ : state) {
        const std::uint64_t before = allocation_count();
        history_record(history, *world);
        allocs += allocation_count() - before;
    }
    report(state, *world, history, allocs);
}
BENCHMARK(BM_HistoryRecordEmpty)->Unit(benchmark::kMicrosecond);

}  // namespace
