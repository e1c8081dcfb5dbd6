#include <gtest/gtest.h>

#include <ostream>
#include <string>
#include <tuple>

#include "sim/demo_scenes.h"
#include "sim/scene.h"
#include "sim/sim_fixture.h"
#include "test_support.h"

namespace {

struct SceneShape {
    int particles, fixed, joints;
};

SceneShape shape_of(const World& world)
{
    SceneShape s{world.particle_count, 0, world.joint_count};
    for (int i = 0; i < world.particle_count; ++i) s.fixed += world.particles[i].moving == 0;
    return s;
}

bool inside_walls(const World& world)
{
    const Settings& s = world.settings;
    for (int i = 0; i < world.particle_count; ++i) {
        const Particle& p = world.particles[i];
        if (p.x < p.radius + 1.0f || p.x > static_cast<float>(s.field_w) - p.radius ||
            p.y < p.radius + 1.0f || p.y > static_cast<float>(s.field_h) - p.radius)
            return false;
    }
    return true;
}

struct FieldCase {
    const char* name;
    Settings settings;
};

void PrintTo(const FieldCase& c, std::ostream* os)
{
    *os << c.name;
}

Settings with(Settings s, int field_w, int field_h, int min_r, int max_r, int max_joint)
{
    s.field_w = field_w;
    s.field_h = field_h;
    s.min_radius = min_r;
    s.max_radius = max_r;
    s.max_joint = max_joint;
    return s;
}

const FieldCase fields[] = {
    {"default", default_settings()},
    {"large", scene_settings_for(max_particles)},
    {"wide_flat", with(default_settings(), 300, 25, 1, 2, 7)},
    {"big_particles", with(default_settings(), 80, 60, 3, 3, 9)},
    {"no_joints", with(default_settings(), 80, 60, 1, 2, 4)},
    {"huge_field", with(default_settings(), 2000, 1500, 1, 2, 7)},
};

class DemoScenes : public ::testing::TestWithParam<std::tuple<int, FieldCase>> {};

}  // namespace

// Every scene in every field: consistent tables, every centre inside the
// walls, and still so after the physics has run a while.
TEST_P(DemoScenes, FitTheField)
{
    const auto [number, field] = GetParam();
    auto world = make_world(field.settings);
    build_demo_scene(*world, number);
    ASSERT_EQ(check_world(*world), "");
    const SceneShape shape = shape_of(*world);
    EXPECT_GE(shape.particles, 10);
    EXPECT_LE(shape.particles, 4000) << "a large field gets a bounded scene";
    EXPECT_TRUE(inside_walls(*world));
    settle(*world, 300);
    EXPECT_EQ(check_world(*world), "");
    EXPECT_EQ(world->particle_count, shape.particles);
    EXPECT_EQ(world->joint_count, shape.joints);
}

INSTANTIATE_TEST_SUITE_P(
    Demo, DemoScenes,
    ::testing::Combine(::testing::Range(1, demo_scene_count + 1), ::testing::ValuesIn(fields)),
    [](const ::testing::TestParamInfo<DemoScenes::ParamType>& info) {
        return "scene" + std::to_string(std::get<0>(info.param)) + "_" +
               std::get<1>(info.param).name;
    });

// The scenes as they come out in the default field: what each is made of.
TEST(DemoScene, DefaultFieldShapes)
{
    struct Case {
        int number;
        SceneShape want;
    };
    // net: 11 x 7, six of the top row fixed, joints to the left and upper
    // neighbours (the left column's to the upper right one, the next nearest);
    // pile: loose; bridge: 16 links, 15 joints, 4 loose above; curtains: 11
    // chains of 7, each link jointed to the one above.
    const Case cases[] = {
        {1, {77, 6, 10 + 6 * 22}},
        {2, {50, 0, 0}},
        {3, {20, 2, 15}},
        {4, {77, 11, 66}},
    };
    for (const Case& c : cases) {
        auto world = make_world(default_settings());
        build_demo_scene(*world, c.number);
        const SceneShape got = shape_of(*world);
        EXPECT_EQ(got.particles, c.want.particles) << demo_scene_name(c.number);
        EXPECT_EQ(got.fixed, c.want.fixed) << demo_scene_name(c.number);
        EXPECT_EQ(got.joints, c.want.joints) << demo_scene_name(c.number);
    }
}

TEST(DemoScene, ReplacesWhatTheFieldHolds)
{
    auto fresh = make_world(default_settings(), 3);
    build_demo_scene(*fresh, 2);

    auto world = make_world(default_settings(), 3);
    build_floor_pile(*world, 400);
    world->random_state = fresh->random_state;
    // Same random source at the start: the same scene, whatever was there.
    auto reference = make_world(default_settings(), 3);
    reference->random_state = world->random_state;
    build_demo_scene(*reference, 2);
    build_demo_scene(*world, 2);
    EXPECT_EQ(state_difference(*world, *reference), "");
    EXPECT_EQ(check_world(*world), "");
}

TEST(DemoScene, OtherNumbersOnlyClear)
{
    auto world = make_world(default_settings());
    build_demo_scene(*world, 1);
    build_demo_scene(*world, 0);
    EXPECT_EQ(world->particle_count, 0);
    EXPECT_EQ(world->joint_count, 0);
    EXPECT_EQ(check_world(*world), "");
    EXPECT_STREQ(demo_scene_name(5), "");
}

TEST(ClearWorld, EmptiesTablesAndGridKeepsTheRandomSource)
{
    auto world = make_world(scene_settings_for(max_particles));
    build_floor_pile(*world, max_particles);
    const std::uint64_t rng = world->random_state;
    clear_world(*world);
    EXPECT_EQ(world->particle_count, 0);
    EXPECT_EQ(world->joint_count, 0);
    EXPECT_EQ(world->random_state, rng);
    for (const GridCell& cell : world->grid.cells) ASSERT_EQ(cell.count, 0);
    EXPECT_EQ(check_world(*world), "");
    // The field is usable again.
    add_particle(*world, 10.0f, 10.0f, 1);
    EXPECT_EQ(world->particle_count, 1);
    EXPECT_EQ(check_world(*world), "");
}
