#include <gtest/gtest.h>

#include <cstdint>
#include <memory>
#include <random>
#include <utility>
#include <vector>

#include "alloc_count.h"
#include "sim/demo_scenes.h"
#include "sim/history.h"
#include "sim/scene.h"
#include "sim/sim_fixture.h"
#include "test_support.h"

namespace {

// Two fixed particles and a moving one below, jointed in a chain.
void paint_small(World& world)
{
    add_particle(world, 30.0f, 40.0f, 0);
    add_particle(world, 35.0f, 40.0f, 0);
    add_particle(world, 35.0f, 35.0f, 1);
}

// The shared History is large: keep one per test on the heap.
std::unique_ptr<History> make_history(int steps = history_steps)
{
    auto history = std::make_unique<History>();
    history_init(*history, steps);
    return history;
}

}  // namespace

TEST(History, UndoOfAStrokeRestoresTheWorldAndRedoTheStroke)
{
    auto world = make_world(default_settings());
    paint_small(*world);
    settle(*world, 50);
    auto history = make_history();
    const auto before = snapshot(*world);

    // One stroke: a drag, an addition and a delete, with steps in between.
    history_record(*history, *world);
    drag_particle_to(*world, 35.0f, 30.0f);
    physics_step(*world);
    add_particle(*world, 50.0f, 50.0f, 1);
    physics_step(*world);
    delete_particle_at(*world, 30.0f, 40.0f);
    const auto after = snapshot(*world);

    ASSERT_TRUE(history_undo(*history, *world));
    EXPECT_EQ(state_difference(*world, *before), "");
    EXPECT_EQ(check_world(*world), "");
    EXPECT_FALSE(history_undo(*history, *world)) << "only one step was recorded";
    EXPECT_EQ(state_difference(*world, *before), "");

    ASSERT_TRUE(history_redo(*history, *world));
    EXPECT_EQ(state_difference(*world, *after), "");
    EXPECT_EQ(check_world(*world), "");
    EXPECT_FALSE(history_redo(*history, *world));
    EXPECT_EQ(state_difference(*world, *after), "");
}

TEST(History, NothingToUndoOrRedoAtStart)
{
    auto world = make_world(default_settings());
    paint_small(*world);
    const auto before = snapshot(*world);
    auto history = make_history();
    EXPECT_FALSE(history_undo(*history, *world));
    EXPECT_FALSE(history_redo(*history, *world));
    EXPECT_EQ(state_difference(*world, *before), "");
}

// As if the undone change never happened: the random source comes back too,
// so the next particle gets the radius it would have had, and the grid's
// entry order, so the collision pass meets pairs in the same order.
TEST(History, UndoneChangeLeavesNoTraceInLaterResults)
{
    auto plain = make_world(default_settings());
    build_floor_pile(*plain, 150);
    settle(*plain, 30);
    auto edited = snapshot(*plain);
    auto history = make_history();

    history_record(*history, *edited);
    for (float x = 10.0f; x < 70.0f; x += 5.0f) add_particle(*edited, x, 55.0f, 1);
    for (int k = 0; k < 40; ++k) {
        physics_step(*edited);
        delete_particle_at(*edited, edited->particles[k].x, edited->particles[k].y);
    }
    ASSERT_TRUE(history_undo(*history, *edited));

    for (World* w : {plain.get(), edited.get()}) {
        add_particle(*w, 40.0f, 57.0f, 1);
        settle(*w, 200);
    }
    EXPECT_EQ(state_difference(*edited, *plain), "");
    EXPECT_EQ(check_world(*edited), "");
}

