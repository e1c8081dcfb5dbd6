/*
 * Drives the join key, J, through its two-press cycle on a small world and follows the mark, the
 * index of the particle chosen by the first press. A press on a particle with no mark sets it; the
 * next press joins, drops the mark or is refused. The world, the history, the message line and
 * both streams are checked after the presses. Later tests cover what else moves the mark: a delete
 * renumbers it, and keys that replace the world clear it.
 */
#include <gtest/gtest.h>

#include <memory>
#include <sstream>
#include <string>

#include "app/controls.h"
#include "app/join_key.h"
#include "sim/sim_fixture.h"
#include "test_support.h"

namespace {

// Three particles at rest, apart: 0 at (10, 10), 1 at (20, 10), 2 at (30, 10).
struct Field {
    std::unique_ptr<World> world = make_world(weightless());
    std::unique_ptr<History> history = std::make_unique<History>();
    MessageLine message{};
    std::ostringstream out, err;
    WorldChanges changes;
    int mark = no_mark;

    Field()
    {
        history_init(*history);
        for (const float x : {10.0f, 20.0f, 30.0f}) place_particle(*world, x, 10.0f, 1.5f, 1);
    }

    // Each call is one press of J at the pointer. The mark lives in the fixture and carries over,
    // so what a call returns depends on the calls before it.
    JoinKey j(float x, float y = 10.0f)
    {
        return join_key(mark, changes, *world, *history, x, y, message, out, err);
    }
};

}  // namespace

TEST(JoinKey, MarkThenJoinIsOneUndoStep)
{
    Field f;
    // 20.5 lies half a unit from the centre of particle 1, within its radius of 1.5.
    EXPECT_EQ(f.j(20.5f), JoinKey::marked);
    EXPECT_EQ(f.mark, 1);
    EXPECT_EQ(f.history->undo_count, 0) << "marking changes no world";
    EXPECT_EQ(f.j(29.5f), JoinKey::joined);
    EXPECT_EQ(f.mark, no_mark);
    ASSERT_EQ(f.world->joint_count, 1);
    EXPECT_EQ(f.world->joints[0].a, 1);
    EXPECT_EQ(f.world->joints[0].b, 2);
    // The rest length comes from the centres, not from the pointer: (30 - 20) squared is 100,
    // where the two presses are only 9 apart.
    EXPECT_EQ(f.world->joints[0].rest_sq, 100.0f);
    EXPECT_EQ(f.history->undo_count, 1);
    EXPECT_EQ(f.out.str(),
              "Particle 1 marked; J over another joins them\n"
              "Joined particles 1 and 2\n");
    EXPECT_EQ(f.err.str(), "");
    EXPECT_STREQ(f.message.text, "Joined particles 1 and 2");
    EXPECT_EQ(f.message.kind, MessageKind::normal);
    ASSERT_TRUE(history_undo(*f.history, *f.world));
    EXPECT_EQ(f.world->joint_count, 0);
}

TEST(JoinKey, EmptyFieldOrTheSameParticleDropsTheMark)
{
    // 50 is empty space, while 10.2 still hits particle 0, the marked one.
    for (const float second : {50.0f, 10.2f}) {
        Field f;
        EXPECT_EQ(f.j(10.0f), JoinKey::marked);
        EXPECT_EQ(f.j(second), JoinKey::unmarked);
        EXPECT_EQ(f.mark, no_mark);
        EXPECT_EQ(f.world->joint_count, 0);
        EXPECT_STREQ(f.message.text, "Mark on particle 0 dropped");
    }
    Field f;
    EXPECT_EQ(f.j(50.0f), JoinKey::nothing);
    EXPECT_EQ(f.err.str(), "No particle under the pointer to join\n");
    EXPECT_EQ(f.message.kind, MessageKind::failure);
}

