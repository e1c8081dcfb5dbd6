#include <gtest/gtest.h>

#include <memory>
#include <sstream>
#include <string>

#include "app/controls.h"
#include "app/strokes.h"
#include "sim/demo_scenes.h"
#include "sim/sim_fixture.h"
#include "test_support.h"

namespace {

// A world, its history and the controls, run through frames as the display
// callback runs them: keys, stroke, pointer, physics, the screenshot, then
// the frame's end.
struct Shell {
    std::unique_ptr<World> world = make_world(default_settings());
    std::unique_ptr<History> history = std::make_unique<History>();
    Controls controls{};
    KeyInput keys{};
    InputState input{};
    Strokes strokes{};
    WorldChanges changes;
    FrameLoop loop{};
    int now = 0;
    int steps_run = 0;
    int screenshots = 0;

    Shell()
    {
        history_init(*history);
        frame_loop_init(loop, 300, 0);
    }

    // One frame `frame_ms` after the last; true when a title was written.
    bool frame(int frame_ms, TitleFigures* title = nullptr)
    {
        now += frame_ms;
        frame_begin(loop, now);
        run_key_actions(controls, keys, changes, *world, *history, now);
        run_strokes(strokes, controls, changes, *world, *history, input, world->settings,
                    StrokeFrame{Modifiers{false, false, false}, now, loop.step_interval_ms});
        for (int steps = physics_steps_due(controls, loop); steps > 0; --steps) {
            physics_step(*world);
            ++steps_run;
        }
        if (screenshot_due(controls)) ++screenshots;
        TitleFigures t{};
        const bool titled = frame_end(loop, now, now, t);
        if (titled && title != nullptr) *title = t;
        return titled;
    }

    // Frames of frame_ms until the next title; its figures.
    TitleFigures next_title(int frame_ms = 1)
    {
        TitleFigures t{};
        while (!frame(frame_ms, &t)) {}
        return t;
    }

    void press(KeyAction a)
    {
        key_press(keys, a, now);
        key_release(keys, a);
    }
};

}  // namespace

TEST(PausedFrames, NoStepAndNoBacklogAfterALongPause)
{
    Shell s;
    EXPECT_EQ(s.next_title().pps, 300);
    s.press(KeyAction::pause);
    const float accumulator = s.loop.accumulator_ms;
    // A long pause of 1 ms frames, then one of five seconds.
    for (int k = 0; k < 3; ++k) EXPECT_EQ(s.next_title().pps, 0);
    s.frame(5000);
    EXPECT_EQ(s.loop.accumulator_ms, accumulator) << "the accumulator grew while paused";
    EXPECT_EQ(s.steps_run, 300) << "only the first second ran";

    s.press(KeyAction::pause);
    // The period the long frame left ends with FPS 1; from then on the
    // running rate, not a catch-up burst.
    while (s.loop.stats.period_ms > 1000.0f) s.frame(1);
    for (int k = 0; k < 2; ++k) EXPECT_NEAR(s.next_title().pps, 300, 1);
}

TEST(PausedFrames, EachNIsOneStepCountedInPps)
{
    Shell s;
    s.press(KeyAction::pause);
    s.next_title();
    const int before = s.steps_run;
    for (int k = 0; k < 3; ++k) {
        s.press(KeyAction::step);
        s.frame(1);
        EXPECT_EQ(s.steps_run, before + k + 1);
        s.frame(1);
        EXPECT_EQ(s.steps_run, before + k + 1) << "one step per N";
    }
    EXPECT_EQ(s.next_title().pps, 3);
    EXPECT_EQ(s.next_title().pps, 0);
}