// Strokes, a clear and demo scenes, each recorded first; then undo back to the
// start and redo to the end, the world matching each state bit for bit.
TEST(History, UndoAndRedoAcrossStrokesClearsAndScenes)
{
    auto world = make_world(default_settings());
    auto history = make_history();
    std::vector<std::unique_ptr<World>> states;
    const auto change = [&](auto edit) {
        history_record(*history, *world);
        states.push_back(snapshot(*world));
        edit(*world);
        settle(*world, 20);
        ASSERT_EQ(check_world(*world), "");
    };
    change([](World& w) { for (float x = 10; x < 70; x += 4.5f) add_particle(w, x, 50.0f, 1); });
    change([](World& w) { build_demo_scene(w, 1); });
    change([](World& w) {
        for (int k = 0; k < 30; ++k) delete_particle_at(w, w.particles[0].x, w.particles[0].y);
    });
    change([](World& w) { clear_world(w); });
    change([](World& w) { build_demo_scene(w, 3); });
    change([](World& w) { unjoin_particle_at(w, w.particles[5].x, w.particles[5].y); });
    change([](World& w) { build_demo_scene(w, 4); });
    const auto last = snapshot(*world);

    std::vector<std::unique_ptr<World>> redo_states;
    for (int k = static_cast<int>(states.size()) - 1; k >= 0; --k) {
        redo_states.push_back(snapshot(*world));
        ASSERT_TRUE(history_undo(*history, *world)) << "undo to state " << k;
        ASSERT_EQ(state_difference(*world, *states[k]), "") << "undo to state " << k;
        ASSERT_EQ(check_world(*world), "");
    }
    EXPECT_FALSE(history_undo(*history, *world));
    for (std::size_t k = 0; k < states.size(); ++k) {
        ASSERT_TRUE(history_redo(*history, *world));
        ASSERT_EQ(state_difference(*world, *redo_states[redo_states.size() - 1 - k]), "")
            << "redo " << k;
        ASSERT_EQ(check_world(*world), "");
    }
    EXPECT_FALSE(history_redo(*history, *world));
    EXPECT_EQ(state_difference(*world, *last), "");
}

TEST(History, ANewChangeAfterAnUndoDropsTheRedoSteps)
{
    auto world = make_world(default_settings());
    auto history = make_history();
    history_record(*history, *world);
    add_particle(*world, 20.0f, 20.0f, 0);
    history_record(*history, *world);
    add_particle(*world, 40.0f, 20.0f, 0);
    ASSERT_TRUE(history_undo(*history, *world));
    ASSERT_EQ(world->particle_count, 1);

    history_record(*history, *world);
    add_particle(*world, 60.0f, 20.0f, 0);
    EXPECT_FALSE(history_redo(*history, *world));
    EXPECT_EQ(world->particle_count, 2);
    EXPECT_EQ(world->particles[1].x, 60.0f);
    ASSERT_TRUE(history_undo(*history, *world));
    ASSERT_TRUE(history_undo(*history, *world));
    EXPECT_EQ(world->particle_count, 0);
    EXPECT_FALSE(history_undo(*history, *world));
}

// The ring keeps the latest 32 steps; older ones are dropped one by one.
TEST(History, KeepsTheLatestStepsWhenTheRingIsFull)
{
    auto world = make_world(default_settings());
    auto history = make_history();
    const int changes = history_steps + 5;
    for (int k = 0; k < changes; ++k) {
        history_record(*history, *world);
        add_particle(*world, 3.0f + 4.5f * static_cast<float>(k % 17),
                     10.0f + 5.0f * static_cast<float>(k / 17), 0);
        ASSERT_EQ(world->particle_count, k + 1);
    }
    int undone = 0;
    while (history_undo(*history, *world)) {
        ++undone;
        ASSERT_EQ(world->particle_count, changes - undone);
        ASSERT_EQ(check_world(*world), "");
    }
    EXPECT_EQ(undone, history_steps);
    EXPECT_EQ(world->particle_count, changes - history_steps);
    int redone = 0;
    while (history_redo(*history, *world)) ++redone;
    EXPECT_EQ(redone, history_steps);
    EXPECT_EQ(world->particle_count, changes);
}

TEST(History, RingOfOneStep)
{
    auto world = make_world(default_settings());
    auto history = make_history(1);
    history_record(*history, *world);
    add_particle(*world, 20.0f, 20.0f, 0);
    history_record(*history, *world);
    add_particle(*world, 40.0f, 20.0f, 0);
    ASSERT_TRUE(history_undo(*history, *world));
    EXPECT_EQ(world->particle_count, 1);
    EXPECT_FALSE(history_undo(*history, *world));
    ASSERT_TRUE(history_redo(*history, *world));
    EXPECT_EQ(world->particle_count, 2);
}

