/*
 * Checks world edits from two sides: an edit that can apply must leave the same bits as the plain
 * call it stands for, and one that cannot must be refused with a reason and no change. The tests
 * that need a world take it from bridge(), keep it const and work on snapshots, so no case sees
 * the result of another. edit_problem gives the reason as text, empty when the edit may apply, and
 * apply_edit returns whether it did. The last test needs no world and only asks which kinds change
 * the tables.
 */
#include "sim/world_edit.h"

#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <limits>
#include <memory>
#include <string>
#include <vector>

#include "sim/demo_scenes.h"
#include "sim/sim_fixture.h"

namespace {

// A bridge with loose particles, moved a little, for every edit to act on.
std::unique_ptr<World> bridge()
{
    // Seed, scene and number of steps are fixed, so each test starts from the same world.
    auto w = make_world(default_settings(), 6);
    build_demo_scene(*w, 3);
    for (int s = 0; s < 40; ++s) physics_step(*w);
    return w;
}

struct SameCase {
    const char* name;
    WorldEdit edit;
    std::function<void(World&)> direct;
};

TEST(WorldEdit, EachEditIsItsOperationBitForBit)
{
    const auto w0 = bridge();
    // w0 is never changed, so particle 7 lies at this point in each snapshot too, and the edits
    // that find a particle by its position aim exactly at it.
    const Particle& p7 = w0->particles[7];
    const float x = p7.x, y = p7.y;
    Settings changed = w0->settings;
    changed.damping = damping_for(40);
    // An infinite throw must apply and end as throw_particle ends, unlike the points that are not
    // finite, which the next test expects to be refused.
    const float inf = std::numeric_limits<float>::infinity();
    const SameCase cases[] = {
        {"add", edit_add(33.0f, 44.0f, 1, false), [](World& w) { add_particle(w, 33.0f, 44.0f, 1); }},
        {"add loose", edit_add(33.0f, 44.0f, 0, true), [](World& w) { add_loose_particle(w, 33.0f, 44.0f, 0); }},
        {"toggle", edit_toggle(7), [](World& w) { toggle_moving(w, 7); }},
        {"toggle at", edit_toggle_at(x, y), [&](World& w) { toggle_moving_at(w, x, y); }},
        {"drag", edit_drag(7, 10.0f, 12.0f), [](World& w) { drag_particle(w, 7, 10.0f, 12.0f); }},
        {"drag to", edit_drag_to(x, y + 0.5f), [&](World& w) { drag_particle_to(w, x, y + 0.5f); }},
        {"throw", edit_throw(7, 0.3f, -0.2f), [](World& w) { throw_particle(w, 7, 0.3f, -0.2f); }},
        {"throw, infinite", edit_throw(7, inf, -0.2f), [&](World& w) { throw_particle(w, 7, inf, -0.2f); }},
        {"unjoin at", edit_unjoin_at(x, y), [&](World& w) { unjoin_particle_at(w, x, y); }},
        {"delete", edit_delete(3), [](World& w) { delete_particle(w, 3); }},
        {"delete at", edit_delete_at(x, y), [&](World& w) { delete_particle_at(w, x, y); }},
        {"join", edit_join(0, 9), [](World& w) { join_particles(w, 0, 9); }},
        {"clear", edit_clear(), [](World& w) { clear_world(w); }},
        {"demo scene", edit_demo_scene(4), [](World& w) { build_demo_scene(w, 4); }},
        {"settings", edit_settings(changed), [&](World& w) { w.settings = changed; }},
    };
    for (const SameCase& c : cases) {
        auto by_edit = snapshot(*w0);
        auto direct = snapshot(*w0);
        EXPECT_TRUE(apply_edit(*by_edit, c.edit)) << c.name;
        c.direct(*direct);
        EXPECT_EQ(state_difference(*by_edit, *direct), "") << c.name;
        // And the worlds go on alike.
        for (int s = 0; s < 20; ++s) {
            physics_step(*by_edit);
            physics_step(*direct);
        }
        // state_difference leaves out the step's scratch, so twenty more steps also show a
        // difference that the first comparison could not see.
        EXPECT_EQ(state_difference(*by_edit, *direct), "") << c.name;
    }
}

TEST(WorldEdit, AnEditThatCannotApplyIsRefusedAndChangesNothing)
{
    const auto w0 = bridge();
    const float nan = std::nanf("");
    Settings other_field = w0->settings;
    // Nothing but the field width differs from the world's settings, so the refusal can have no
    // other cause.
    other_field.field_w += 4;
    Settings unsafe = w0->settings;
    unsafe.min_radius = 0;
    WorldEdit unknown = edit_clear();
    // Kinds run from 0 to edit_kind_count - 1, so this is the first number that names none.
    unknown.kind = static_cast<EditKind>(edit_kind_count);
    WorldEdit moving_two = edit_add(3.0f, 3.0f, 2, false);
    const struct {
        const char* name;
        WorldEdit edit;
        // A fragment looked for anywhere in the reason, which leaves the rest of the wording free
        // to change.
        const char* words;
    } cases[] = {
        {"a point not finite", edit_add(nan, 3.0f, 1, false), "not finite"},
        {"a drag to nowhere", edit_drag(1, 3.0f, nan), "not finite"},
        {"a particle beyond the table", edit_toggle(w0->particle_count), "not in the table"},
        {"a negative particle", edit_delete(-1), "not in the table"},
        {"a join to itself", edit_join(4, 4), "itself"},
        {"a join to none", edit_join(4, w0->particle_count), "not in the table"},
        {"demo scene 0", edit_demo_scene(0), "does not exist"},
        {"demo scene 5", edit_demo_scene(demo_scene_count + 1), "does not exist"},
        {"moving 2", moving_two, "0 or 1"},
        {"another field", edit_settings(other_field), "field"},
        {"unsafe settings", edit_settings(unsafe), "min_radius"},
        {"an unknown kind", unknown, "unknown"},
    };
    for (const auto& c : cases) {
        auto w = snapshot(*w0);
        const std::string why = edit_problem(*w, c.edit);
        // An empty reason contains no fragment, so find returns npos and an edit wrongly allowed
        // fails here as well.
        EXPECT_NE(why.find(c.words), std::string::npos) << c.name << ": " << why;
        EXPECT_FALSE(apply_edit(*w, c.edit)) << c.name;
        // Comparing with the untouched w0 catches an edit that was partly carried out before it
        // was refused.
        EXPECT_EQ(state_difference(*w, *w0), "") << c.name;
    }
}

// A recording made in a window of another size (a player whose window was
// fitted to a smaller screen) still gives the same settings change.
TEST(WorldEdit, SettingsFromAnotherWindowApplyAndKeepTheWorldsWindow)
{
    const auto w0 = bridge();
    Settings recorded = w0->settings;
    // One side grows and the other shrinks, so neither a larger nor a smaller window may cause a
    // refusal.
    recorded.window_w += 200;
    recorded.window_h -= 100;
    recorded.collide_k *= 0.5f;
    auto w = snapshot(*w0);
    EXPECT_EQ(edit_problem(*w, edit_settings(recorded)), "");
    ASSERT_TRUE(apply_edit(*w, edit_settings(recorded)));
    EXPECT_EQ(w->settings.collide_k, recorded.collide_k);
    EXPECT_EQ(w->settings.window_w, w0->settings.window_w);
    EXPECT_EQ(w->settings.window_h, w0->settings.window_h);
}

TEST(WorldEdit, OnlyDragsAndThrowsLeaveTheTablesAlone)
{
    // Going through the numbers means a kind added to the enum is tested at once: it is expected
    // to change the tables unless moves_only names it.
    for (int k = 0; k < edit_kind_count; ++k) {
        const auto kind = static_cast<EditKind>(k);
        const bool moves_only = kind == EditKind::drag_particle ||
                                kind == EditKind::drag_particle_to ||
                                kind == EditKind::throw_particle;
        EXPECT_EQ(edit_changes_tables(kind), !moves_only) << k;
    }
}

}  // namespace