TEST(PausedFrames, NHeldRepeatsAndNWhileRunningDoesNothing)
{
    Shell s;
    s.next_title();
    // Running: N adds no step to the 300 a second.
    for (int k = 0; k < 20; ++k) s.press(KeyAction::step), s.frame(1);
    EXPECT_EQ(s.next_title().pps, 300);

    s.press(KeyAction::pause);
    s.next_title();
    key_press(s.keys, KeyAction::step, s.now);
    const int before = s.steps_run;
    for (int t = 0; t < key_repeat_delay_ms + 10 * key_repeat_interval_ms; ++t) s.frame(1);
    key_release(s.keys, KeyAction::step);
    // The press, then repeats at the delay and at each of ten intervals after it.
    EXPECT_EQ(s.steps_run - before, 1 + 1 + 10);
    for (int t = 0; t < 500; ++t) s.frame(1);
    EXPECT_EQ(s.steps_run - before, 1 + 1 + 10);
}

// Resuming clears a step asked for but not yet taken.
TEST(PausedFrames, PauseTwiceInOneFrameLeavesNoStepBehind)
{
    Shell s;
    s.press(KeyAction::pause);
    s.frame(1);
    s.press(KeyAction::step);
    s.press(KeyAction::pause);
    s.press(KeyAction::pause);
    const int before = s.steps_run;
    s.frame(1);
    s.frame(1);
    EXPECT_EQ(s.steps_run, before);
}

TEST(PausedFrames, MouseStillEditsTheFrozenWorld)
{
    Shell s;
    s.press(KeyAction::pause);
    s.frame(1);
    add_particle(*s.world, 40.0f, 30.0f, 1);
    const float y = s.world->particles[0].y;
    for (int k = 0; k < 100; ++k) s.frame(1);
    EXPECT_EQ(s.world->particles[0].y, y) << "a paused world does not fall";

    s.input.cursor_x = 40.0f;
    s.input.cursor_y = 30.0f;
    s.input.button_held[button_left] = 1;
    for (int k = 0; k < 10; ++k) {
        s.input.cursor_x += 0.5f;
        s.frame(1);
    }
    s.input.button_held[button_left] = 0;
    s.frame(1);
    EXPECT_EQ(s.world->particles[0].x, 45.0f) << "dragged while paused";
    EXPECT_EQ(s.world->particles[0].y, 30.0f);
    EXPECT_EQ(s.history->undo_count, 1) << "the drag is an undo step";
}

// A stroke, from the first button down to the last up, is one undo step,
// however many frames and buttons it spans.
TEST(Strokes, OneUndoStepPerStroke)
{
    Shell s;
    build_demo_scene(*s.world, 3);
    s.frame(1);
    const auto before = snapshot(*s.world);
    const Particle p = s.world->particles[5];
    s.input.cursor_x = p.x;
    s.input.cursor_y = p.y;
    s.input.button_held[button_middle] = 1;  // cut its joints
    for (int k = 0; k < 10; ++k) s.frame(1);
    s.input.button_held[button_left] = 1;    // and drag it, in the same stroke
    for (int k = 0; k < 20; ++k) {
        s.input.cursor_x += 0.3f;
        s.frame(1);
    }
    s.input.button_held[button_middle] = 0;
    s.frame(1);
    s.input.button_held[button_left] = 0;
    for (int k = 0; k < 10; ++k) s.frame(1);
    EXPECT_EQ(s.history->undo_count, 1);

    s.press(KeyAction::undo);
    s.press(KeyAction::pause);  // keep the restored state still to compare it
    s.frame(1);
    EXPECT_EQ(state_difference(*s.world, *before), "");
    EXPECT_EQ(check_world(*s.world), "");
}

// An undo while a button is held: what the held button does afterwards is a
// new change, which drops the redo step.
TEST(Strokes, UndoDuringAStrokeStartsANewOne)
{
    Shell s;
    s.press(KeyAction::pause);
    s.frame(1);
    add_particle(*s.world, 40.0f, 30.0f, 0);
    s.input.cursor_x = 40.0f;
    s.input.cursor_y = 30.0f;
    s.input.button_held[button_left] = 1;
    s.frame(1);
    ASSERT_EQ(s.history->undo_count, 1);
    s.press(KeyAction::undo);
    s.frame(1);
    EXPECT_EQ(s.history->undo_count, 1) << "the undo, then a new step for the held button";
    EXPECT_EQ(s.history->redo_count, 0);
}

