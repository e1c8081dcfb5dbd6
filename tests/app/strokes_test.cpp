#include <gtest/gtest.h>

#include <cmath>
#include <memory>
#include <ostream>
#include <vector>

#include "app/controls.h"
#include "app/strokes.h"
#include "sim/sim_fixture.h"
#include "test_support.h"

namespace {

constexpr Modifiers none{false, false, false};
constexpr Modifiers shift{true, false, false};
constexpr Modifiers ctrl{false, true, false};

// A desk: the world without gravity and no physics step, a window of 810 x 610
// pixels over the default field (10 pixels a field unit), and the mouse
// driven through the same callbacks and frame stage as the program's.
struct Desk {
    Settings settings = weightless();
    std::unique_ptr<World> world;
    std::unique_ptr<History> history = std::make_unique<History>();
    Controls controls{};
    InputState input{};
    Strokes strokes{};
    WorldChanges changes;
    View view = view_for(settings);
    WindowSize window{810, 610};
    int now = 0;

    explicit Desk(int hold, int throw_on_release = 0)
    {
        settings.hold = hold;
        settings.throw_on_release = throw_on_release;
        world = make_world(settings);
        history_init(*history, 4);
    }

    static int px(float x) { return static_cast<int>(std::lround(x * 10.0f)); }
    static int py(float y) { return static_cast<int>(std::lround(610.0f - y * 10.0f)); }

