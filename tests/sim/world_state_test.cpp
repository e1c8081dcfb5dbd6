// Comparing and copying world states: every part of the state is named when
// it differs, and nothing outside it (records beyond the counts, entries
// beyond a cell's count, the step's scratch) counts.
#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <string>

#include "sim/sim_fixture.h"

namespace {

// Four particles, two sharing a cell, and two joints, stepped a little.
std::unique_ptr<World> small_world()
{
    auto world = make_world(weightless());
    // The order of these calls gives the particles the numbers 0 to 3 and the joints 0 and 1,
    // which the change cases below rely on. Particle 2 is the fixed one, so setting its moving
    // flag is a real change.
    place_particle(*world, 9.0f, 9.0f, 1.0f, 1);
    place_particle(*world, 11.5f, 9.0f, 1.0f, 1);
    place_particle(*world, 16.0f, 10.0f, 1.0f, 0);
    place_particle(*world, 30.0f, 20.0f, 1.5f, 1);
    join(*world, 0, 2);
    join(*world, 2, 3);
    for (int k = 0; k < 5; ++k) physics_step(*world);
    return world;
}

struct ChangeCase {
    const char* name;
    std::function<void(World&)> change;
    // Otherwise the text that the reported difference must begin with.
    const char* difference;  // "" where the change is no part of the state
};

TEST(WorldState, NamesTheFirstDifference)
{
    const auto base = small_world();
    ASSERT_EQ(check_world(*base), "");
    const Particle& shared = base->particles[0];
    const GridCell& cell = grid_cell(*base, shared.cell_col, shared.cell_row);
    // The case that swaps entries 0 and 1 needs both in use; with one particle in the cell it
    // would touch an entry beyond the count.
    ASSERT_EQ(cell.count, 2) << "the first two particles share a cell";
    // Some changes are as small as they can be. -0 equals 0 under ==, so only a comparison of the
    // bits tells them apart. Floats from 16 to 32 lie about 1.9e-6 apart, so adding 1e-6 to a
    // prev_y in that range rounds up to the very next value.
    const ChangeCase cases[] = {
        {"an integer setting", [](World& w) { w.settings.max_fps = 60; }, "setting max_fps differs"},
        {"a float setting", [](World& w) { w.settings.damping = 0.5f; }, "setting damping differs"},
        {"-0 for 0", [](World& w) { w.settings.gravity = -0.0f; }, "setting gravity differs"},
        {"the particle count", [](World& w) { --w.particle_count; }, "particle_count differs"},
        {"the joint count", [](World& w) { --w.joint_count; }, "joint_count differs"},
        {"the random source", [](World& w) { random_draw(w); }, "random_state differs"},
        {"a particle's last step", [](World& w) { w.particles[3].prev_y += 1e-6f; },
         "particle 3 differs"},
        {"a fixed particle set moving", [](World& w) { w.particles[2].moving = 1; },
         "particle 2 differs"},
        {"a joint's rest length", [](World& w) { w.joints[1].rest_sq *= 2.0f; }, "joint 1 differs"},
        {"a cell's order",
         [](World& w) {
             // The cell still holds the same two particles, so this shows that their order is part
             // of the state.
             const Particle& p = w.particles[0];
             GridCell& c = grid_cell(w, p.cell_col, p.cell_row);
             std::swap(c.entries[0], c.entries[1]);
         },
         "cell table entry "},
        {"another field",
         [](World& w) {
             Settings s = w.settings;
             s.field_w = 120;
             // This sets up the whole world again, so more than field_w may differ; the setting
             // has to be the difference named first.
             world_init(w, s, 1);
         },
         "setting field_w differs"},
        {"a record beyond the count", [](World& w) { w.particles[w.particle_count].x = 7.0f; }, ""},
        {"a joint beyond the count", [](World& w) { w.joints[w.joint_count].a = 3; }, ""},
        {"an entry beyond a cell's count",
         [](World& w) {
             // Particle 3 lies far from the others and is alone in its cell, which puts entry 1
             // just beyond the count.
             const Particle& p = w.particles[3];
             grid_cell(w, p.cell_col, p.cell_row).entries[1] = 42;
         },
         ""},
        {"the step's scratch", [](World& w) { w.joint_order.count = -1; }, ""},
    };
    for (const ChangeCase& c : cases) {
        auto changed = snapshot(*base);
        c.change(*changed);
        const std::string got = state_difference(*base, *changed);
        // Every text begins with the empty one, so a case without a difference needs a full
        // comparison. For the others, rfind from position 0 can match only at the start, and what
        // follows, such as the number of a cell table entry, stays open.
        if (*c.difference == '\0')
            EXPECT_EQ(got, "") << c.name;
        else
            EXPECT_EQ(got.rfind(c.difference, 0), 0u) << c.name << ": " << got;
        EXPECT_EQ(state_difference(*changed, *base), got) << c.name << ", the other way round";
    }
}

TEST(WorldState, CopyGivesTheSameStateAndLeavesTheScratch)
{
    const auto from = small_world();
    // Into a world of another grid, with records of its own beyond the counts.
    Settings other = weightless();
    other.field_w = 200;
    auto to = make_world(other, 9);
    // Twenty particles, at x from 3 to 79, against the four being copied: the copy must lower the
    // count, and old records may remain beyond it.
    for (int k = 0; k < 20; ++k) add_particle(*to, 3.0f + 4.0f * k, 30.0f, 1);
    // A mark that the copy must not overwrite.
    to->joint_order.count = 7;
    copy_state(*to, *from);
    EXPECT_EQ(state_difference(*to, *from), "");
    EXPECT_EQ(check_world(*to), "");
    EXPECT_EQ(to->joint_order.count, 7) << "the scratch is left as it is";
}

}  // namespace
