// The results of the physics step, pinned: a hash of the whole world state
// after fixed runs, compared with values committed here. The fast paths are
// checked against the plain one elsewhere; this notices a change that moves
// every path alike. A changed value is a change of results, not a test to
// update.
#include <gtest/gtest.h>

#include <cstdint>
#include <cstdio>
#include <cstring>
#include <memory>
#include <ostream>
#include <string>

#include "sim/collision_waves.h"
#include "sim/demo_scenes.h"
#include "sim/scene.h"
#include "sim/sim_fixture.h"
#include "sim/threaded_step.h"

namespace {

// FNV-1a, 64 bits, fed field by field so that padding never counts.
class StateHash {
public:
    template <typename T>
    void add(const T& value)
    {
        unsigned char bytes[sizeof value];
        std::memcpy(bytes, &value, sizeof value);
        for (const unsigned char b : bytes) hash_ = (hash_ ^ b) * 1099511628211ULL;
    }
    std::uint64_t value() const { return hash_; }

private:
    std::uint64_t hash_ = 14695981039346656037ULL;
};

void add_settings(StateHash& h, const Settings& s)
{
    for (const int v : {s.window_w, s.window_h, s.max_fps, s.field_w, s.field_h, s.min_radius,
                        s.max_radius, s.max_joint, s.steps_per_frame, s.frame_limit, s.threads,
                        s.keep_aspect, s.hold, s.throw_on_release, s.joints})
        h.add(v);
    for (const float v : {s.gravity, s.collide_k, s.joint_k, s.damping}) h.add(v);
}

// Every field of the state: settings, the records in use, the random source,
// and the grid's geometry, cells (their entries in order) and filled bits.
std::uint64_t state_hash(const World& world)
{
    StateHash h;
    add_settings(h, world.settings);
    h.add(world.particle_count);
    for (int i = 0; i < world.particle_count; ++i) {
        const Particle& p = world.particles[i];
        for (const float v : {p.radius, p.mass, p.x, p.y, p.prev_x, p.prev_y}) h.add(v);
        for (const int v : {p.moving, p.cell_col, p.cell_row}) h.add(v);
    }
    h.add(world.joint_count);
    for (int j = 0; j < world.joint_count; ++j) {
        const Joint& joint = world.joints[j];
        h.add(joint.a);
        h.add(joint.b);
        h.add(joint.rest_sq);
    }
    h.add(world.random_state);
    const SpatialGrid& grid = world.grid;
    h.add(grid.cell_size);
    h.add(grid.inv_cell_size);
    h.add(grid.grid_cols);
    h.add(grid.grid_rows);
    h.add(grid.cells.size());
    for (const GridCell& cell : grid.cells) {
        h.add(cell.count);
        for (int k = 0; k < cell.count; ++k) h.add(cell.entries[k]);
    }
    for (const std::uint64_t word : grid.filled) h.add(word);
    h.add(grid.filled_cells);
    return h.value();
}

std::string hex(std::uint64_t v)
{
    char text[24];
    std::snprintf(text, sizeof text, "0x%016llx", static_cast<unsigned long long>(v));
    return text;
}

// The ways through the step, all with the same results.
enum class Path { walk, waves_4, waves_8, threads_1, threads_2, threads_8 };

const char* path_name(Path path)
{
    switch (path) {
        case Path::walk: return "walk";
        case Path::waves_4: return "waves_4";
        case Path::waves_8: return "waves_8";
        case Path::threads_1: return "threads_1";
        case Path::threads_2: return "threads_2";
        case Path::threads_8: return "threads_8";
    }
    return "";
}

int thread_count(Path path)
{
    return path == Path::threads_8 ? 8 : path == Path::threads_2 ? 2 : 1;
}

// Runs `steps` steps on the path. The walk is the plain form of every pass:
// joints in table order, the grid walked, particles moved one by one.
void run(World& world, Path path, int steps)
{
    if (path == Path::walk || path == Path::waves_4 || path == Path::waves_8) {
        world.vector_width = path == Path::waves_8 ? 8 : 4;
        for (int k = 0; k < steps; ++k) {
            if (path == Path::walk) {
                relax_joints_in_table_order(world);
                resolve_collisions_by_walk(world);
            } else {
                relax_joints(world);
                ASSERT_TRUE(resolve_collisions_in_waves(world, false));
            }
            integrate_and_regrid(world);
        }
        return;
    }
    ThreadedStep threaded;
    threaded_step_start(threaded, thread_count(path));
    for (int k = 0; k < steps; ++k) physics_step(world, threaded, thread_count(path));
}

struct Scene {
    const char* name;
    std::unique_ptr<World> (*build)();
    std::uint64_t start_hash;  // the built scene, before the run
    int steps;
    std::uint64_t end_hash;    // after the run, on every path
};

// The settled pile: a full table of particles on the floor, jointed to their
// neighbours, settled by the program's step as long as the benchmarks settle it.
std::unique_ptr<World> settled_pile()
{
    auto world = make_world(scene_settings_for(max_particles));
    build_floor_pile(*world, max_particles);
    settle(*world, 2000);
    return world;
}

// The demo net: joints pulling against collisions, fixed particles among them.
std::unique_ptr<World> net()
{
    auto world = make_world(default_settings());
    build_demo_scene(*world, 1);
    return world;
}

// Short runs: the sanitizer build takes every step at many times the cost.
const Scene scenes[] = {
    {"settled_pile", settled_pile, 0x7b95ac924b463b54ULL, 60, 0x5b0d7e47af645ef6ULL},
    {"net", net, 0x45afc5b5d14601baULL, 1000, 0x8bc59c36b5cf4709ULL},
};

void PrintTo(const Scene& scene, std::ostream* os)
{
    *os << scene.name;
}

// The scene's hash after the run on the path, from a copy of the built scene.
std::string hash_after_run(const World& built, Path path, int steps)
{
    auto world = snapshot(built);
    run(*world, path, steps);
    EXPECT_EQ(check_world(*world), "") << path_name(path);
    return hex(state_hash(*world));
}

// Scenes are built once per test, as the pile takes most of the time.
class Determinism : public ::testing::TestWithParam<Scene> {};

TEST_P(Determinism, StateHashAsCommittedOnEveryPath)
{
    const Scene& scene = GetParam();
    const auto built = scene.build();
    ASSERT_EQ(hex(state_hash(*built)), hex(scene.start_hash)) << "the built scene";
    for (const Path path : {Path::walk, Path::waves_4, Path::threads_1, Path::threads_2,
                            Path::threads_8})
        EXPECT_EQ(hash_after_run(*built, path, scene.steps), hex(scene.end_hash))
            << path_name(path) << ", after " << scene.steps << " steps";
}

TEST_P(Determinism, StateHashAsCommittedEightWide)
{
    if (widest_vector_width() != 8) GTEST_SKIP() << "the processor has no AVX2";
    const Scene& scene = GetParam();
    const auto built = scene.build();
    ASSERT_EQ(hex(state_hash(*built)), hex(scene.start_hash)) << "the built scene";
    EXPECT_EQ(hash_after_run(*built, Path::waves_8, scene.steps), hex(scene.end_hash))
        << "after " << scene.steps << " steps";
}

INSTANTIATE_TEST_SUITE_P(Scenes, Determinism, ::testing::ValuesIn(scenes),
                         [](const ::testing::TestParamInfo<Scene>& info) {
                             return std::string(info.param.name);
                         });

}  // namespace
