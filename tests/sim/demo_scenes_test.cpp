#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <functional>
#include <map>
#include <ostream>
#include <string>
#include <tuple>
#include <vector>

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

// ---- The scenes by layout ----

namespace {

// The particles of a scene in rows: equal heights together, the highest row
// first, each row by x.
std::vector<std::vector<const Particle*>> rows_of(const World& world)
{
    std::map<float, std::vector<const Particle*>, std::greater<float>> by_y;
    for (int i = 0; i < world.particle_count; ++i)
        by_y[world.particles[i].y].push_back(&world.particles[i]);
    std::vector<std::vector<const Particle*>> rows;
    for (auto& [y, row] : by_y) {
        std::sort(row.begin(), row.end(),
                  [](const Particle* a, const Particle* b) { return a->x < b->x; });
        rows.push_back(row);
    }
    return rows;
}

}  // namespace

// The net's top row is fixed at every other place and at both ends, also
// where its count of places is even; the rows below move, each under the
// one above.
TEST(DemoScene, NetHangsFromItsTopRowFixedAtBothEnds)
{
    for (const int field_w : {80, 75}) {
        SCOPED_TRACE("field_w " + std::to_string(field_w));
        Settings s = default_settings();
        s.field_w = field_w;
        auto world = make_world(s);
        build_demo_scene(*world, 1);
        const auto rows = rows_of(*world);
        ASSERT_GE(rows.size(), 2u);
        const std::size_t cols = rows[0].size();
        EXPECT_EQ(cols % 2, field_w == 80 ? 1u : 0u) << "the case of an odd and an even count";
        for (std::size_t c = 0; c < cols; ++c)
            EXPECT_EQ(rows[0][c]->moving, c % 2 == 0 || c == cols - 1 ? 0 : 1) << "top place " << c;
        for (std::size_t r = 1; r < rows.size(); ++r) {
            ASSERT_EQ(rows[r].size(), cols) << "row " << r;
            for (std::size_t c = 0; c < cols; ++c) {
                EXPECT_EQ(rows[r][c]->moving, 1) << "row " << r << ", place " << c;
                EXPECT_EQ(rows[r][c]->x, rows[0][c]->x) << "row " << r << ", place " << c;
            }
        }
    }
}

// The pile's rows are staggered: every second row half a place along, the
// others in line with the first.
TEST(DemoScene, PileRowsAreStaggered)
{
    auto world = make_world(default_settings());
    build_demo_scene(*world, 2);
    const auto rows = rows_of(*world);
    ASSERT_GE(rows.size(), 3u);
    ASSERT_GE(rows[0].size(), 2u);
    const float step = rows[0][1]->x - rows[0][0]->x;
    for (std::size_t r = 0; r < rows.size(); ++r) {
        ASSERT_EQ(rows[r].size(), rows[0].size()) << "row " << r;
        const float shift = r % 2 != 0 ? 0.5f * step : 0.0f;
        for (std::size_t c = 0; c < rows[r].size(); ++c)
            EXPECT_FLOAT_EQ(rows[r][c]->x, rows[0][c]->x + shift) << "row " << r << ", place " << c;
    }
}

// In every field, the particles dropped on the bridge start beyond the
// reach of a joint from every link, so every joint is one of the chain's
// (where its links are close enough to be jointed); where the field is too
// flat for that, the bridge comes without them.
TEST(DemoScene, BridgeDropRowStartsOutOfJointReach)
{
    for (const FieldCase& field : fields) {
        SCOPED_TRACE(field.name);
        auto world = make_world(field.settings);
        build_demo_scene(*world, 3);
        ASSERT_GT(world->particle_count, 0);
        const float bridge_y = world->particles[0].y;
        const float reach = static_cast<float>(field.settings.max_joint);
        int links = 0;
        for (int i = 0; i < world->particle_count; ++i) {
            const Particle& p = world->particles[i];
            if (p.y == bridge_y) {
                ++links;
                continue;
            }
            for (int k = 0; k < world->particle_count; ++k) {
                const Particle& q = world->particles[k];
                if (q.y != bridge_y) continue;
                EXPECT_GT(std::hypot(p.x - q.x, p.y - q.y), reach)
                    << "particle " << i << " and link " << k;
            }
        }
        EXPECT_GE(links, 2);
        EXPECT_LE(world->joint_count, links - 1) << "the chain's joints alone";
        for (int j = 0; j < world->joint_count; ++j) {
            EXPECT_EQ(world->particles[world->joints[j].a].y, bridge_y) << "joint " << j;
            EXPECT_EQ(world->particles[world->joints[j].b].y, bridge_y) << "joint " << j;
        }
    }
    // The wide flat field has no room for the drop row; the default field has.
    auto flat = make_world(fields[2].settings);
    build_demo_scene(*flat, 3);
    auto plain = make_world(default_settings());
    build_demo_scene(*plain, 3);
    EXPECT_EQ(rows_of(*flat).size(), 1u);
    EXPECT_EQ(rows_of(*plain).size(), 2u);
}

// A side with no room to spare, exactly as long as the walls allow one
// centre, still holds one place: the net and the curtains in a field
// 2 x max_radius + 1 wide make one column, and in one as high a row.
TEST(DemoScene, SideOfNoSpanGivesOnePlace)
{
    Settings narrow = default_settings();
    narrow.field_w = 2 * narrow.max_radius + 1;
    Settings low = default_settings();
    low.field_h = 2 * low.max_radius + 1;
    const float middle = static_cast<float>(narrow.max_radius + 1);
    for (const int number : {1, 4}) {
        SCOPED_TRACE(demo_scene_name(number));
        auto world = make_world(narrow);
        build_demo_scene(*world, number);
        ASSERT_GE(world->particle_count, 2);
        for (int i = 0; i < world->particle_count; ++i)
            EXPECT_EQ(world->particles[i].x, middle) << i;
        EXPECT_EQ(world->particles[0].moving, 0) << "hung from a fixed particle";

        world = make_world(low);
        build_demo_scene(*world, number);
        ASSERT_GE(world->particle_count, 2);
        for (int i = 0; i < world->particle_count; ++i)
            EXPECT_EQ(world->particles[i].y, middle) << i;
    }
}
