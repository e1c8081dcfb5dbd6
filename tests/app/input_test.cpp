#include <gtest/gtest.h>

#include <array>
#include <cstring>
#include <memory>
#include <ostream>
#include <vector>

#include "app/input.h"
#include "app/view_support.h"
#include "sim/sim_fixture.h"
#include "sim/world.h"
#include "test_support.h"

namespace {

// A kept past of no length: these tests look at the world alone.
WorldChanges unkept;

// The input state between guard bytes, so a write outside it shows.
struct GuardedInput {
    unsigned char before[64];
    InputState input;
    unsigned char after[64];
};

constexpr unsigned char guard_byte = 0xA5;

std::unique_ptr<GuardedInput> guarded_input(float cx, float cy, int left, int middle, int right)
{
    auto g = std::make_unique<GuardedInput>();
    std::memset(g.get(), guard_byte, sizeof *g);
    g->input.cursor_x = cx;
    g->input.cursor_y = cy;
    g->input.button_held[button_left] = left;
    g->input.button_held[button_middle] = middle;
    g->input.button_held[button_right] = right;
    for (int& up : g->input.seen_up) up = 0;
    return g;
}

bool guards_intact(const GuardedInput& g)
{
    for (const unsigned char b : g.before)
        if (b != guard_byte) return false;
    for (const unsigned char b : g.after)
        if (b != guard_byte) return false;
    return true;
}

constexpr WindowSize window_800x600{800, 600};

TEST(Input, PressAndReleaseSetAndClearOneFlag)
{
    View view = whole_view();
    for (int button = 0; button < 3; ++button) {
        SCOPED_TRACE(button);
        auto g = guarded_input(1.0f, 2.0f, 0, 0, 0);
        on_mouse(g->input, view, window_800x600, button, 0, 400, 300);
        EXPECT_FLOAT_EQ(g->input.cursor_x, 40.5f);
        EXPECT_FLOAT_EQ(g->input.cursor_y, 30.5f);
        for (int b = 0; b < 3; ++b) EXPECT_EQ(g->input.button_held[b], b == button ? 1 : 0);

        // Pressing twice keeps it down; the release clears only this one.
        on_mouse(g->input, view, window_800x600, button, 0, 400, 300);
        g->input.button_held[(button + 1) % 3] = 1;
        on_mouse(g->input, view, window_800x600, button, 1, 0, 600);
        EXPECT_FLOAT_EQ(g->input.cursor_x, 0.0f);
        EXPECT_FLOAT_EQ(g->input.cursor_y, 0.0f);
        EXPECT_EQ(g->input.button_held[button], 0);
        EXPECT_EQ(g->input.button_held[(button + 1) % 3], 1);
        EXPECT_TRUE(guards_intact(*g));
    }
}

TEST(Input, ReleaseOutsideTheWindowClearsTheFlag)
{
    View view = whole_view();
    auto g = guarded_input(40.5f, 30.5f, 0, 0, 1);
    on_mouse(g->input, view, window_800x600, button_right, 1, -80, 700);
    EXPECT_EQ(g->input.button_held[button_right], 0);
    EXPECT_FLOAT_EQ(g->input.cursor_x, -8.1f);
    EXPECT_LT(g->input.cursor_y, 0.0f);
}

TEST(Input, OtherStatesLeaveTheFlags)
{
    View view = whole_view();
    for (const int state : {2, -1, 7}) {
        SCOPED_TRACE(state);
        auto g = guarded_input(1.0f, 2.0f, 1, 0, 1);
        on_mouse(g->input, view, window_800x600, button_left, state, 400, 300);
        on_mouse(g->input, view, window_800x600, button_middle, state, 400, 300);
        EXPECT_EQ(g->input.button_held[button_left], 1);
        EXPECT_EQ(g->input.button_held[button_middle], 0);
        EXPECT_EQ(g->input.button_held[button_right], 1);
        EXPECT_TRUE(guards_intact(*g));
    }
}

// The wheel's notches zoom the view; no button number beyond the three,
// the wheel's included, touches a held flag or writes outside the state.
TEST(Input, WheelAndExtraButtonsLeaveTheFlags)
{
    for (const int button : {3, 4, 5, 6, 7, 8, 9, -1, 1000}) {
        for (const int state : {0, 1}) {
            SCOPED_TRACE(::testing::Message() << "button " << button << " state " << state);
            View view = whole_view();
            auto g = guarded_input(1.0f, 2.0f, 0, 1, 0);
            on_mouse(g->input, view, window_800x600, button, state, 400, 300);
            EXPECT_EQ(g->input.button_held[button_left], 0);
            EXPECT_EQ(g->input.button_held[button_middle], 1);
            EXPECT_EQ(g->input.button_held[button_right], 0);
            // The cursor moves first, whatever the button, and holds the
            // position, never a flag written over it; a notch at the centre
            // keeps the centre under the pointer.
            EXPECT_FLOAT_EQ(g->input.cursor_x, 40.5f);
            EXPECT_FLOAT_EQ(g->input.cursor_y, 30.5f);
            EXPECT_TRUE(guards_intact(*g));
            // Only the press of wheel up zooms in; wheel down at the whole
            // field, a release or another button leaves the view whole.
            EXPECT_EQ(view.notches, button == button_wheel_up && state == 0 ? 1 : 0);
        }
    }
}

TEST(Input, WheelNotchesZoomAboutThePointer)
{
    View view = whole_view();
    InputState input{};
    // Three notches in at pixel (200, 450), then one out: the cursor stays the
    // field point under the pointer, (20.25, 15.25).
    for (const int button : {3, 3, 3, 4}) {
        on_mouse(input, view, window_800x600, button, 0, 200, 450);
        on_mouse(input, view, window_800x600, button, 1, 200, 450);
        EXPECT_NEAR(input.cursor_x, 20.25f, 1e-4f);
        EXPECT_NEAR(input.cursor_y, 15.25f, 1e-4f);
    }
    EXPECT_EQ(view.notches, 2);
    // Zoomed, a pixel further right is a smaller step in the field.
    on_motion(input, view, window_800x600, 201, 450);
    EXPECT_NEAR(input.cursor_x - 20.25f, 81.0f / 800.0f / 1.5625f, 1e-4f);
}

// An arrow key pans the view while a button is held and the pointer stands
// still: the cursor follows the point now drawn under it.
TEST(Input, CursorFollowsTheView)
{
    View view = whole_view();
    InputState input{};
    on_mouse(input, view, window_800x600, 3, 0, 400, 300);
    on_mouse(input, view, window_800x600, 3, 1, 400, 300);
    on_mouse(input, view, window_800x600, button_left, 0, 400, 300);
    const float before = input.cursor_x;
    view_pan(view, 1, 0);
    EXPECT_FLOAT_EQ(input.cursor_x, before);  // not until told
    cursor_follow_view(input, view, window_800x600);
    EXPECT_NEAR(input.cursor_x - before, 81.0 / 1.25 * view_pan_share, 1e-4);
    EXPECT_FLOAT_EQ(input.cursor_y, 30.5f);
    view_reset(view);
    cursor_follow_view(input, view, window_800x600);
    EXPECT_FLOAT_EQ(input.cursor_x, 40.5f);
    EXPECT_EQ(input.button_held[button_left], 1);
}

// Held flags against the server's button state at successive frame starts.
TEST(Input, LostReleaseIsClearedAtTheSecondFrameSeenUp)
{
    struct Case {
        const char* name;
        std::vector<std::array<bool, 3>> server;  // left, middle, right down, a frame each
        std::array<int, 3> held_after;
    };
    const Case cases[] = {
        {"all_still_down", {{true, true, true}, {true, true, true}, {true, true, true}}, {1, 1, 1}},
        {"one_frame_up_is_grace", {{false, false, false}}, {1, 1, 1}},
        {"two_frames_up_clear", {{false, true, true}, {false, true, true}}, {0, 1, 1}},
        {"up_down_up_starts_again", {{true, false, true}, {true, true, true}, {true, false, true}},
         {1, 1, 1}},
        {"each_button_alone", {{true, true, false}, {true, false, false}, {false, false, false}},
         {1, 0, 0}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        auto g = guarded_input(1.0f, 2.0f, 1, 1, 1);
        for (const auto& frame : c.server)
            release_lost_buttons(g->input, PointerButtons{{frame[0], frame[1], frame[2]}});
        for (int b = 0; b < 3; ++b) EXPECT_EQ(g->input.button_held[b], c.held_after[b]) << b;
        EXPECT_TRUE(guards_intact(*g));
    }
}

TEST(Input, ReleaseLostButtonsNeverPressesOne)
{
    auto g = guarded_input(1.0f, 2.0f, 0, 0, 0);
    for (int frame = 0; frame < 3; ++frame)
        release_lost_buttons(g->input, PointerButtons{{true, true, true}});
    for (int b = 0; b < 3; ++b) EXPECT_EQ(g->input.button_held[b], 0);
}

TEST(Input, AnEventBetweenFramesStartsTheCountAgain)
{
    View view = whole_view();
    // Up at one frame start, pressed again by an event before the next: the
    // next frame's "up" (the press not yet seen by the query) is grace again.
    auto g = guarded_input(1.0f, 2.0f, 1, 0, 0);
    release_lost_buttons(g->input, PointerButtons{{false, false, false}});
    on_mouse(g->input, view, window_800x600, button_left, 0, 400, 300);
    release_lost_buttons(g->input, PointerButtons{{false, false, false}});
    EXPECT_EQ(g->input.button_held[button_left], 1);
    release_lost_buttons(g->input, PointerButtons{{false, false, false}});
    EXPECT_EQ(g->input.button_held[button_left], 0);
}

TEST(Input, WindowWithoutAreaKeepsTheCursor)
{
    View view = whole_view();
    auto g = guarded_input(12.0f, 34.0f, 0, 0, 0);
    on_mouse(g->input, view, WindowSize{0, 0}, button_left, 0, 400, 300);
    EXPECT_EQ(g->input.cursor_x, 12.0f);
    EXPECT_EQ(g->input.cursor_y, 34.0f);
    // The press itself still counts.
    EXPECT_EQ(g->input.button_held[button_left], 1);

    on_motion(g->input, view, WindowSize{800, 0}, 100, 100);
    EXPECT_EQ(g->input.cursor_x, 12.0f);
    EXPECT_EQ(g->input.cursor_y, 34.0f);
    on_mouse(g->input, view, WindowSize{0, 600}, button_left, 1, 400, 300);
    EXPECT_EQ(g->input.button_held[button_left], 0);
    EXPECT_EQ(g->input.cursor_x, 12.0f);
    EXPECT_TRUE(guards_intact(*g));
}

TEST(Input, MotionMovesOnlyTheCursor)
{
    View view = whole_view();
    auto g = guarded_input(0.0f, 0.0f, 1, 0, 1);
    on_motion(g->input, view, WindowSize{1600, 600}, 800, 300);
    EXPECT_FLOAT_EQ(g->input.cursor_x, 40.5f);
    EXPECT_FLOAT_EQ(g->input.cursor_y, 30.5f);
    EXPECT_EQ(g->input.button_held[button_left], 1);
    EXPECT_EQ(g->input.button_held[button_middle], 0);
    EXPECT_EQ(g->input.button_held[button_right], 1);
    EXPECT_TRUE(guards_intact(*g));
}

// The dispatch scene: particle 0 fixed at (20, 20), particle 1 moving at
// (25, 20), one joint between them; empty space at (50, 40).
constexpr float on_p0_x = 20.4f;  // inside particle 0 (radius at least 1), off its centre
constexpr float on_p0_y = 20.3f;
constexpr float empty_x = 50.0f;
constexpr float empty_y = 40.0f;

std::unique_ptr<World> dispatch_scene()
{
    auto world = make_world(default_settings());
    add_particle(*world, 20.0f, 20.0f, 0);
    add_particle(*world, 25.0f, 20.0f, 1);
    return world;
}

struct DispatchCase {
    const char* name;
    Modifiers mods;
    int left, middle, right;
    bool on_particle;  // cursor over particle 0, else in empty space
    void (*check)(const World& world);
};

void PrintTo(const DispatchCase& c, std::ostream* os)
{
    *os << c.name;
}

// Nothing changed from the scene.
void unchanged(const World& w)
{
    EXPECT_EQ(w.particle_count, 2);
    EXPECT_EQ(w.joint_count, 1);
    EXPECT_EQ(w.particles[0].moving, 0);
    EXPECT_EQ(w.particles[0].x, 20.0f);
    EXPECT_EQ(w.particles[0].y, 20.0f);
    EXPECT_EQ(w.particles[1].moving, 1);
}

constexpr Modifiers no_mods{false, false, false};
constexpr Modifiers shift{true, false, false};
constexpr Modifiers ctrl{false, true, false};
constexpr Modifiers alt{false, false, true};

const DispatchCase dispatch_cases[] = {
    {"no_button", no_mods, 0, 0, 0, true, unchanged},
    {"shift_no_button", shift, 0, 0, 0, false, unchanged},

    // Shift: adding and deleting.
    {"shift_left_adds_fixed", shift, 1, 0, 0, false,
     [](const World& w) {
         ASSERT_EQ(w.particle_count, 3);
         EXPECT_EQ(w.particles[2].moving, 0);
         EXPECT_FLOAT_EQ(w.particles[2].x, empty_x);
         EXPECT_FLOAT_EQ(w.particles[2].y, empty_y);
     }},
    {"shift_right_adds_moving", shift, 0, 0, 1, false,
     [](const World& w) {
         ASSERT_EQ(w.particle_count, 3);
         EXPECT_EQ(w.particles[2].moving, 1);
         EXPECT_FLOAT_EQ(w.particles[2].x, empty_x);
     }},
    {"shift_middle_deletes", shift, 0, 1, 0, true,
     [](const World& w) {
         ASSERT_EQ(w.particle_count, 1);
         EXPECT_EQ(w.joint_count, 0);
         EXPECT_EQ(w.particles[0].moving, 1);
         EXPECT_FLOAT_EQ(w.particles[0].x, 25.0f);
     }},
    {"shift_left_over_a_particle_adds_nothing", shift, 1, 0, 0, true, unchanged},
    {"shift_middle_in_empty_space_deletes_nothing", shift, 0, 1, 0, false, unchanged},
    // With Shift, Ctrl and Alt are not looked at.
    {"shift_ctrl_right_adds", {true, true, false}, 0, 0, 1, false,
     [](const World& w) {
         ASSERT_EQ(w.particle_count, 3);
         EXPECT_EQ(w.particles[2].moving, 1);
     }},
    {"shift_alt_left_adds", {true, false, true}, 1, 0, 0, false,
     [](const World& w) {
         ASSERT_EQ(w.particle_count, 3);
         EXPECT_EQ(w.particles[2].moving, 0);
     }},
    {"shift_ctrl_alt_middle_deletes", {true, true, true}, 0, 1, 0, true,
     [](const World& w) { EXPECT_EQ(w.particle_count, 1); }},
    // Left before right: the fixed particle is added first and the moving one
    // then finds the spot taken.
    {"shift_left_right_adds_one_fixed", shift, 1, 0, 1, false,
     [](const World& w) {
         ASSERT_EQ(w.particle_count, 3);
         EXPECT_EQ(w.particles[2].moving, 0);
     }},
    // Middle last: it deletes what left or right has just added.
    {"shift_left_middle_adds_then_deletes", shift, 1, 1, 0, false, unchanged},
    {"shift_right_middle_adds_then_deletes", shift, 0, 1, 1, false, unchanged},
    {"shift_all_three_adds_fixed_then_deletes", shift, 1, 1, 1, false, unchanged},

    // No modifier: dragging, fixing and freeing, cutting joints.
    {"left_drags_to_the_cursor", no_mods, 1, 0, 0, true,
     [](const World& w) {
         ASSERT_EQ(w.particle_count, 2);
         EXPECT_FLOAT_EQ(w.particles[0].x, on_p0_x);
         EXPECT_FLOAT_EQ(w.particles[0].y, on_p0_y);
         EXPECT_EQ(w.particles[0].moving, 0);
         EXPECT_EQ(w.joint_count, 1);
     }},
    {"right_toggles_moving", no_mods, 0, 0, 1, true,
     [](const World& w) {
         ASSERT_EQ(w.particle_count, 2);
         EXPECT_EQ(w.particles[0].moving, 1);
         EXPECT_EQ(w.particles[0].x, 20.0f);
         EXPECT_EQ(w.joint_count, 1);
     }},
    {"middle_unjoins", no_mods, 0, 1, 0, true,
     [](const World& w) {
         EXPECT_EQ(w.particle_count, 2);
         EXPECT_EQ(w.joint_count, 0);
         EXPECT_EQ(w.particles[0].moving, 0);
     }},
    {"all_three_in_one_frame", no_mods, 1, 1, 1, true,
     [](const World& w) {
         ASSERT_EQ(w.particle_count, 2);
         EXPECT_FLOAT_EQ(w.particles[0].x, on_p0_x);
         EXPECT_EQ(w.particles[0].moving, 1);
         EXPECT_EQ(w.joint_count, 0);
     }},
    {"buttons_in_empty_space_do_nothing", no_mods, 1, 1, 1, false, unchanged},

    // Ctrl or Alt without Shift: editing is suspended.
    {"ctrl_suspends", ctrl, 1, 1, 1, true, unchanged},
    {"alt_suspends", alt, 1, 1, 1, true, unchanged},
    {"ctrl_alt_suspend", {false, true, true}, 1, 1, 1, true, unchanged},
    {"ctrl_suspends_in_empty_space", ctrl, 1, 1, 1, false, unchanged},
};

class DispatchTable : public ::testing::TestWithParam<DispatchCase> {};

TEST_P(DispatchTable, ActsOnTheWorld)
{
    const DispatchCase& c = GetParam();
    auto world = dispatch_scene();
    ASSERT_EQ(world->particle_count, 2);
    ASSERT_EQ(world->joint_count, 1);

    InputState input{};
    input.cursor_x = c.on_particle ? on_p0_x : empty_x;
    input.cursor_y = c.on_particle ? on_p0_y : empty_y;
    input.button_held[button_left] = c.left;
    input.button_held[button_middle] = c.middle;
    input.button_held[button_right] = c.right;
    dispatch_pointer_actions(unkept, *world, input, c.mods);
    c.check(*world);
    EXPECT_EQ(check_world(*world), "");
}

INSTANTIATE_TEST_SUITE_P(Input, DispatchTable, ::testing::ValuesIn(dispatch_cases),
                         [](const ::testing::TestParamInfo<DispatchCase>& info) {
                             return std::string(info.param.name);
                         });

TEST(Input, HeldRightButtonFlipsOnEveryFrame)
{
    auto world = dispatch_scene();
    InputState input{};
    input.cursor_x = on_p0_x;
    input.cursor_y = on_p0_y;
    input.button_held[button_right] = 1;
    for (int frame = 1; frame <= 5; ++frame) {
        dispatch_pointer_actions(unkept, *world, input, no_mods);
        EXPECT_EQ(world->particles[0].moving, frame % 2) << "frame " << frame;
    }
}

TEST(Input, ShiftSampledPerFrameSwitchesTheOperation)
{
    // The same held button adds with Shift and toggles without it.
    auto world = dispatch_scene();
    InputState input{};
    input.cursor_x = empty_x;
    input.cursor_y = empty_y;
    input.button_held[button_right] = 1;
    dispatch_pointer_actions(unkept, *world, input, shift);
    ASSERT_EQ(world->particle_count, 3);
    ASSERT_EQ(world->particles[2].moving, 1);
    dispatch_pointer_actions(unkept, *world, input, no_mods);
    EXPECT_EQ(world->particle_count, 3);
    EXPECT_EQ(world->particles[2].moving, 0);
}

TEST(Input, SweepWithShiftLaysATrail)
{
    View view = whole_view();
    // Shift and the left button swept across: fixed particles wherever there
    // is room, none closer than twice the largest radius.
    auto world = make_world(default_settings());
    InputState input{};
    input.button_held[button_left] = 1;
    for (int mx = 80; mx <= 720; mx += 8) {
        on_motion(input, view, window_800x600, mx, 300);
        dispatch_pointer_actions(unkept, *world, input, shift);
    }
    EXPECT_GT(world->particle_count, 10);
    for (int i = 0; i < world->particle_count; ++i) EXPECT_EQ(world->particles[i].moving, 0);
    EXPECT_EQ(check_world(*world), "");
}

}  // namespace

// Loose: the same sweep lays the same particles, and not one joint.
TEST(Input, LooseSweepLaysTheSameTrailWithoutJoints)
{
    const View view = whole_view();
    auto joined = make_world(default_settings());
    auto loose = make_world(default_settings());
    InputState input{};
    input.button_held[button_right] = 1;
    const Modifiers shift{true, false, false};
    for (int mx = 80; mx <= 720; mx += 8) {
        on_motion(input, view, window_800x600, mx, 300 + mx / 20);
        EXPECT_EQ(dispatch_pointer_actions(unkept, *joined, input, shift).deleted, -1);
        EXPECT_EQ(dispatch_pointer_actions(unkept, *loose, input, shift, true).deleted, -1);
    }
    ASSERT_GT(joined->joint_count, 10);
    EXPECT_EQ(loose->joint_count, 0);
    EXPECT_EQ(loose->particle_count, joined->particle_count);
    joined->joint_count = 0;
    EXPECT_EQ(state_difference(*joined, *loose), "");
    // A loose delete reports the particle it took, the lowest-indexed one under the cursor.
    input.button_held[button_right] = 0;
    input.button_held[button_middle] = 1;
    input.cursor_x = loose->particles[3].x;
    input.cursor_y = loose->particles[3].y;
    EXPECT_EQ(dispatch_pointer_actions(unkept, *loose, input, shift, true).deleted, 3);
    EXPECT_EQ(dispatch_pointer_actions(unkept, *loose, input, Modifiers{false, false, false}, true).deleted,
              -1);
}
