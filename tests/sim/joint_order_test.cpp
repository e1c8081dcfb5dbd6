#include <gtest/gtest.h>

#include <cstring>
#include <functional>
#include <limits>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "sim/joint_order.h"
#include "sim/scene.h"
#include "sim/sim_fixture.h"

namespace {

bool same_particles(const World& a, const World& b)
{
    return a.particle_count == b.particle_count &&
           std::memcmp(a.particles.data(), b.particles.data(),
                       sizeof(Particle) * a.particle_count) == 0;
}

// A row of particles, every third fixed, for joints to be laid between.
std::unique_ptr<World> row_of(int n)
{
    Settings s = weightless();
    s.joint_k = 0.002f;
    auto world = make_world(s);
    for (int i = 0; i < n; ++i)
        place_particle(*world, 5.0f + 1.3f * static_cast<float>(i % 50),
                       5.0f + 2.1f * static_cast<float>(i / 50), 0.6f, i % 3 != 0);
    return world;
}

// Level order must give table order's results bit for bit, for joint
// tables of every shape, through edits of the table between passes.
TEST(JointOrder, LevelsGiveTableOrdersResults)
{
    struct Layout {
        std::string name;
        std::function<void(World&)> lay;
    };
    const std::vector<Layout> layouts = {
        {"chain", [](World& w) { for (int i = 1; i < 200; ++i) join(w, i - 1, i, 1.0f); }},
        {"chain backwards", [](World& w) { for (int i = 199; i > 0; --i) join(w, i, i - 1, 2.0f); }},
        {"star", [](World& w) { for (int i = 1; i < 200; ++i) join(w, 0, i, 3.0f); }},
        {"the same joint many times", [](World& w) { for (int i = 0; i < 50; ++i) join(w, 4, 5, 1.5f); }},
        {"a joint from a particle to itself", [](World& w) {
             join(w, 1, 2, 1.0f);
             join(w, 2, 2, 1.0f);
             join(w, 2, 3, 1.0f);
         }},
        {"ends past the particles in use", [](World& w) { join(w, 1, 250, 1.0f); join(w, 250, 2, 1.0f); }},
        {"ends drawn at random", [](World& w) {
             for (int j = 0; j < 600; ++j) join(w, random_draw(w) % 200, random_draw(w) % 200, 2.0f);
         }},
        {"a hundred joints apart", [](World& w) { for (int i = 0; i + 1 < 200; i += 2) join(w, i, i + 1, 0.5f); }},
        {"rest lengths not finite or out of scale", [](World& w) {
             for (int i = 0; i + 1 < 40; i += 2) join(w, i, i + 1, i % 4 == 0 ? 1e30f : -1e30f);
             join(w, 40, 41, std::numeric_limits<float>::quiet_NaN());
             join(w, 42, 43, std::numeric_limits<float>::infinity());
             join(w, 41, 42, 1.0f);
         }},
        {"two ends painted", [](World& w) {
             // Each new particle jointed to the two before it, as painting does.
             for (int i = 2; i < 200; ++i) {
                 join(w, i - 1, i);
                 join(w, i - 2, i);
             }
         }},
    };
    for (const Layout& layout : layouts) {
        SCOPED_TRACE(layout.name);
        auto levels = row_of(200);
        layout.lay(*levels);
        auto table = std::make_unique<World>(*levels);
        for (int pass = 0; pass < 20; ++pass) {
            relax_joints(*levels);
            relax_joints_in_table_order(*table);
            ASSERT_TRUE(same_particles(*levels, *table)) << "pass " << pass;
            // Edits between passes: an end moved, a rest length changed, a
            // joint taken off the end; the order must follow each.
            if (pass == 5 && levels->joint_count > 1) {
                levels->joints[1].b = (levels->joints[1].b + 7) % 200;
                table->joints[1] = levels->joints[1];
            }
            if (pass == 10) {
                levels->joints[0].rest_sq *= 2.0f;
                table->joints[0] = levels->joints[0];
            }
            if (pass == 15) {
                --levels->joint_count;
                --table->joint_count;
            }
        }
    }
}

// A joint with an end outside the particle table, or a count outside the
// joint table (only ever planted): the pass keeps table order, and the
// order reads nothing beyond the tables.
TEST(JointOrder, EndOutsideTheTableKeepsTableOrder)
{
    for (const int end : {-1, max_particles, 1 << 30}) {
        for (const bool at_a : {false, true}) {
            auto world = row_of(10);
            join(*world, 0, 1, 1.0f);
            if (at_a)
                join(*world, end, 1, 1.0f);
            else
                join(*world, 1, end, 1.0f);
            EXPECT_EQ(joints_in_levels(*world), nullptr) << end << (at_a ? " at a" : " at b");
            world->joints[1] = Joint{1, 2, 1.0f};
            EXPECT_NE(joints_in_levels(*world), nullptr) << "made again once mended";
        }
    }
    // A joint count outside the table, likewise.
    auto world = row_of(10);
    for (const int count : {-1, max_joints + 1}) {
        world->joint_count = count;
        EXPECT_EQ(joints_in_levels(*world), nullptr) << count;
    }
}

// Every making of the order starts from no levels: over hundreds of
// remakes of a chain (and of a star, whose every joint shares particle 0),
// a joint's level is never above the count of joints before it and itself,
// and the passes keep table order's results.
TEST(JointOrder, LevelsStayBoundedOverManyRemakes)
{
    const std::vector<std::pair<const char*, void (*)(World&)>> layouts = {
        {"chain", [](World& w) { for (int i = 1; i < 200; ++i) join(w, i - 1, i, 1.0f); }},
        {"chain backwards", [](World& w) { for (int i = 199; i > 0; --i) join(w, i, i - 1, 2.0f); }},
        {"star", [](World& w) { for (int i = 1; i < 200; ++i) join(w, 0, i, 3.0f); }},
    };
    for (const auto& [name, lay] : layouts) {
        SCOPED_TRACE(name);
        auto levels = row_of(200);
        lay(*levels);
        auto table = std::make_unique<World>(*levels);
        for (int pass = 0; pass < 400; ++pass) {
            // Each pass a joint table the order was not made for.
            levels->joints[pass % levels->joint_count].rest_sq += 0.25f;
            table->joints[pass % table->joint_count] = levels->joints[pass % levels->joint_count];
            relax_joints(*levels);
            relax_joints_in_table_order(*table);
            ASSERT_TRUE(same_particles(*levels, *table)) << "pass " << pass;
            for (int j = 0; j < levels->joint_count; ++j)
                ASSERT_LE(levels->joint_order.level_of[j], j + 1)
                    << "pass " << pass << ", joint " << j;
        }
    }
}

// The settled pile: about 300 levels for 10,000 joints, every step alike.
TEST(JointOrder, SettledPileStepsAsInTableOrder)
{
    auto levels = std::make_unique<World>();
    world_init(*levels, scene_settings_for(3000), 1);
    build_floor_pile(*levels, 3000);
    auto table = std::make_unique<World>(*levels);
    for (int step = 0; step < 300; ++step) {
        physics_step(*levels);
        relax_joints_in_table_order(*table);
        resolve_collisions(*table);
        integrate_and_regrid(*table);
        ASSERT_TRUE(same_particles(*levels, *table)) << "step " << step;
    }
}

}  // namespace