    void mouse(int button, int state, float x, float y, Modifiers mods)
    {
        on_mouse(input, view, window, button, state, px(x), py(y));
        strokes_on_mouse(strokes, input, button, state, mods);
    }
    void press(int button, float x, float y, Modifiers mods = none)
    {
        mouse(button, 0, x, y, mods);
    }
    void release(int button, float x, float y, Modifiers mods = none)
    {
        mouse(button, 1, x, y, mods);
    }
    void move(float x, float y) { on_motion(input, view, window, px(x), py(y)); }
    void frame(Modifiers mods = none, int ms = 10)
    {
        now += ms;
        run_strokes(strokes, controls, changes, *world, *history, input, settings,
                    StrokeFrame{mods, now, step_interval_for(settings.max_fps)});
    }
    void key(KeyAction action) { apply_key_action(controls, changes, *world, *history, action); }
    const Particle& p(int i) const { return world->particles[i]; }
};

// ---- a left drag ------------------------------------------------------------

struct DragCase {
    const char* name;
    int hold;
    float press_x;          // the press, at y = 30; the particle sits at (20, 30)
    float step;             // field units per motion event (4: 40 pixels)
    int events_per_frame;
    bool carried;           // the particle ends at the release point
};

void PrintTo(const DragCase& c, std::ostream* os)
{
    *os << c.name;
}

const DragCase drag_cases[] = {
    {"hold_fast_path_keeps_its_particle", 1, 20.0f, 4.0f, 1, true},
    {"hold_fast_path_several_events_a_frame", 1, 20.0f, 4.0f, 3, true},
    {"hold_press_beside_grabs_the_first_passed_over", 1, 12.0f, 4.0f, 1, true},
    {"hold_press_beside_fast_path_over_it_between_frames", 1, 12.0f, 4.0f, 4, true},
    {"hold_slow_path", 1, 20.0f, 0.5f, 1, true},
    // The design's drag: a pointer faster than the radius leaves it behind.
    {"no_hold_fast_path_leaves_it_behind", 0, 20.0f, 4.0f, 1, false},
    {"no_hold_press_beside_moves_nothing", 0, 12.0f, 4.0f, 1, false},
    {"no_hold_slow_path_carries_it", 0, 20.0f, 0.5f, 1, true},
};

class DragTable : public ::testing::TestWithParam<DragCase> {};

TEST_P(DragTable, FromPressToRelease)
{
    const DragCase& c = GetParam();
    Desk d(c.hold);
    place_particle(*d.world, 20.0f, 30.0f, 1.5f, 0);
    place_particle(*d.world, 44.0f, 30.0f, 1.5f, 0);  // on the path, after the first
    d.frame();
    d.press(button_left, c.press_x, 30.0f);
    d.frame();
    float x = c.press_x;
    for (int k = 1; x < 60.0f; ++k) {
        x = c.press_x + c.step * static_cast<float>(k);
        if (x > 60.0f) x = 60.0f;
        d.move(x, 30.0f);
        if (k % c.events_per_frame == 0) d.frame();
    }
    d.frame();
    d.release(button_left, 60.0f, 30.0f);
    d.frame();
    d.frame();
    if (c.carried) {
        EXPECT_EQ(d.p(0).x, 60.0f);
        EXPECT_EQ(d.p(0).y, 30.0f);
        EXPECT_EQ(d.p(0).prev_x, 60.0f) << "released at rest";
    } else {
        EXPECT_LT(d.p(0).x, 25.0f) << "left behind near the press";
    }
    if (c.hold) {
        EXPECT_EQ(d.p(1).x, 44.0f) << "one particle only, however many the path passes";
    }
    EXPECT_EQ(check_world(*d.world), "");
}

INSTANTIATE_TEST_SUITE_P(Strokes, DragTable, ::testing::ValuesIn(drag_cases),
                         [](const ::testing::TestParamInfo<DragCase>& info) {
                             return std::string(info.param.name);
                         });

// ---- the right button: flips per stroke -------------------------------------

struct FlipCase {
    int hold;
    int frames;  // frames the button is held over the particle
    int flips;
};

void PrintTo(const FlipCase& c, std::ostream* os)
{
    *os << "hold " << c.hold << ", " << c.frames << " frames";
}

class FlipTable : public ::testing::TestWithParam<FlipCase> {};

TEST_P(FlipTable, FlipsPerStroke)
{
    const FlipCase& c = GetParam();
    Desk d(c.hold);
    place_particle(*d.world, 40.0f, 30.0f, 1.5f, 0);
    for (int stroke = 0; stroke < 3; ++stroke) {
        int flips = 0;
        int moving = d.p(0).moving;
        d.press(button_right, 40.2f, 30.1f);
        for (int f = 0; f < c.frames; ++f) {
            d.frame();
            flips += d.p(0).moving != moving;
            moving = d.p(0).moving;
        }
        d.release(button_right, 40.2f, 30.1f);
        d.frame();
        flips += d.p(0).moving != moving;
        EXPECT_EQ(flips, c.flips) << "stroke " << stroke;
    }
}

INSTANTIATE_TEST_SUITE_P(Strokes, FlipTable,
                         ::testing::Values(FlipCase{1, 1, 1}, FlipCase{1, 2, 1},
                                           FlipCase{1, 30, 1}, FlipCase{0, 1, 1},
                                           FlipCase{0, 2, 2}, FlipCase{0, 30, 30}));

// A sweep flips each particle it passes over once, fast or slow, there and
// back; the particle under a press that then moves flips once too.
TEST(Strokes, HoldSweepFlipsEachParticleOnce)
{
    for (const float step : {0.5f, 4.0f, 15.0f}) {
        Desk d(1);
        for (int k = 0; k < 5; ++k) place_particle(*d.world, 20.0f + 6.0f * k, 30.0f, 1.5f, 0);
        d.press(button_right, 20.0f, 30.0f);
        d.frame();
        for (float x = 20.0f; x < 60.0f;) {
            x = std::fmin(x + step, 60.0f);
            d.move(x, 30.5f);
            d.frame();
        }
        for (float x = 60.0f; x > 10.0f;) {
            x = std::fmax(x - step, 10.0f);
            d.move(x, 29.5f);
            d.frame();
        }
        d.release(button_right, 10.0f, 29.5f);
        d.frame();
        for (int k = 0; k < 5; ++k) EXPECT_EQ(d.p(k).moving, 1) << "particle " << k << ", step " << step;
    }
}

// ---- clicks between two frames ------------------------------------------------

struct ClickCase {
    const char* name;
    int hold;
    int button;
    Modifiers at_press;
    Modifiers at_frame;  // held when the frame comes, after the release
    int particles;       // afterwards; the scene has one at (40, 30)
    int moving0;         // particle 0's moving afterwards
};

void PrintTo(const ClickCase& c, std::ostream* os)
{
    *os << c.name;
}

const ClickCase click_cases[] = {
    {"shift_left_adds_fixed_at_the_press", 0, button_left, shift, none, 2, 0},
    {"shift_right_adds_moving", 1, button_right, shift, none, 2, 0},
    {"shift_middle_deletes", 0, button_middle, shift, none, 0, 0},
    {"right_flips_once", 0, button_right, none, none, 1, 1},
    {"right_flips_once_with_hold", 1, button_right, none, none, 1, 1},
    {"the_press_modifiers_not_the_frames", 0, button_right, none, shift, 1, 1},
    {"ctrl_at_the_press_suspends", 1, button_right, ctrl, none, 1, 0},
};

class ClickTable : public ::testing::TestWithParam<ClickCase> {};

// Pressed over (or, for adding, beside) particle 0, moved away, released:
// one action, where the press was, before the frame that follows.
TEST_P(ClickTable, ActsOnceAtThePress)
{
    const ClickCase& c = GetParam();
    Desk d(c.hold);
    place_particle(*d.world, 40.0f, 30.0f, 1.5f, 0);
    d.frame();
    const float x = c.at_press.shift && c.button != button_middle ? 50.0f : 40.0f;
    d.press(c.button, x, 30.0f, c.at_press);
    d.move(70.0f, 50.0f);
    d.release(c.button, 70.0f, 50.0f, c.at_press);
    for (int f = 0; f < 5; ++f) d.frame(c.at_frame);
    EXPECT_EQ(d.world->particle_count, c.particles);
    if (c.particles > 0) {
        EXPECT_EQ(d.p(0).moving, c.moving0);
    }
    if (c.particles == 2) {
        EXPECT_NEAR(d.p(1).x, 50.0f, 0.05f);
        EXPECT_NEAR(d.p(1).y, 30.0f, 0.05f);
        EXPECT_EQ(d.p(1).moving, c.button == button_right ? 1 : 0);
    }
    EXPECT_EQ(d.history->undo_count, c.particles != 1 || c.moving0 != 0 ? 1 : 0);
    EXPECT_EQ(check_world(*d.world), "");
}

INSTANTIATE_TEST_SUITE_P(Strokes, ClickTable, ::testing::ValuesIn(click_cases),
                         [](const ::testing::TestParamInfo<ClickCase>& info) {
                             return std::string(info.param.name);
                         });

// The buttons by the numbers GLUT passes the program (X's buttons 1, 2, 3
// arrive as 0, 1, 2): with Shift, left adds a fixed particle, right a
// moving one, middle deletes the one under the pointer.
TEST(Strokes, GlutsButtonNumbersAreLeftMiddleRight)
{
    Desk d(0);
    const int glut_left = 0, glut_middle = 1, glut_right = 2;
    d.press(glut_left, 20.0f, 30.0f, shift);
    d.release(glut_left, 20.0f, 30.0f, shift);
    d.frame(shift);
    d.press(glut_right, 60.0f, 30.0f, shift);
    d.release(glut_right, 60.0f, 30.0f, shift);
    d.frame(shift);
    ASSERT_EQ(d.world->particle_count, 2);
    EXPECT_EQ(d.p(0).moving, 0);
    EXPECT_NEAR(d.p(0).x, 20.0f, 0.05f);
    EXPECT_EQ(d.p(1).moving, 1);
    EXPECT_NEAR(d.p(1).x, 60.0f, 0.05f);
    d.press(glut_middle, 20.0f, 30.0f, shift);
    d.release(glut_middle, 20.0f, 30.0f, shift);
    d.frame(shift);
    ASSERT_EQ(d.world->particle_count, 1);
    EXPECT_EQ(d.p(0).moving, 1) << "the middle button deleted the other particle";
}

// Slow frames: every click between two of them acts, each once, as a stroke
// and undo step of its own.
TEST(Strokes, SeveralClicksBetweenTwoFramesEachAct)
{
    Desk d(0);
    d.frame();
    for (int k = 0; k < 5; ++k) {
        d.press(button_left, 10.0f + 10.0f * k, 30.0f, shift);
        d.release(button_left, 10.0f + 10.0f * k, 30.0f, shift);
    }
    d.frame(none, 500);
    EXPECT_EQ(d.world->particle_count, 5);
    EXPECT_EQ(d.history->undo_count, 4) << "a ring of four steps, all taken";
    d.frame(none, 500);
    EXPECT_EQ(d.world->particle_count, 5) << "each acted once";
}

// Frames faster than the click: the held flag acts on each frame, as before,
// and nothing more acts at the release.
TEST(Strokes, ClickSpanningFramesActsAsHeld)
{
    Desk d(0);
    place_particle(*d.world, 40.0f, 30.0f, 1.5f, 0);
    d.press(button_right, 40.0f, 30.0f);
    d.frame();
    d.frame();
    d.frame();
    d.release(button_right, 40.0f, 30.0f);
    d.frame();
    d.frame();
    EXPECT_EQ(d.p(0).moving, 1) << "three frames held, three flips";
}

// A latched left click with hold takes the particle under the press and puts
// it down there at rest; with the design's drag it is moved to the press.
TEST(Strokes, LatchedLeftClickPutsTheParticleAtThePress)
{
    for (const int hold : {0, 1}) {
        Desk d(hold, 1);
        place_particle(*d.world, 40.0f, 30.0f, 1.5f, 1);
        d.frame();
        d.press(button_left, 40.5f, 30.5f);
        d.move(60.0f, 30.0f);
        d.release(button_left, 60.0f, 30.0f);
        d.frame();
        EXPECT_EQ(d.p(0).x, 40.5f) << "hold " << hold;
        EXPECT_EQ(d.p(0).y, 30.5f);
        EXPECT_EQ(d.p(0).prev_x, d.p(0).x) << "no time to throw in";
        EXPECT_EQ(d.p(0).prev_y, d.p(0).y);
    }
}

// ---- undo steps ---------------------------------------------------------------

// A stroke that changes nothing takes no undo step, keeps the redo steps and,
// with a full ring, the oldest step; Z then undoes the change before it.
TEST(Strokes, NoOpStrokeTakesNoUndoStep)
{
    for (const int hold : {0, 1}) {
        Desk d(hold);
        // Five strokes that add: the ring of four keeps the latest four.
        for (int k = 0; k < 5; ++k) {
            d.press(button_left, 10.0f + 10.0f * k, 30.0f);
            d.frame(shift);
            d.release(button_left, 10.0f + 10.0f * k, 30.0f);
            d.frame(shift);
        }
        ASSERT_EQ(d.world->particle_count, 5);
        ASSERT_EQ(d.history->undo_count, 4);
        // Nothing hit: drag, flip and cut in the empty field, a Ctrl click, a
        // long stroke over nothing, and a Shift+middle over nothing.
        const struct {
            int button;
            Modifiers mods;
        } no_ops[] = {{button_left, none},  {button_right, none}, {button_middle, none},
                      {button_left, ctrl},  {button_middle, shift}};
        for (const auto& op : no_ops) {
            d.press(op.button, 40.0f, 50.0f, op.mods);
            for (int f = 0; f < 3; ++f) {
                d.move(40.0f + f, 50.0f);
                d.frame(op.mods);
            }
            d.release(op.button, 43.0f, 50.0f, op.mods);
            d.frame(op.mods);
            d.press(op.button, 40.0f, 50.0f, op.mods);  // and a click between frames
            d.release(op.button, 40.0f, 50.0f, op.mods);
            d.frame(op.mods);
        }
        EXPECT_EQ(d.history->undo_count, 4) << "hold " << hold;
        d.key(KeyAction::undo);
        EXPECT_EQ(d.world->particle_count, 4) << "Z undid the last real change";
        d.key(KeyAction::undo);
        EXPECT_EQ(d.world->particle_count, 3);
        // A no-op stroke after an undo keeps the redo steps.
        d.press(button_right, 70.0f, 50.0f);
        d.frame();
        d.release(button_right, 70.0f, 50.0f);
        d.frame();
        EXPECT_EQ(d.history->redo_count, 2);
        d.key(KeyAction::redo);
        d.key(KeyAction::redo);
        EXPECT_EQ(d.world->particle_count, 5);
        for (int k = 0; k < 4; ++k) d.key(KeyAction::undo);
        EXPECT_EQ(d.world->particle_count, 1) << "the oldest step was kept";
    }
}

// ---- a grab and the world changing under it -------------------------------

// Particles 0, 1, 2 in a row; the left button holds particle 2 while Shift +
// middle deletes particle 0 or particle 2 itself in the same stroke.
TEST(Strokes, GrabFollowsRenumberingAndLetsGoOfTheDeleted)
{
    for (const bool delete_grabbed : {false, true}) {
        Desk d(1);
        place_particle(*d.world, 20.0f, 30.0f, 1.5f, 0);
        place_particle(*d.world, 30.0f, 30.0f, 1.2f, 0);
        place_particle(*d.world, 40.0f, 30.0f, 1.7f, 0);
        d.press(button_left, 40.0f, 30.0f);
        d.frame();
        d.move(40.0f, 40.0f);
        d.frame();
        ASSERT_EQ(d.p(2).y, 40.0f);
        // The pointer over the particle to delete, the middle button pressed
        // with Shift held: the left button adds, the middle deletes.
        const float gone_x = delete_grabbed ? 40.0f : 20.0f;
        const float gone_y = delete_grabbed ? 40.0f : 30.0f;
        d.move(gone_x, gone_y);
        d.press(button_middle, gone_x, gone_y, shift);
        d.frame(shift);
        d.release(button_middle, gone_x, gone_y, shift);
        d.move(60.0f, 10.0f);
        d.frame();
        d.frame();
        d.release(button_left, 60.0f, 10.0f);
        d.frame();
        EXPECT_EQ(check_world(*d.world), "");
        // (Shift + left added nothing: too close to the particle deleted.)
        ASSERT_EQ(d.world->particle_count, 2);
        if (delete_grabbed) {
            for (int i = 0; i < d.world->particle_count; ++i)
                EXPECT_NE(d.p(i).x, 60.0f) << "the deleted particle's grab moved particle " << i;
        } else {
            EXPECT_EQ(d.p(1).radius, 1.7f) << "the grabbed particle, renumbered";
            EXPECT_EQ(d.p(1).x, 60.0f);
            EXPECT_EQ(d.p(1).y, 10.0f);
            EXPECT_EQ(d.p(0).radius, 1.2f);
            EXPECT_EQ(d.p(0).x, 30.0f) << "the other particle stays";
        }
    }
}

// Undo and clear replace the world under a grab and a flip: what follows
// acts on the new world only where the pointer goes.
TEST(Strokes, KeysReplacingTheWorldEndTheGrab)
{
    for (const KeyAction action : {KeyAction::undo, KeyAction::clear}) {
        Desk d(1);
        place_particle(*d.world, 20.0f, 30.0f, 1.5f, 0);
        d.press(button_left, 50.0f, 30.0f, shift);  // a stroke that adds particle 1
        d.frame(shift);
        d.release(button_left, 50.0f, 30.0f, shift);
        d.frame(shift);
        ASSERT_EQ(d.world->particle_count, 2);
        d.press(button_left, 50.0f, 30.0f);  // grabs particle 1
        d.frame();
        d.press(button_right, 50.0f, 30.0f);  // and flips it
        d.frame();
        d.move(50.0f, 45.0f);
        d.frame();
        ASSERT_EQ(d.p(1).y, 45.0f);
        d.key(action);  // undo: particle 1 back at (50, 30), fixed
        const auto after_key = snapshot(*d.world);
        // Up and away into the empty corner, the buttons still held.
        for (int f = 1; f <= 5; ++f) {
            d.move(50.0f + 4.0f * f, 55.0f);
            d.frame();
        }
        d.release(button_right, 70.0f, 55.0f);
        d.release(button_left, 70.0f, 55.0f);
        d.frame();
        EXPECT_EQ(state_difference(*d.world, *after_key), "")
            << "key " << static_cast<int>(action);
        EXPECT_EQ(check_world(*d.world), "");
    }
}

// ---- throws -------------------------------------------------------------------

struct ThrowCase {
    const char* name;
    int hold;
    int throw_on_release;
    int max_fps;
    float step;      // field units per 10 ms frame
    float want_vx;   // field units per step afterwards
};

void PrintTo(const ThrowCase& c, std::ostream* os)
{
    *os << c.name;
}

// 2 units per 10 ms at 300 steps a second: 0.2 a ms, 3.33 ms a step.
const ThrowCase throw_cases[] = {
    {"thrown", 1, 1, 300, 2.0f, 2.0f / 3.0f},
    {"thrown_by_the_design_drag", 0, 1, 300, 0.5f, 0.5f / 3.0f},
    {"stops_dead_without_throw", 1, 0, 300, 2.0f, 0.0f},
    {"too_fast_held_to_max_radius", 1, 1, 300, 40.0f, 2.0f},
    {"no_steps_no_velocity", 1, 1, 0, 2.0f, 0.0f},
};

class ThrowTable : public ::testing::TestWithParam<ThrowCase> {};

TEST_P(ThrowTable, ReleaseGivesThePointersVelocity)
{
    const ThrowCase& c = GetParam();
    Desk d(c.hold, c.throw_on_release);
    d.settings.max_fps = c.max_fps;
    place_particle(*d.world, 10.0f, 30.0f, 1.5f, 1);
    d.press(button_left, 10.0f, 30.0f);
    d.frame();
    float x = 10.0f;
    for (int f = 0; f < 10; ++f) {
        x += c.step;
        d.move(x, 30.0f);
        if (f == 9) d.release(button_left, x, 30.0f);  // let go while moving
        d.frame();
    }
    const Particle& p = d.p(0);
    ASSERT_TRUE(std::isfinite(p.x) && std::isfinite(p.prev_x));
    EXPECT_NEAR(p.x - p.prev_x, c.want_vx, 1e-4f);
    EXPECT_EQ(p.y, p.prev_y);
}

INSTANTIATE_TEST_SUITE_P(Strokes, ThrowTable, ::testing::ValuesIn(throw_cases),
                         [](const ::testing::TestParamInfo<ThrowCase>& info) {
                             return std::string(info.param.name);
                         });

// The pointer's velocity over the latest 50 ms, not the whole drag: a fast
// start then a still pointer throws nothing.
TEST(Strokes, ThrowTakesTheLatestFiftyMilliseconds)
{
    Desk d(1, 1);
    place_particle(*d.world, 10.0f, 30.0f, 1.5f, 1);
    d.press(button_left, 10.0f, 30.0f);
    d.frame();
    d.move(40.0f, 30.0f);
    d.frame();
    for (int f = 0; f < 6; ++f) d.frame();  // 60 ms still
    d.release(button_left, 40.0f, 30.0f);
    d.frame();
    EXPECT_EQ(d.p(0).x, d.p(0).prev_x);
}

TEST(Strokes, PointerVelocityOfFewSamples)
{
    Strokes s;
    float vx = 1.0f;
    float vy = 1.0f;
    pointer_velocity(s, vx, vy);
    EXPECT_EQ(vx, 0.0f);
    EXPECT_EQ(vy, 0.0f);
}

}  // namespace