// A full world: 10 000 particles, 10 000 joints and the grid, through a
// clear and a demo scene and back, 32 steps deep.
TEST(History, FullTables)
{
    auto world = make_world(scene_settings_for(max_particles));
    build_floor_pile(*world, max_particles);
    settle(*world, 100);
    ASSERT_EQ(world->particle_count, max_particles);
    ASSERT_EQ(world->joint_count, max_joints);
    auto history = make_history();
    const auto full = snapshot(*world);

    history_record(*history, *world);
    clear_world(*world);
    EXPECT_EQ(check_world(*world), "");
    history_record(*history, *world);
    build_demo_scene(*world, 1);
    const auto scene = snapshot(*world);
    ASSERT_TRUE(history_undo(*history, *world));
    EXPECT_EQ(world->particle_count, 0);
    ASSERT_TRUE(history_undo(*history, *world));
    EXPECT_EQ(state_difference(*world, *full), "");
    EXPECT_EQ(check_world(*world), "");
    ASSERT_TRUE(history_redo(*history, *world));
    ASSERT_TRUE(history_redo(*history, *world));
    EXPECT_EQ(state_difference(*world, *scene), "");

    // 32 steps of the full world each: every one comes back whole.
    ASSERT_TRUE(history_undo(*history, *world));
    ASSERT_TRUE(history_undo(*history, *world));
    auto fresh = make_history();
    std::vector<std::unique_ptr<World>> states;
    for (int k = 0; k < history_steps; ++k) {
        history_record(*fresh, *world);
        states.push_back(snapshot(*world));
        settle(*world, 2);
        delete_particle_at(*world, world->particles[k * 97].x, world->particles[k * 97].y);
    }
    for (int k = history_steps - 1; k >= 0; --k) {
        ASSERT_TRUE(history_undo(*fresh, *world));
        ASSERT_EQ(state_difference(*world, *states[k]), "") << "step " << k;
    }
    EXPECT_EQ(check_world(*world), "");
}

TEST(History, RecordUndoAndRedoAllocateNothing)
{
    auto world = make_world(default_settings());
    build_demo_scene(*world, 1);
    auto history = make_history();
    const std::uint64_t before = allocation_count();
    for (int k = 0; k < 40; ++k) {
        history_record(*history, *world);
        physics_step(*world);
    }
    while (history_undo(*history, *world)) {}
    while (history_redo(*history, *world)) {}
    EXPECT_EQ(allocation_count() - before, 0u);
}

// Random editing, steps and history operations against a model that keeps
// whole copies of every state.
TEST(History, MatchesAModelOfWholeCopies)
{
    auto world = make_world(default_settings(), 7);
    auto history = make_history(6);
    std::vector<std::unique_ptr<World>> timeline;  // states before the current one
    std::vector<std::unique_ptr<World>> redo;      // states after it, nearest last
    std::mt19937 rng(11);
    std::uniform_real_distribution<float> xs(0.0f, 81.0f), ys(0.0f, 61.0f);
    for (int op = 0; op < 600; ++op) {
        const float x = xs(rng), y = ys(rng);
        switch (rng() % 8) {
        case 0:
            history_record(*history, *world);
            timeline.push_back(snapshot(*world));
            if (timeline.size() > 6) timeline.erase(timeline.begin());
            redo.clear();
            break;
        case 1: {
            auto left = snapshot(*world);
            if (history_undo(*history, *world)) {
                ASSERT_FALSE(timeline.empty()) << "op " << op;
                ASSERT_EQ(state_difference(*world, *timeline.back()), "") << "op " << op;
                timeline.pop_back();
                redo.push_back(std::move(left));
            } else {
                ASSERT_TRUE(timeline.empty()) << "op " << op;
            }
            break;
        }
        case 2: {
            auto left = snapshot(*world);
            if (history_redo(*history, *world)) {
                ASSERT_FALSE(redo.empty()) << "op " << op;
                ASSERT_EQ(state_difference(*world, *redo.back()), "") << "op " << op;
                redo.pop_back();
                timeline.push_back(std::move(left));
            } else {
                ASSERT_TRUE(redo.empty()) << "op " << op;
            }
            break;
        }
        case 3: add_particle(*world, x, y, static_cast<int>(rng() % 2)); break;
        case 4: delete_particle_at(*world, x, y); break;
        case 5: drag_particle_to(*world, x, y); break;
        case 6: physics_step(*world); break;
        default: add_particle(*world, x, y, 1); break;
        }
        ASSERT_EQ(check_world(*world), "") << "op " << op;
    }
}