// A refused join changes nothing at all: no joint, no undo step, the mark kept.
TEST(JoinKey, RefusedJoinsSayWhyAndChangeNothing)
{
    struct Case {
        const char* what;
        void (*setup)(World&);
        const char* line;
    };
    // The first setup joins 2 to 0 but the presses go 0 then 2, so a joint counts in either
    // direction. The second fills the table with the pair 0 and 1, leaving 0 and 2 unjoined so
    // that the full table is the reason given.
    const Case cases[] = {
        {"joined already", [](World& w) { join(w, 2, 0); },
         "Could not join particles 0 and 2: they are joined already\n"},
        {"a full joint table",
         [](World& w) {
             while (w.joint_count < max_joints) join(w, 0, 1);
         },
         "Could not join particles 0 and 2: the joint table is full (10000 joints)\n"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        Field f;
        c.setup(*f.world);
        EXPECT_EQ(f.j(10.0f), JoinKey::marked);
        // Taken after the setup and the marking press, so a difference can only come from the
        // refused press.
        const auto before = snapshot(*f.world);
        EXPECT_EQ(f.j(30.0f), JoinKey::refused);
        EXPECT_EQ(state_difference(*f.world, *before), "");
        EXPECT_EQ(f.history->undo_count, 0);
        EXPECT_EQ(f.mark, 0);
        EXPECT_EQ(f.err.str(), c.line);
        EXPECT_EQ(f.message.kind, MessageKind::failure);
    }
}

TEST(JoinMark, FollowsTheRenumberingOfADelete)
{
    struct Case {
        int mark, deleted, want;
    };
    // A deleted index of -1 means nothing was deleted. A mark above the deleted index moves down
    // by one, as 5 becomes 4 when 2 goes; a mark below it stays.
    const Case cases[] = {
        {1, -1, 1},  {1, 0, 0},  {1, 1, no_mark}, {1, 2, 1},
        {0, 0, no_mark}, {no_mark, 0, no_mark}, {5, 2, 4},
    };
    for (const Case& c : cases) {
        int mark = c.mark;
        join_mark_after_delete(mark, c.deleted);
        EXPECT_EQ(mark, c.want) << "mark " << c.mark << ", deleted " << c.deleted;
    }
}

// Through the frame's stages: a Shift+middle click deletes a particle below
// the marked one, and J then joins the particle marked, now one lower.
TEST(JoinMark, NamesTheSameParticleAfterADeleteBelowIt)
{
    Field f;
    EXPECT_EQ(f.j(30.0f), JoinKey::marked);
    InputState input{};
    input.cursor_x = 10.0f;
    input.cursor_y = 10.0f;
    input.button_held[button_middle] = 1;
    join_mark_after_delete(f.mark,
                           dispatch_pointer_actions(f.changes, *f.world, input, Modifiers{true, false, false})
                               .deleted);
    ASSERT_EQ(f.world->particle_count, 2);
    EXPECT_EQ(f.mark, 1);
    // The position proves that index 1 is the particle marked as 2 before the delete.
    EXPECT_EQ(f.world->particles[f.mark].x, 30.0f);
    EXPECT_EQ(f.j(20.0f), JoinKey::joined);
    EXPECT_EQ(f.world->joints[0].rest_sq, 100.0f);

    // Deleting the marked particle itself drops the mark.
    EXPECT_EQ(f.j(20.0f), JoinKey::marked);
    // The middle button is still held in the input, so moving the cursor is enough to delete
    // again.
    input.cursor_x = 20.0f;
    join_mark_after_delete(f.mark,
                           dispatch_pointer_actions(f.changes, *f.world, input, Modifiers{true, false, false})
                               .deleted);
    EXPECT_EQ(f.mark, no_mark);
}

// Every key that replaces the world drops the mark: the particle under an
// index after an undo, a clear or a demo scene is another one.
TEST(JoinMark, DroppedWhenAKeyReplacesTheWorld)
{
    for (const KeyAction action : {KeyAction::clear, KeyAction::undo, KeyAction::redo,
                                   KeyAction::scene_1, KeyAction::scene_3}) {
        Field f;
        Controls controls{};
        std::ostringstream out, err;
        // Recorded before the particle is added, so undo returns to three particles and redo to
        // four.
        history_record(*f.history, *f.world);
        place_particle(*f.world, 40.0f, 10.0f, 1.5f, 1);
        ASSERT_TRUE(history_undo(*f.history, *f.world));
        ASSERT_TRUE(history_redo(*f.history, *f.world));
        // Redo needs an undone step to act on; the other actions start with that step redone.
        if (action == KeyAction::redo) {
            ASSERT_TRUE(history_undo(*f.history, *f.world));
        }
        // Index 2 exists with three particles as with four, so a range check alone would not drop
        // it.
        controls.join_mark = 2;
        apply_key_action(controls, f.changes, *f.world, *f.history, action, out, err);
        EXPECT_EQ(controls.join_mark, no_mark) << static_cast<int>(action);
    }
    // Keys that leave the particle table alone keep it.
    Field f;
    Controls controls{};
    std::ostringstream out, err;
    controls.join_mark = 2;
    for (const KeyAction action : {KeyAction::pause, KeyAction::help, KeyAction::joints,
                                   KeyAction::save, KeyAction::undo})
        apply_key_action(controls, f.changes, *f.world, *f.history, action, out, err);
    EXPECT_EQ(controls.join_mark, 2) << "an undo with nothing to undo replaces nothing";
}

TEST(JoinMark, StartsWithNone)
{
    const Controls controls{};
    // Index 0 is a real particle, so a zero here would count as a mark.
    EXPECT_EQ(controls.join_mark, no_mark);
    EXPECT_FALSE(controls.paint_loose);
}