TEST(KeyActions, ClearSceneUndoRedo)
{
    Shell s;
    s.press(KeyAction::scene_4);
    s.frame(1);
    const int scene_particles = s.world->particle_count;
    ASSERT_GT(scene_particles, 0);
    s.press(KeyAction::pause);
    s.frame(1);
    const auto scene = snapshot(*s.world);

    s.press(KeyAction::clear);
    s.frame(1);
    EXPECT_EQ(s.world->particle_count, 0);
    EXPECT_EQ(s.world->joint_count, 0);
    s.press(KeyAction::undo);
    s.frame(1);
    EXPECT_EQ(state_difference(*s.world, *scene), "");
    s.press(KeyAction::redo);
    s.frame(1);
    EXPECT_EQ(s.world->particle_count, 0);
    s.press(KeyAction::undo);
    s.press(KeyAction::undo);
    s.frame(1);
    EXPECT_EQ(s.world->particle_count, 0) << "back before the scene";
    EXPECT_EQ(check_world(*s.world), "");
    s.press(KeyAction::undo);
    s.frame(1);
    EXPECT_EQ(s.world->particle_count, 0) << "nothing more to undo";
    s.press(KeyAction::redo);
    s.frame(1);
    EXPECT_EQ(state_difference(*s.world, *scene), "");
}

TEST(KeyActions, HelpPanelPauseAndQuitFlags)
{
    Shell s;
    const Controls start = s.controls;
    EXPECT_FALSE(start.panel_shown);
    s.press(KeyAction::panel);
    s.frame(1);
    EXPECT_TRUE(s.controls.panel_shown);
    s.press(KeyAction::panel);
    s.frame(1);
    EXPECT_FALSE(s.controls.panel_shown);
    EXPECT_FALSE(start.help_shown);
    EXPECT_FALSE(start.paused);
    s.press(KeyAction::help);
    s.frame(1);
    EXPECT_TRUE(s.controls.help_shown);
    s.press(KeyAction::help);
    s.press(KeyAction::pause);
    s.frame(1);
    EXPECT_FALSE(s.controls.help_shown);
    EXPECT_TRUE(s.controls.paused);
    EXPECT_FALSE(s.controls.quit_wanted);
    s.press(KeyAction::quit);
    s.frame(1);
    EXPECT_TRUE(s.controls.quit_wanted);
    EXPECT_EQ(s.history->undo_count, 0) << "none of these is an undo step";
}

// The view's keys only ask; the program moves the view. None is an undo step
// or touches the world.
TEST(KeyActions, ViewKeysAskForPansAndAReset)
{
    Shell s;
    s.press(KeyAction::scene_1);
    s.press(KeyAction::pause);
    s.frame(1);
    const auto scene = snapshot(*s.world);
    const int undo_steps = s.history->undo_count;
    for (const KeyAction a : {KeyAction::view_right, KeyAction::view_right, KeyAction::view_up,
                              KeyAction::view_left, KeyAction::view_up})
        s.press(a);
    s.frame(1);
    EXPECT_EQ(s.controls.pan_right, 1);
    EXPECT_EQ(s.controls.pan_up, 2);
    EXPECT_FALSE(s.controls.view_reset_wanted);
    // A reset drops the presses before it, not those after.
    s.press(KeyAction::view_reset);
    s.press(KeyAction::view_down);
    s.frame(1);
    EXPECT_TRUE(s.controls.view_reset_wanted);
    EXPECT_EQ(s.controls.pan_right, 0);
    EXPECT_EQ(s.controls.pan_up, -1);
    EXPECT_EQ(s.history->undo_count, undo_steps);
    EXPECT_EQ(state_difference(*s.world, *scene), "");
}

