#include <gtest/gtest.h>

#include <ostream>
#include <string>
#include <tuple>

#include "sim/scene.h"
#include "test_support.h"

namespace {

enum class Builder { chains, pile };

void PrintTo(Builder b, std::ostream* os)
{
    *os << (b == Builder::chains ? "chains" : "pile");
}

void build(Builder b, World& world, int n)
{
    if (b == Builder::chains)
        build_hanging_chains(world, n);
    else
        build_floor_pile(world, n);
}

int fixed_count(const World& world)
{
    int fixed = 0;
    for (int i = 0; i < world.particle_count; ++i) fixed += world.particles[i].moving == 0;
    return fixed;
}

class SceneCounts : public ::testing::TestWithParam<std::tuple<Builder, int>> {};

}  // namespace

TEST(SceneSettings, GrowOnlyTheFieldFromTheDefaults)
{
    const Settings d = default_settings();
    const Settings small = scene_settings_for(10);
    EXPECT_EQ(small.field_w, d.field_w);
    EXPECT_EQ(small.field_h, d.field_h);

    const Settings big = scene_settings_for(max_particles);
    EXPECT_GT(big.field_h, d.field_h);
    EXPECT_NEAR(big.field_w * 3.0, big.field_h * 4.0, 4.0);
    EXPECT_EQ(big.max_radius, d.max_radius);
    EXPECT_EQ(big.min_radius, d.min_radius);
    EXPECT_EQ(big.max_joint, d.max_joint);
    EXPECT_EQ(big.max_fps, d.max_fps);
    EXPECT_FLOAT_EQ(big.gravity, d.gravity);
    EXPECT_FLOAT_EQ(big.collide_k, d.collide_k);
    EXPECT_FLOAT_EQ(big.joint_k, d.joint_k);
    EXPECT_FLOAT_EQ(big.damping, d.damping);
}

// Every count the benchmarks use, up to a full particle table, is reached in
// its own field, and the tables and grid stay consistent through settling.
TEST_P(SceneCounts, ReachTheRequestedCount)
{
    const auto [builder, n] = GetParam();
    auto world = make_world(scene_settings_for(n));
    build(builder, *world, n);
    ASSERT_EQ(world->particle_count, n);
    ASSERT_EQ(check_world(*world), "");

    const int anchors = fixed_count(*world);
    if (builder == Builder::chains) {
        // One anchor per chain of ten links, one joint per link.
        EXPECT_EQ(anchors, (n + 10) / 11);
        EXPECT_EQ(world->joint_count, n - anchors);
    } else {
        // Two joints per particle but along the floor row and the left wall,
        // until the joint table is full.
        EXPECT_EQ(anchors, 0);
        if (2 * n > max_joints) {
            EXPECT_EQ(world->joint_count, max_joints);
        } else {
            // Each particle, laid at rest where it stays until the settling,
            // is joined to its two nearest earlier neighbours within
            // max_joint, or to as many as there are.
            const float reach_sq = static_cast<float>(world->settings.max_joint) *
                                   static_cast<float>(world->settings.max_joint);
            int expected = 0;
            for (int k = 0; k < n; ++k) {
                int near = 0;
                for (int i = 0; i < k; ++i) {
                    const float dx = world->particles[k].x - world->particles[i].x;
                    const float dy = world->particles[k].y - world->particles[i].y;
                    near += dx * dx + dy * dy < reach_sq;
                }
                expected += near < 2 ? near : 2;
            }
            EXPECT_EQ(world->joint_count, expected);
            EXPECT_LT(world->joint_count, 2 * n);
        }
    }

    const int joints = world->joint_count;
    settle(*world, 20);
    EXPECT_EQ(world->particle_count, n);
    EXPECT_EQ(world->joint_count, joints);
    EXPECT_EQ(check_world(*world), "");
}

INSTANTIATE_TEST_SUITE_P(
    BenchmarkSizes, SceneCounts,
    ::testing::Combine(::testing::Values(Builder::chains, Builder::pile),
                       ::testing::Values(1, 1000, 3000, max_particles)),
    [](const ::testing::TestParamInfo<SceneCounts::ParamType>& info) {
        const char* name = std::get<0>(info.param) == Builder::chains ? "chains" : "pile";
        return std::string(name) + "_" + std::to_string(std::get<1>(info.param));
    });

TEST(Scene, BuildersAddToWhatIsThere)
{
    auto world = make_world(scene_settings_for(2000));
    build_hanging_chains(*world, 1000);
    build_floor_pile(*world, 1000);
    EXPECT_EQ(world->particle_count, 2000);
    EXPECT_EQ(check_world(*world), "");
}

TEST(Scene, StopsWhenTheFieldIsFull)
{
    auto world = make_world(default_settings());
    build_floor_pile(*world, max_particles);
    const int room = world->particle_count;
    EXPECT_GT(room, 200);
    EXPECT_LT(room, max_particles);
    build_floor_pile(*world, 10);
    EXPECT_EQ(world->particle_count, room);
    EXPECT_EQ(check_world(*world), "");
}
