// The simulation at up to a full world: the physics step and each of its
// passes, the editing operations, and saving and loading scene files, with
// the allocations each one makes.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <cstdint>
#include <map>
#include <memory>
#include <utility>
#include <vector>

#include <unistd.h>

#include <cstdio>
#include <string>

#include "alloc_count.h"
#include "sim/scene.h"
#include "sim/scene_file.h"
#include "sim/threaded_step.h"

namespace {

using Clock = std::chrono::steady_clock;

// Steps before timing: the 10 000-particle pile stops sinking after about 1 500.
constexpr int settle_steps = 2000;
// The editing operations act on a full particle table.
constexpr int editing_n = max_particles;

enum Scene { pile, chains };

// One settled world per scene and size, built on first use and copied by every
// benchmark that wants it, so a run settles each scene once.
const World& settled(Scene scene, int n)
{
    static std::map<std::pair<int, int>, std::unique_ptr<World>> cache;
    std::unique_ptr<World>& slot = cache[{scene, n}];
    if (!slot) {
        slot = std::make_unique<World>();
        world_init(*slot, scene_settings_for(n), 1);
        if (scene == pile)
            build_floor_pile(*slot, n);
        else
            build_hanging_chains(*slot, n);
        settle(*slot, settle_steps);
    }
    return *slot;
}

std::unique_ptr<World> copy_of(const World& world)
{
    return std::make_unique<World>(world);
}

double seconds_since(Clock::time_point t0)
{
    return std::chrono::duration<double>(Clock::now() - t0).count();
}

// Times one call of op (manual time) and adds the allocations it made.
template <class Op>
void time_call(benchmark::State& state, std::uint64_t& allocs, Op op)
{
    const std::uint64_t before = allocation_count();
    const Clock::time_point t0 = Clock::now();
    op();
    const double seconds = seconds_since(t0);
    allocs += allocation_count() - before;
    state.SetIterationTime(seconds);
}

// The counters every benchmark reports; per_particle is the time per
// iteration divided by n, shown in seconds.
void report(benchmark::State& state, const World& world, std::uint64_t allocs, int n)
{
    using benchmark::Counter;
    state.counters["particles"] = world.particle_count;
    state.counters["joints"] = world.joint_count;
    state.counters["allocs"] = Counter(static_cast<double>(allocs), Counter::kAvgIterations);
    state.counters["per_particle"] =
        Counter(n, Counter::kIsIterationInvariantRate | Counter::kInvert);
    if (!check_world(world).empty()) state.SkipWithError("the world is inconsistent afterwards");
}

// ---- Physics ----

void BM_PhysicsStep(benchmark::State& state, Scene scene)
{
    const int n = static_cast<int>(state.range(0));
    auto world = copy_of(settled(scene, n));
    std::uint64_t allocs = 0;
    for (auto _ : state) {
        const std::uint64_t before = allocation_count();
        physics_step(*world);
        allocs += allocation_count() - before;
    }
    report(state, *world, allocs, n);
}
BENCHMARK_CAPTURE(BM_PhysicsStep, pile, pile)
    ->Arg(1000)->Arg(3000)->Arg(10000)->Unit(benchmark::kMicrosecond);
BENCHMARK_CAPTURE(BM_PhysicsStep, chains, chains)
    ->Arg(1000)->Arg(3000)->Arg(10000)->Unit(benchmark::kMicrosecond);

// The step on the worker threads against one thread, in wall-clock time (the
// caller's CPU time would leave out the workers' share). Arguments: particles,
// and the threads setting (0: automatic, as the program runs by default).
void BM_PhysicsStepThreads(benchmark::State& state)
{
    const int n = static_cast<int>(state.range(0));
    const int configured = static_cast<int>(state.range(1));
    auto world = copy_of(settled(pile, n));
    ThreadedStep pool;
    threaded_step_start(pool, step_threads_for_setting(configured, usable_cpus()));
    std::uint64_t allocs = 0;
    for (auto _ : state) {
        const std::uint64_t before = allocation_count();
        physics_step(*world, pool);
        allocs += allocation_count() - before;
    }
    report(state, *world, allocs, n);
    state.counters["threads"] = pool.pool.threads;
    state.counters["cpus"] = usable_cpus();
}

double smallest(const std::vector<double>& v)
{
    return *std::min_element(v.begin(), v.end());
}

// The step on exactly that many threads, whichever way is faster: the
// threaded step's own cost, which the setting's choice above weighs.
void BM_PhysicsStepOnThreads(benchmark::State& state)
{
    const int n = static_cast<int>(state.range(0));
    const int threads = static_cast<int>(state.range(1));
    auto world = copy_of(settled(pile, n));
    ThreadedStep pool;
    threaded_step_start(pool, threads);
    std::uint64_t allocs = 0;
    for (auto _ : state) {
        const std::uint64_t before = allocation_count();
        physics_step(*world, pool, threads);
        allocs += allocation_count() - before;
    }
    report(state, *world, allocs, n);
}
BENCHMARK(BM_PhysicsStepOnThreads)
    ->ArgNames({"n", "threads"})
    ->ArgsProduct({{10000}, {2, 4, 8}})
    ->UseRealTime()
    ->Repetitions(9)
    ->ComputeStatistics("min", smallest)
    ->ReportAggregatesOnly(true)
    ->Unit(benchmark::kMicrosecond);

BENCHMARK(BM_PhysicsStepThreads)
    ->ArgNames({"n", "threads"})
    ->ArgsProduct({{3000, 10000}, {1, 2, 4, 8, 0}})
    ->UseRealTime()
    ->Repetitions(9)
    ->ComputeStatistics("min", smallest)
    ->ReportAggregatesOnly(true)
    ->Unit(benchmark::kMicrosecond);

// A step of an empty world whose grid is the largest the settings allow
// (1023 x 1023 cells, about 2^20): the walk over empty cells alone.
void BM_PhysicsStep_EmptyGrid(benchmark::State& state)
{
    Settings s = scene_settings_for(0);
    s.field_w = 4088;
    s.field_h = 4088;
    auto world = std::make_unique<World>();
    world_init(*world, s, 1);
    std::uint64_t allocs = 0;
    for (auto _ : state) {
        const std::uint64_t before = allocation_count();
        physics_step(*world);
        allocs += allocation_count() - before;
    }
    report(state, *world, allocs, 1);
    state.counters["cells"] = static_cast<double>(world->grid.cells.size());
}
BENCHMARK(BM_PhysicsStep_EmptyGrid)
    ->Repetitions(9)
    ->ComputeStatistics("min", smallest)
    ->ReportAggregatesOnly(true)
    ->Unit(benchmark::kMicrosecond);

// How far the collision pass of a settled pile can be shared at all while
// every particle sees its pushes in the walk's order: its work and its span,
// counted in candidate pairs (each home cell's pairs taken one after
// another, as every path here takes them), not timed. A home cell (c, r)
// must follow the cells it shares particles with that the walk visits
// first: (c, r - 1), (c, r - 2) and (c - 1, r - 2 ... r + 1). The span is
// the longest chain of such cells with pairs; work / span is how many cells
// can be in progress at once on average. `lanes` is what the one-thread
// pass's schedule costs in the same unit: wave by wave, each cell in the
// shortest of eight lanes, the longest lane of each wave.
void BM_CollisionSpan(benchmark::State& state)
{
    const int n = static_cast<int>(state.range(0));
    const World& world = settled(pile, n);
    const int cols = world.grid.grid_cols;
    const int rows = world.grid.grid_rows;
    const auto count = [&](int col, int row) {
        return col < 1 || col > cols || row < 1 || row > rows ? 0 : grid_cell(world, col, row).count;
    };
    const auto pairs = [&](int col, int row) {
        const long long k = count(col, row);
        return k * (k - 1 + count(col, row + 1) + count(col - 1, row - 1) + count(col - 1, row) +
                    count(col - 1, row + 1));
    };
    double work = 0, span = 0, lanes = 0, cells = 0;
    for (auto _ : state) {
        work = span = lanes = cells = 0;
        // finish[col][row + 1]: the longest chain ending at (col, row).
        std::vector<std::vector<double>> finish(cols + 1, std::vector<double>(rows + 3, 0.0));
        std::vector<std::vector<long long>> waves(rows + 2 * cols + 1);
        for (int col = 1; col <= cols; ++col) {
            for (int row = 1; row <= rows; ++row) {
                const long long p = pairs(col, row);
                if (p == 0) continue;
                double before = std::max(finish[col][row], finish[col][row - 1]);
                for (int r = std::max(1, row - 2); r <= std::min(rows, row + 1); ++r)
                    before = std::max(before, finish[col - 1][r + 1]);
                finish[col][row + 1] = before + static_cast<double>(p);
                span = std::max(span, finish[col][row + 1]);
                work += static_cast<double>(p);
                cells += 1;
                waves[row + 2 * col].push_back(p);
            }
        }
        for (const auto& wave : waves) {
            long long lane[8] = {};
            for (const long long p : wave) *std::min_element(lane, lane + 8) += p;
            lanes += static_cast<double>(*std::max_element(lane, lane + 8));
        }
        benchmark::DoNotOptimize(span);
    }
    state.counters["cells"] = cells;
    state.counters["work"] = work;
    state.counters["span"] = span;
    state.counters["work_over_span"] = work / span;
    state.counters["lanes"] = lanes;
    state.counters["lanes_over_span"] = lanes / span;
}
BENCHMARK(BM_CollisionSpan)->Arg(3000)->Arg(10000)->Iterations(1)->Unit(benchmark::kMillisecond);

using Pass = void (*)(World&);
constexpr Pass passes[] = {relax_joints, resolve_collisions, integrate_and_regrid,
                           resolve_collisions_by_walk};

// One pass timed alone inside whole steps, so it always sees the world the
// step before left behind.
void BM_Pass(benchmark::State& state, int timed)
{
    const int n = static_cast<int>(state.range(0));
    auto world = copy_of(settled(pile, n));
    std::uint64_t allocs = 0;
    for (auto _ : state) {
        for (int p = 0; p < 3; ++p) {
            // The walk in place of the collision pass it stands for.
            const int pass = p == 1 && timed == 3 ? 3 : p;
            if (pass == timed)
                time_call(state, allocs, [&] { passes[pass](*world); });
            else
                passes[pass](*world);
        }
    }
    report(state, *world, allocs, n);
}
// Every timed pass costs a whole step; the short passes need less timed
// time to settle their figure.
BENCHMARK_CAPTURE(BM_Pass, relax_joints, 0)
    ->Arg(1000)->Arg(3000)->Arg(10000)->UseManualTime()->MinTime(0.05)
    ->Unit(benchmark::kMicrosecond);
BENCHMARK_CAPTURE(BM_Pass, resolve_collisions, 1)
    ->Arg(1000)->Arg(3000)->Arg(10000)->UseManualTime()->Unit(benchmark::kMicrosecond);
// The collision pass as one walk over the grid, which resolve_collisions
// takes where the waves do not pay: the figure the waves are judged by.
BENCHMARK_CAPTURE(BM_Pass, resolve_collisions_by_walk, 3)
    ->Arg(1000)->Arg(3000)->Arg(10000)->UseManualTime()->Unit(benchmark::kMicrosecond);
BENCHMARK_CAPTURE(BM_Pass, integrate_and_regrid, 2)
    ->Arg(1000)->Arg(3000)->Arg(10000)->UseManualTime()->MinTime(0.05)
    ->Unit(benchmark::kMicrosecond);

// ---- Editing, on the settled full pile ----

// A point above the settled pile, far from every centre.
void far_point(const World& world, float& x, float& y)
{
    x = 0.5f * static_cast<float>(world.settings.field_w);
    y = static_cast<float>(world.settings.field_h - world.settings.max_radius - 1);
}

// The full pile less one particle, so that adding is not refused for a full table.
std::unique_ptr<World> pile_with_room()
{
    auto world = copy_of(settled(pile, editing_n));
    const Particle& last = world->particles[world->particle_count - 1];
    delete_particle_at(*world, last.x, last.y);
    return world;
}

// Success: the scan runs over every particle, then the particle is added;
// deleting it again (untimed) restores the count.
void BM_AddParticle_FarPoint(benchmark::State& state)
{
    auto world = pile_with_room();
    const int n = world->particle_count;
    float x, y;
    far_point(*world, x, y);
    std::uint64_t allocs = 0;
    for (auto _ : state) {
        time_call(state, allocs, [&] { add_particle(*world, x, y, 1); });
        if (world->particle_count != n + 1) {
            state.SkipWithError("the far point did not take a particle");
            break;
        }
        const Particle& added = world->particles[n];
        delete_particle_at(*world, added.x, added.y);
    }
    report(state, *world, allocs, n);
}
BENCHMARK(BM_AddParticle_FarPoint)->UseManualTime()->MinTime(0.2)->Unit(benchmark::kMicrosecond);

// Early stop: at the last particle's centre the scan stops at the first
// particle closer than the spacing, which in the pile is the last row's
// neighbour below, near the end of the table.
void BM_AddParticle_EarlyStop(benchmark::State& state)
{
    auto world = pile_with_room();
    const int n = world->particle_count;
    const Particle last = world->particles[n - 1];
    const float spacing = 2.0f * static_cast<float>(world->settings.max_radius);
    int stop = 0;
    for (; stop < n; ++stop) {
        const float dx = last.x - world->particles[stop].x;
        const float dy = last.y - world->particles[stop].y;
        if (dx * dx + dy * dy < spacing * spacing) break;
    }
    std::uint64_t allocs = 0;
    for (auto _ : state) {
        time_call(state, allocs, [&] { add_particle(*world, last.x, last.y, 1); });
        if (world->particle_count != n) {
            state.SkipWithError("a particle was added beside another");
            break;
        }
    }
    report(state, *world, allocs, n);
    state.counters["stopped_at"] = stop;
}
BENCHMARK(BM_AddParticle_EarlyStop)->UseManualTime()->Unit(benchmark::kMicrosecond);

void BM_HitTest(benchmark::State& state, bool far)
{
    auto world = copy_of(settled(pile, editing_n));
    const Particle& last = world->particles[world->particle_count - 1];
    float x = last.x, y = last.y;
    if (far) far_point(*world, x, y);
    std::uint64_t allocs = 0;
    int found = 0;
    for (auto _ : state) {
        const std::uint64_t before = allocation_count();
        found = hit_test(*world, x, y);
        benchmark::DoNotOptimize(found);
        allocs += allocation_count() - before;
    }
    report(state, *world, allocs, world->particle_count);
    state.counters["found"] = found;
}
BENCHMARK_CAPTURE(BM_HitTest, miss, true)->Unit(benchmark::kMicrosecond);
BENCHMARK_CAPTURE(BM_HitTest, last_particle, false)->Unit(benchmark::kMicrosecond);

// Puts back what deleting changed: the tables, and every cell that held a
// particle (the renumbering refiles each one). Cheaper than copying the world.
void restore(World& world, const World& from, const std::vector<int>& used_cells)
{
    std::copy_n(from.particles.begin(), from.particle_count, world.particles.begin());
    std::copy_n(from.joints.begin(), from.joint_count, world.joints.begin());
    world.particle_count = from.particle_count;
    world.joint_count = from.joint_count;
    for (const int c : used_cells) world.grid.cells[c] = from.grid.cells[c];
    world.grid.filled = from.grid.filled;
    world.grid.filled_cells = from.grid.filled_cells;
}

// Deleting particle 0 moves every other particle down by one and refiles it.
void BM_DeleteLowest(benchmark::State& state)
{
    const World& full = settled(pile, editing_n);
    auto world = copy_of(full);
    std::vector<int> used_cells;
    for (std::size_t c = 0; c < full.grid.cells.size(); ++c)
        if (full.grid.cells[c].count > 0) used_cells.push_back(static_cast<int>(c));
    const Particle first = full.particles[0];
    std::uint64_t allocs = 0;
    for (auto _ : state) {
        time_call(state, allocs, [&] { delete_particle_at(*world, first.x, first.y); });
        if (world->particle_count != full.particle_count - 1) {
            state.SkipWithError("particle 0 was not deleted");
            break;
        }
        restore(*world, full, used_cells);
    }
    report(state, *world, allocs, world->particle_count);
}
BENCHMARK(BM_DeleteLowest)->UseManualTime()->Unit(benchmark::kMicrosecond);

// The other operations under the pointer, at the last particle's centre: the
// hit test scans nearly the whole table first.
using Edit = void (*)(World&, float, float);

void BM_EditAtLast(benchmark::State& state, Edit edit)
{
    auto world = copy_of(settled(pile, editing_n));
    const Particle last = world->particles[world->particle_count - 1];
    std::uint64_t allocs = 0;
    for (auto _ : state) {
        const std::uint64_t before = allocation_count();
        edit(*world, last.x, last.y);
        allocs += allocation_count() - before;
    }
    report(state, *world, allocs, world->particle_count);
}
BENCHMARK_CAPTURE(BM_EditAtLast, toggle_moving_at, toggle_moving_at)
    ->Unit(benchmark::kMicrosecond);
BENCHMARK_CAPTURE(BM_EditAtLast, drag_particle_to, drag_particle_to)
    ->Unit(benchmark::kMicrosecond);
BENCHMARK_CAPTURE(BM_EditAtLast, unjoin_particle_at, unjoin_particle_at)
    ->Unit(benchmark::kMicrosecond);

// ---- Scene files ----

// A scene file of this process's own in the temporary folder.
std::string bench_scene_path()
{
    return "/tmp/brennic_bench_" + std::to_string(::getpid()) + ".scene";
}

void report_scene(benchmark::State& state, const World& world, std::uint64_t allocs,
                  std::size_t bytes)
{
    report(state, world, allocs, world.particle_count);
    state.counters["bytes"] = static_cast<double>(bytes);
}

// The text of the settled pile, formatted in memory.
void BM_SceneText(benchmark::State& state)
{
    const World& world = settled(pile, static_cast<int>(state.range(0)));
    std::string text;
    std::string error;
    std::uint64_t allocs = 0;
    for (auto _ : state) {
        const std::uint64_t before = allocation_count();
        if (!scene_text(world, text, error)) state.SkipWithError(error.c_str());
        allocs += allocation_count() - before;
    }
    report_scene(state, world, allocs, text.size());
}
BENCHMARK(BM_SceneText)->Arg(1000)->Arg(10000)->Unit(benchmark::kMillisecond);

// save_scene: the text, a temporary file, fsync, rename and the directory's fsync.
void BM_SaveScene(benchmark::State& state)
{
    const World& world = settled(pile, static_cast<int>(state.range(0)));
    const std::string path = bench_scene_path();
    std::string error;
    std::uint64_t allocs = 0;
    for (auto _ : state) {
        const std::uint64_t before = allocation_count();
        if (!save_scene(world, path, error)) state.SkipWithError(error.c_str());
        allocs += allocation_count() - before;
    }
    std::string text;
    scene_text(world, text, error);
    report_scene(state, world, allocs, text.size());
    std::remove(path.c_str());
}
BENCHMARK(BM_SaveScene)->Arg(1000)->Arg(10000)->Unit(benchmark::kMillisecond);

// Reading and checking the text, then replacing the world with it.
void BM_SceneFromText(benchmark::State& state)
{
    const World& source = settled(pile, static_cast<int>(state.range(0)));
    std::string text;
    std::string error;
    scene_text(source, text, error);
    auto world = copy_of(source);
    std::uint64_t allocs = 0;
    for (auto _ : state) {
        const std::uint64_t before = allocation_count();
        if (!scene_from_text(*world, text.data(), text.size(), error))
            state.SkipWithError(error.c_str());
        allocs += allocation_count() - before;
    }
    report_scene(state, *world, allocs, text.size());
}
BENCHMARK(BM_SceneFromText)->Arg(1000)->Arg(10000)->Unit(benchmark::kMillisecond);

// load_scene: opening and reading the file as well.
void BM_LoadScene(benchmark::State& state)
{
    const World& source = settled(pile, static_cast<int>(state.range(0)));
    const std::string path = bench_scene_path();
    std::string error;
    if (!save_scene(source, path, error)) state.SkipWithError(error.c_str());
    auto world = copy_of(source);
    std::uint64_t allocs = 0;
    for (auto _ : state) {
        const std::uint64_t before = allocation_count();
        if (!load_scene(*world, path, error)) state.SkipWithError(error.c_str());
        allocs += allocation_count() - before;
    }
    std::string text;
    scene_text(source, text, error);
    report_scene(state, *world, allocs, text.size());
    std::remove(path.c_str());
}
BENCHMARK(BM_LoadScene)->Arg(1000)->Arg(10000)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