// P held through the window system's auto-repeat (a press every 33 ms, as
// GLUT passes them on) writes one shot, in the next frame only; another P
// after the release writes one more, paused or not.
TEST(KeyActions, EachPWritesOneScreenshot)
{
    Shell s;
    const Key p{'p', false};
    for (int t = 0; t < 2000; t += 33) {
        if (key_went_down(s.keys, p, false, s.now)) key_press(s.keys, key_action(p, false), s.now);
        s.frame(33);
        EXPECT_EQ(s.screenshots, 1) << "at " << t << " ms of the hold";
    }
    key_went_up(s.keys, p, false);
    key_release(s.keys, key_action(p, false));
    for (int k = 0; k < 10; ++k) s.frame(16);
    EXPECT_EQ(s.screenshots, 1);

    s.press(KeyAction::pause);
    s.press(KeyAction::screenshot);
    s.frame(16);
    EXPECT_EQ(s.screenshots, 2);
    for (int k = 0; k < 10; ++k) s.frame(16);
    EXPECT_EQ(s.screenshots, 2);
    EXPECT_EQ(s.history->undo_count, 0) << "a screenshot is no undo step";
}

// Held, an arrow repeats on the program's clock, as N, Z and Y do.
TEST(KeyActions, HeldArrowRepeats)
{
    Shell s;
    key_press(s.keys, KeyAction::view_left, s.now);
    s.frame(1);
    EXPECT_EQ(s.controls.pan_right, -1);
    s.frame(key_repeat_delay_ms);
    EXPECT_EQ(s.controls.pan_right, -2);
    for (int k = 0; k < 5; ++k) s.frame(key_repeat_interval_ms);
    EXPECT_EQ(s.controls.pan_right, -7);
    key_release(s.keys, KeyAction::view_left);
    s.frame(key_repeat_delay_ms);
    EXPECT_EQ(s.controls.pan_right, -7);
}

TEST(KeyActions, BSwitchesPaintingWithALineAndAMessage)
{
    Shell s;
    std::ostringstream out, err;
    apply_key_action(s.controls, s.changes, *s.world, *s.history, KeyAction::joints, out, err);
    EXPECT_TRUE(s.controls.paint_loose);
    EXPECT_STREQ(s.controls.message.text, "Painting loose particles, without joints");
    apply_key_action(s.controls, s.changes, *s.world, *s.history, KeyAction::joints, out, err);
    EXPECT_FALSE(s.controls.paint_loose);
    EXPECT_EQ(out.str(), "Painting loose particles, without joints\nPainting joined particles\n");
    EXPECT_EQ(err.str(), "");
    EXPECT_EQ(s.controls.message.kind, MessageKind::normal);
    EXPECT_EQ(s.history->undo_count, 0);
}

// Undo and redo print nothing; the window says what they did, or that there
// was nothing to do.
TEST(KeyActions, UndoAndRedoSayWhatTheyDidInTheWindowOnly)
{
    Shell s;
    std::ostringstream out, err;
    const auto key = [&](KeyAction a) {
        apply_key_action(s.controls, s.changes, *s.world, *s.history, a, out, err);
        return std::string(s.controls.message.text);
    };
    EXPECT_EQ(key(KeyAction::undo), "Nothing to undo");
    EXPECT_EQ(s.controls.message.kind, MessageKind::failure);
    key(KeyAction::scene_2);
    EXPECT_EQ(key(KeyAction::undo), "Undone: 0 steps left to undo, 1 to redo");
    EXPECT_EQ(s.controls.message.kind, MessageKind::normal);
    EXPECT_EQ(key(KeyAction::redo), "Redone: 1 steps left to undo, 0 to redo");
    EXPECT_EQ(key(KeyAction::redo), "Nothing to redo");
    EXPECT_EQ(out.str() + err.str(), "");
}

// H shows the help's first page, turns the pages the last layout had, and
// hides it after the last; with one page it shows and hides as ever.
TEST(KeyActions, HTurnsTheHelpsPagesThenHides)
{
    Shell s;
    const auto h = [&] {
        apply_key_action(s.controls, s.changes, *s.world, *s.history, KeyAction::help);
        return s.controls.help_shown ? s.controls.help_page : -1;
    };
    EXPECT_EQ(h(), 0);
    EXPECT_EQ(h(), -1);
    s.controls.help_pages = 3;
    EXPECT_EQ(h(), 0);
    EXPECT_EQ(h(), 1);
    EXPECT_EQ(h(), 2);
    EXPECT_EQ(h(), -1);
    EXPECT_EQ(h(), 0) << "shown again from the first page";
}