// A step recorded and forgotten again leaves the history as it was: its redo
// steps, and the oldest step of a full ring, are still there to use.
TEST(History, ForgettingTheLatestStepBringsBackWhatItDropped)
{
    for (const int steps : {1, 3}) {
        auto world = make_world(default_settings());
        auto history = make_history(steps);
        std::vector<std::unique_ptr<World>> states;
        for (int k = 0; k <= steps; ++k) {
            states.push_back(snapshot(*world));
            history_record(*history, *world);
            add_particle(*world, 10.0f + 10.0f * k, 30.0f, 0);
        }
        states.push_back(snapshot(*world));
        ASSERT_TRUE(history_undo(*history, *world));
        ASSERT_EQ(history->redo_count, 1);

        const HistoryMark mark = history_mark(*history);
        history_record(*history, *world);
        ASSERT_EQ(history->redo_count, 0);
        history_forget_latest(*history, mark);
        EXPECT_EQ(history->undo_count, mark.undo_count);
        EXPECT_EQ(history->redo_count, 1);

        ASSERT_TRUE(history_redo(*history, *world));
        EXPECT_EQ(state_difference(*world, *states[steps + 1]), "") << steps << " steps";
        // The full ring again, then forgetting a step at its fullest.
        const HistoryMark full = history_mark(*history);
        history_record(*history, *world);
        history_forget_latest(*history, full);
        for (int k = steps; k >= 1; --k) {
            ASSERT_TRUE(history_undo(*history, *world));
            EXPECT_EQ(state_difference(*world, *states[k]), "") << "undo to state " << k;
        }
        EXPECT_FALSE(history_undo(*history, *world));
    }
}

// Cells shared by several particles, in orders the painting of a scene
// rarely gives: the grid's entry order must come back from every snapshot.
TEST(History, UndoWhereTheLastParticleIsFirstInASharedCell)
{
    auto world = make_world(weightless());
    place_particle(*world, 30.0f, 30.0f, 1.0f, 1);
    place_particle(*world, 10.2f, 10.2f, 1.0f, 1);
    place_particle(*world, 11.5f, 10.5f, 1.0f, 1);
    // Dragged within its cell, particle 1 goes last: the last particle, 2, is first.
    drag_particle(*world, 1, 10.5f, 11.5f);
    const Cell shared = cell_of(*world, 10.5f, 11.5f);
    ASSERT_EQ(cell_entries(*world, shared), (std::vector<int>{2, 1}));
    const auto before = snapshot(*world);

    auto history = make_history();
    history_record(*history, *world);
    drag_particle(*world, 2, 50.0f, 50.0f);
    add_particle(*world, 20.0f, 40.0f, 1);
    ASSERT_TRUE(history_undo(*history, *world));
    EXPECT_EQ(state_difference(*world, *before), "");
    EXPECT_EQ(check_world(*world), "");
}

// A ring slot written again after the particle it held second in a cell
// has the cell to itself: the new snapshot must not keep the old place.
TEST(History, ReusedRingSlotAfterAParticleChangedPlaceInItsCell)
{
    auto world = make_world(weightless());
    place_particle(*world, 10.2f, 10.2f, 1.0f, 1);
    place_particle(*world, 11.5f, 10.5f, 1.0f, 1);
    const Cell shared = cell_of(*world, 10.2f, 10.2f);
    ASSERT_EQ(cell_entries(*world, shared), (std::vector<int>{0, 1}));
    // One undo step: a ring of two slots, the first written again below.
    auto history = make_history(1);
    history_record(*history, *world);
    drag_particle(*world, 0, 30.0f, 30.0f);
    ASSERT_EQ(cell_entries(*world, shared), std::vector<int>{1});
    history_record(*history, *world);
    add_particle(*world, 50.0f, 40.0f, 1);
    const auto alone = snapshot(*world);
    history_record(*history, *world);
    drag_particle(*world, 1, 40.0f, 20.0f);

    ASSERT_TRUE(history_undo(*history, *world));
    EXPECT_EQ(state_difference(*world, *alone), "");
    EXPECT_EQ(check_world(*world), "");
    EXPECT_FALSE(history_undo(*history, *world));
}
