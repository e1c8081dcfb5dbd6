#include <gtest/gtest.h>

#include <climits>
#include <cmath>
#include <cstring>
#include <ostream>
#include <sstream>
#include <string>
#include <vector>

#include "app/frame.h"

namespace {

// What one simulated frame did.
struct FrameResult {
    int steps;
    bool stepped;
    bool titled;
    TitleFigures title;
};

// One frame as the display callback runs it: the frame starts at now_ms,
// pointer and physics take physics_ms, drawing takes render_ms.
FrameResult run_frame(FrameLoop& loop, int now_ms, int physics_ms = 0, int render_ms = 0)
{
    FrameResult r{};
    frame_begin(loop, now_ms);
    r.steps = frame_take_step(loop);
    r.stepped = r.steps > 0;
    const int t1 = now_ms + physics_ms;
    r.titled = frame_end(loop, t1, t1 + render_ms, r.title);
    return r;
}

// Frames every frame_ms from start_ms until a title is written; that title.
TitleFigures first_title(FrameLoop& loop, int start_ms, int frame_ms)
{
    for (int now = start_ms + frame_ms;; now += frame_ms) {
        const FrameResult r = run_frame(loop, now);
        if (r.titled) return r.title;
    }
}

std::string title_text(const TitleFigures& f, int objects, int joints)
{
    char buf[200];
    format_title(buf, sizeof buf, f, objects, joints);
    return buf;
}

TEST(Frame, InitialState)
{
    FrameLoop loop;
    frame_loop_init(loop, 300, 1234);
    EXPECT_FLOAT_EQ(loop.step_interval_ms, 1000.0f / 300.0f);
    EXPECT_EQ(loop.last_time, 1234);
    EXPECT_EQ(loop.accumulator_ms, 0.0f);
    EXPECT_EQ(loop.stats.frames, 0);
    EXPECT_EQ(loop.stats.steps, 0);
    EXPECT_EQ(loop.stats.period_ms, 0.0f);
    // The first frame measures from the start time, not from zero.
    const FrameResult r = run_frame(loop, 1236);
    EXPECT_FALSE(r.stepped);
    EXPECT_EQ(loop.accumulator_ms, 2.0f);
}

struct RateCase {
    int max_fps;
    int frame_ms;  // time between frames
    int fps;       // expected in the first title
    int pps;
};

void PrintTo(const RateCase& c, std::ostream* os)
{
    *os << "max_fps " << c.max_fps << ", frames " << c.frame_ms << " ms apart";
}

class FrameRates : public ::testing::TestWithParam<RateCase> {};

TEST_P(FrameRates, FirstTitleCounts)
{
    const RateCase& c = GetParam();
    FrameLoop loop;
    frame_loop_init(loop, c.max_fps, 0);
    const TitleFigures t = first_title(loop, 0, c.frame_ms);
    EXPECT_EQ(t.fps, c.fps);
    EXPECT_EQ(t.pps, c.pps);
}

INSTANTIATE_TEST_SUITE_P(
    Frame, FrameRates,
    ::testing::Values(
        // Frames faster than the step interval: steps at max_fps, frames above it.
        // The title comes with the frame that passes 1000 ms, here at 1001 ms.
        RateCase{300, 1, 1001, 300}, RateCase{60, 1, 1001, 60}, RateCase{300, 2, 501, 300},
        // Frames slower than the interval: a step on every frame.
        RateCase{300, 10, 101, 101}, RateCase{60, 20, 51, 51},
        // Interval of 1 ms: a step on every 1 ms frame.
        RateCase{1000, 1, 1001, 1001}, RateCase{1000, 3, 334, 334}));

TEST(Frame, SlowFramesStepEveryFrameFromTheSecondTitle)
{
    // 4 ms frames, slower than the 3.333 ms interval. The first frame follows
    // start-up at once and finds nothing to step; from then on every frame steps.
    FrameLoop loop;
    frame_loop_init(loop, 300, 0);
    run_frame(loop, 0);
    std::vector<TitleFigures> titles;
    for (int now = 4; titles.size() < 4; now += 4) {
        const FrameResult r = run_frame(loop, now);
        if (r.titled) titles.push_back(r.title);
    }
    EXPECT_EQ(titles[0].pps, titles[0].fps - 1);
    for (std::size_t k = 1; k < titles.size(); ++k) {
        EXPECT_EQ(titles[k].pps, titles[k].fps) << "title " << k;
        EXPECT_EQ(titles[k].fps, 250);
    }
}

TEST(Frame, LongFrameBacklogIsPaidOneStepPerFrame)
{
    FrameLoop loop;
    frame_loop_init(loop, 300, 0);
    const float interval = loop.step_interval_ms;

    const FrameResult long_frame = run_frame(loop, 5000);
    EXPECT_TRUE(long_frame.stepped);
    EXPECT_NEAR(loop.accumulator_ms, 5000.0f - interval, 1e-3f);

    // 1 ms frames: each pays one step until less than an interval is left.
    int now = 5000;
    int steps = 1;
    int catch_up_frames = 0;
    for (;;) {
        now += 1;
        const float before = loop.accumulator_ms;
        const FrameResult r = run_frame(loop, now);
        if (!r.stepped) {
            EXPECT_LT(before + 1.0f, interval);
            break;
        }
        ++steps;
        ++catch_up_frames;
        ASSERT_LT(catch_up_frames, 10000) << "the backlog is never paid";
    }
    // Nothing dropped: the steps and what is left cover all the time that passed.
    EXPECT_NEAR(static_cast<float>(steps) * interval + loop.accumulator_ms,
                static_cast<float>(now), 0.25f);
    // The backlog left by the long frame shrinks by 3.333 - 1 ms a frame.
    EXPECT_NEAR(catch_up_frames, (5000.0 - interval) / (interval - 1.0), 1.0);

    // Afterwards, back to one step every 3 or 4 frames.
    int later_steps = 0;
    for (int k = 0; k < 300; ++k) later_steps += run_frame(loop, ++now).stepped ? 1 : 0;
    EXPECT_NEAR(later_steps, 90, 1);
}

TEST(Frame, FiveSecondFrameGivesATitleOnEachFrameUntilCaughtUp)
{
    FrameLoop loop;
    frame_loop_init(loop, 300, 0);
    // The long frame and four 1 ms frames each carry the period past 1000 ms:
    // 5000, 4001, 3002, 2003 and 1004 ms; the next frame leaves 5 ms.
    const FrameResult first = run_frame(loop, 5000);
    ASSERT_TRUE(first.titled);
    EXPECT_EQ(first.title.fps, 1);
    EXPECT_EQ(first.title.pps, 1);
    int now = 5000;
    for (int k = 0; k < 4; ++k) {
        const FrameResult r = run_frame(loop, ++now);
        ASSERT_TRUE(r.titled) << "frame " << k + 1 << " after the long one";
        EXPECT_EQ(r.title.fps, 1);
        EXPECT_EQ(r.title.pps, 1);
    }
    EXPECT_FLOAT_EQ(loop.stats.period_ms, 4.0f);
    EXPECT_FALSE(run_frame(loop, ++now).titled);
    EXPECT_FLOAT_EQ(loop.stats.period_ms, 5.0f);
}

TEST(Frame, PeriodOfExactly1000msIsNotYetATitle)
{
    FrameLoop loop;
    frame_loop_init(loop, 300, 0);
    EXPECT_FALSE(run_frame(loop, 1000).titled);
    const FrameResult r = run_frame(loop, 1003);
    ASSERT_TRUE(r.titled);
    EXPECT_EQ(r.title.fps, 2);
    EXPECT_FLOAT_EQ(loop.stats.period_ms, 3.0f);
    EXPECT_EQ(loop.stats.frames, 0);
    EXPECT_EQ(loop.stats.steps, 0);
    // The 3 ms carried over count: 997 ms more make exactly 1000 again, 1 more passes it.
    EXPECT_FALSE(run_frame(loop, 2000).titled);
    EXPECT_TRUE(run_frame(loop, 2001).titled);
}

TEST(Frame, AveragesPerFrameAndPerStep)
{
    // 60 steps per second, 5 ms frames spending 1 ms on pointer and physics
    // and 3 ms drawing: a step only every 3 or 4 frames.
    FrameLoop loop;
    frame_loop_init(loop, 60, 0);
    FrameResult r{};
    int now = 0;
    int frames = 0;
    int steps = 0;
    while (!r.titled) {
        now += 5;
        r = run_frame(loop, now, 1, 3);
        ++frames;
        steps += r.stepped ? 1 : 0;
    }
    EXPECT_EQ(r.title.fps, frames);
    EXPECT_EQ(r.title.pps, steps);
    EXPECT_EQ(frames, 201);
    EXPECT_EQ(steps, 60);
    EXPECT_FLOAT_EQ(r.title.render_avg_ms, 3.0f);
    // Physics time is gathered every frame but averaged over the steps.
    EXPECT_FLOAT_EQ(r.title.physics_avg_ms, 201.0f / 60.0f);
    // The next period starts from nothing.
    EXPECT_EQ(loop.stats.render_ms, 0.0f);
    EXPECT_EQ(loop.stats.physics_ms, 0.0f);
}

TEST(Frame, MaxFps1000HasA1msInterval)
{
    FrameLoop loop;
    frame_loop_init(loop, 1000, 0);
    EXPECT_EQ(loop.step_interval_ms, 1.0f);
    // A frame of 0 ms adds nothing and steps nothing.
    EXPECT_TRUE(run_frame(loop, 1).stepped);
    EXPECT_FALSE(run_frame(loop, 1).stepped);
    EXPECT_TRUE(run_frame(loop, 2).stepped);
}

TEST(Frame, MaxFpsZeroNeverSteps)
{
    FrameLoop loop;
    frame_loop_init(loop, 0, 0);
    int now = 0;
    int titles = 0;
    for (int k = 0; k < 2000; ++k) {
        now += k % 2 == 0 ? 3 : 100000;
        const FrameResult r = run_frame(loop, now, 2, 1);
        ASSERT_FALSE(r.stepped) << "frame " << k;
        if (r.titled) {
            ++titles;
            EXPECT_EQ(r.title.pps, 0);
            EXPECT_EQ(r.title.physics_avg_ms, 0.0f);
            EXPECT_FLOAT_EQ(r.title.render_avg_ms, 1.0f);
        }
    }
    EXPECT_GT(titles, 0);
}

TEST(Frame, PeriodWithoutAStepShowsPhysicsZero)
{
    // With max_fps 0 no period has a step: the average is shown as 0, not
    // as the result of a division by zero.
    FrameLoop loop;
    frame_loop_init(loop, 0, 0);
    const FrameResult r = run_frame(loop, 1500, 7, 1);
    ASSERT_TRUE(r.titled);
    EXPECT_EQ(title_text(r.title, 0, 0),
              "<<<   FPS: 1   PPS: 0   Render: 1.000   Phys: 0.000   Objects: 0   Joints: 0   >>>");
}

struct TitleCase {
    TitleFigures figures;
    int objects, joints;
    const char* text;
};

void PrintTo(const TitleCase& c, std::ostream* os)
{
    *os << c.text;
}

class FrameTitle : public ::testing::TestWithParam<TitleCase> {};

TEST_P(FrameTitle, ExactText)
{
    const TitleCase& c = GetParam();
    EXPECT_EQ(title_text(c.figures, c.objects, c.joints), c.text);
}

INSTANTIATE_TEST_SUITE_P(
    Frame, FrameTitle,
    ::testing::Values(
        TitleCase{TitleFigures{}, 0, 0,
                  "<<<   FPS: 0   PPS: 0   Render: 0.000   Phys: 0.000   Objects: 0   Joints: 0   "
                  ">>>"},
        TitleCase{TitleFigures{1234, 300, 0.5f, 1.25f}, 12, 7,
                  "<<<   FPS: 1234   PPS: 300   Render: 0.500   Phys: 1.250   Objects: 12   "
                  "Joints: 7   >>>"},
        TitleCase{TitleFigures{3, 3, 333.3333f, 0.0004f}, 10000, 10000,
                  "<<<   FPS: 3   PPS: 3   Render: 333.333   Phys: 0.000   Objects: 10000   "
                  "Joints: 10000   >>>"},
        TitleCase{TitleFigures{60, 60, 2.0006f, 16.6666f}, 1, 0,
                  "<<<   FPS: 60   PPS: 60   Render: 2.001   Phys: 16.667   Objects: 1   Joints: 0 "
                  "  >>>"}));

// ---- Several steps a frame ----

struct StepsCase {
    int max_fps;
    int steps_per_frame;
    int frame_ms;  // time between frames
    int fps;       // expected in the first title
    int pps;
};

void PrintTo(const StepsCase& c, std::ostream* os)
{
    *os << "max_fps " << c.max_fps << ", steps_per_frame " << c.steps_per_frame << ", frames "
        << c.frame_ms << " ms apart";
}

class FrameSteps : public ::testing::TestWithParam<StepsCase> {};

TEST_P(FrameSteps, FirstTitleCounts)
{
    const StepsCase& c = GetParam();
    FrameLoop loop;
    frame_loop_init(loop, c.max_fps, 0, c.steps_per_frame);
    const TitleFigures t = first_title(loop, 0, c.frame_ms);
    EXPECT_EQ(t.fps, c.fps);
    EXPECT_EQ(t.pps, c.pps);
}

// Step intervals of 4 ms and 1 ms are exact in floating point, so the counts are too.
INSTANTIATE_TEST_SUITE_P(
    Frame, FrameSteps,
    ::testing::Values(
        // Frames slower than steps: real time kept, 5 steps in each 20 ms frame.
        StepsCase{250, 8, 20, 51, 255},
        // 25 steps due a frame against a limit of 32.
        StepsCase{1000, 32, 25, 41, 1025},
        // Fewer allowed than due: the world slows to 3 steps a frame.
        StepsCase{250, 3, 20, 51, 153},
        // Frames faster than steps: the same as one step a frame.
        StepsCase{250, 8, 1, 1001, 250}, StepsCase{250, 1, 20, 51, 51},
        // No physics at all.
        StepsCase{0, 8, 20, 51, 0}));

TEST(Frame, SeveralStepsKeepAtMostThatManyIntervals)
{
    // 4 ms interval, 8 steps a frame: a 5000 ms frame takes 8 steps and keeps
    // 8 intervals, not the 4968 ms left; the backlog is dropped.
    FrameLoop loop;
    frame_loop_init(loop, 250, 0, 8);
    const FrameResult long_frame = run_frame(loop, 5000);
    EXPECT_EQ(long_frame.steps, 8);
    EXPECT_FLOAT_EQ(loop.accumulator_ms, 32.0f);
    // 1 ms frames: 8 steps on the next, then one every fourth frame once the
    // kept time is paid.
    EXPECT_EQ(run_frame(loop, 5001).steps, 8);
    EXPECT_FLOAT_EQ(loop.accumulator_ms, 1.0f);
    int steps = 0;
    for (int now = 5002; now <= 5041; ++now) steps += run_frame(loop, now).steps;
    EXPECT_EQ(steps, 10);
    // Below the cap the time is kept whole: a 30 ms frame leaves 2 ms after 7 steps.
    frame_loop_init(loop, 250, 0, 8);
    EXPECT_EQ(run_frame(loop, 30).steps, 7);
    EXPECT_FLOAT_EQ(loop.accumulator_ms, 2.0f);
}

TEST(Frame, StepsPerFrameBelowOneMeansOne)
{
    FrameLoop loop;
    frame_loop_init(loop, 250, 0, 0);
    EXPECT_EQ(loop.steps_per_frame, 1);
    EXPECT_EQ(run_frame(loop, 5000).steps, 1);
    // One step a frame keeps the backlog whole.
    EXPECT_FLOAT_EQ(loop.accumulator_ms, 4996.0f);
}

TEST(Frame, StepsPerFrameIsHeldToItsRange)
{
    FrameLoop loop;
    for (const int above : {max_steps_per_frame + 1, INT_MAX}) {
        frame_loop_init(loop, 250, 0, above);
        EXPECT_EQ(loop.steps_per_frame, max_steps_per_frame) << above;
    }
    frame_loop_init(loop, 250, 0, max_steps_per_frame);
    EXPECT_EQ(loop.steps_per_frame, max_steps_per_frame);
    // The most a frame takes, however long it was.
    EXPECT_EQ(run_frame(loop, 100000).steps, max_steps_per_frame);
}

// ---- The physics time of one frame ----

struct BudgetCase {
    const char* name;
    int max_fps;
    int steps_per_frame;
    int frame_ms;                 // the frame's time, which makes the steps due
    std::vector<double> step_ms;  // each step's time in turn; the last one repeats
    int due;                      // expected
    int taken;
};

void PrintTo(const BudgetCase& c, std::ostream* os)
{
    *os << c.name;
}

// One frame after start-up: the steps due, run against the budget with the
// given step times as the display callback runs them.
struct BudgetRun {
    StepBudget budget;
    double before_last_ms;   // time spent when the last step started
    double longest_before;   // the longest step before the last
    float accumulator_ms;    // as frame_take_step left it
};

BudgetRun run_budget(FrameLoop& loop, const BudgetCase& c)
{
    frame_loop_init(loop, c.max_fps, 0, c.steps_per_frame);
    frame_begin(loop, c.frame_ms);
    BudgetRun r{};
    r.budget = step_budget_for(frame_take_step(loop));
    r.accumulator_ms = loop.accumulator_ms;
    for (std::size_t k = 0; step_budget_allows(r.budget); ++k) {
        r.before_last_ms = r.budget.spent_ms;
        r.longest_before = r.budget.longest_ms;
        step_budget_spend(r.budget, c.step_ms[k < c.step_ms.size() ? k : c.step_ms.size() - 1]);
    }
    frame_drop_steps(loop, r.budget);
    return r;
}

class FrameBudget : public ::testing::TestWithParam<BudgetCase> {};

TEST_P(FrameBudget, StepsStopAtTheBound)
{
    const BudgetCase& c = GetParam();
    FrameLoop loop;
    const BudgetRun r = run_budget(loop, c);
    EXPECT_EQ(r.budget.due, c.due);
    EXPECT_EQ(r.budget.taken, c.taken);
    // The steps dropped leave the count; the accumulator is as the frame's
    // steps_per_frame rule left it.
    EXPECT_EQ(loop.stats.steps, c.taken);
    EXPECT_EQ(loop.accumulator_ms, r.accumulator_ms);
    // Every step after the first started only where the time so far and one
    // more of the longest step so far fitted; with no step longer than the
    // ones before, that keeps the frame within the bound.
    if (r.budget.taken > 1) {
        EXPECT_LE(r.before_last_ms + r.longest_before, frame_physics_budget_ms);
    }
    bool rising = false;
    for (std::size_t k = 1; k < c.step_ms.size(); ++k) rising = rising || c.step_ms[k] > c.step_ms[0];
    if (r.budget.taken > 1 && !rising) {
        EXPECT_LE(r.budget.spent_ms, frame_physics_budget_ms);
    }
}

// Step intervals of 4 ms and 1 ms, exact in floating point.
INSTANTIATE_TEST_SUITE_P(
    Frame, FrameBudget,
    ::testing::Values(
        // One step a frame: the step due always runs, however long it takes.
        BudgetCase{"one_a_frame_quick_step", 250, 1, 20, {0.01}, 1, 1},
        BudgetCase{"one_a_frame_step_past_the_bound", 250, 1, 20, {500.0}, 1, 1},
        BudgetCase{"one_a_frame_huge_backlog", 250, 1, 1000000, {500.0}, 1, 1},
        BudgetCase{"one_a_frame_none_due", 250, 1, 3, {500.0}, 0, 0},
        BudgetCase{"one_a_frame_huge_max_fps", INT_MAX, 1, 20, {0.001}, 1, 1},
        // Within the bound every step due runs.
        BudgetCase{"quick_steps_all_run", 250, 32, 100, {3.0}, 25, 25},
        BudgetCase{"at_the_limit_quick_steps", INT_MAX, 1000, 20, {0.001}, 1000, 1000},
        // Exactly the bound: 100 steps of 1 ms.
        BudgetCase{"steps_fill_the_bound", 1000, 1000, 5000, {1.0}, 1000, 100},
        BudgetCase{"slow_steps", 250, 1000, 5000, {30.0}, 1000, 3},
        // The first step runs even when it alone is past the bound.
        BudgetCase{"first_step_past_the_bound", 250, 1000, 5000, {150.0}, 1000, 1},
        BudgetCase{"second_step_would_pass", 250, 8, 5000, {60.0}, 8, 1},
        // A step slower than all before it can end past the bound, once.
        BudgetCase{"late_slow_step", 250, 1000, 5000, {10, 10, 10, 10, 10, 10, 10, 10, 50}, 1000, 9},
        BudgetCase{"quicker_later_steps", 250, 1000, 5000, {40.0, 10.0}, 1000, 4}),
    [](const ::testing::TestParamInfo<BudgetCase>& info) { return std::string(info.param.name); });

TEST(Frame, PausedStepRunsWhateverItCosts)
{
    FrameLoop loop;
    frame_loop_init(loop, 300, 0, max_steps_per_frame);
    StepBudget budget = step_budget_for(frame_take_paused_step(loop, true) ? 1 : 0);
    ASSERT_TRUE(step_budget_allows(budget));
    step_budget_spend(budget, 1000.0);
    EXPECT_FALSE(step_budget_allows(budget));
    frame_drop_steps(loop, budget);
    EXPECT_EQ(loop.stats.steps, 1);
}

struct HeavyCase {
    const char* name;
    int max_fps;
    int steps_per_frame;
    double step_ms;
    double render_ms;
};

void PrintTo(const HeavyCase& c, std::ostream* os)
{
    *os << c.name;
}

class FrameHeavy : public ::testing::TestWithParam<HeavyCase> {};

// The display loop on a clock that advances by what each frame spends: no
// frame is longer than the bound, one step and its drawing, and a title comes
// every second.
TEST_P(FrameHeavy, EveryFrameEndsAndTheTitleChangesEverySecond)
{
    const HeavyCase& c = GetParam();
    FrameLoop loop;
    frame_loop_init(loop, c.max_fps, 0, c.steps_per_frame);
    double now = 0.0;
    double last_title = 0.0;
    double longest = 0.0;
    int titles = 0;
    int frames = 0;
    while (now < 10000.0) {
        const double start = now;
        frame_begin(loop, static_cast<int>(now));
        StepBudget budget = step_budget_for(frame_take_step(loop));
        while (step_budget_allows(budget)) {
            step_budget_spend(budget, c.step_ms);
            now += c.step_ms;
        }
        frame_drop_steps(loop, budget);
        const int t1 = static_cast<int>(now);
        now += c.render_ms;
        TitleFigures t;
        const double frame = now - start;
        ASSERT_LE(frame, frame_physics_budget_ms + c.step_ms + c.render_ms) << "frame " << frames;
        if (frame > longest) longest = frame;
        if (frame_end(loop, t1, static_cast<int>(now), t)) {
            ++titles;
            EXPECT_LE(t.pps, t.fps * loop.steps_per_frame);
            // A period counts from frame start to frame start and passes 1000
            // whole milliseconds: the title is written at the end of the frame after.
            EXPECT_LE(now - last_title, 1000.0 + 2 * longest + 2.0) << "title " << titles;
            last_title = now;
        }
        ++frames;
    }
    EXPECT_GE(titles, 9);
}

INSTANTIATE_TEST_SUITE_P(
    Frame, FrameHeavy,
    ::testing::Values(HeavyCase{"huge_rates_empty_field", INT_MAX, max_steps_per_frame, 0.002, 0.5},
                      HeavyCase{"full_pile_at_the_limit", 300, max_steps_per_frame, 3.0, 50.0},
                      HeavyCase{"full_pile_busy_machine", 300, max_steps_per_frame, 16.0, 150.0},
                      HeavyCase{"huge_rate_one_a_frame", INT_MAX, 1, 0.002, 0.5},
                      HeavyCase{"slow_step_one_a_frame", 300, 1, 80.0, 50.0}),
    [](const ::testing::TestParamInfo<HeavyCase>& info) { return std::string(info.param.name); });

// ---- The frame limit's line ----

struct FrameLimitLineCase {
    int max_fps, steps_per_frame, frame_limit;
    const char* line;  // "" for none
};

void PrintTo(const FrameLimitLineCase& c, std::ostream* os)
{
    *os << "max_fps " << c.max_fps << ", steps_per_frame " << c.steps_per_frame
        << ", frame_limit " << c.frame_limit;
}

class FrameLimitLine : public ::testing::TestWithParam<FrameLimitLineCase> {};

TEST_P(FrameLimitLine, OnlyWhenItCapsThePhysics)
{
    const FrameLimitLineCase& c = GetParam();
    std::ostringstream out;
    report_frame_limit(c.max_fps, c.steps_per_frame, c.frame_limit, out);
    EXPECT_EQ(out.str(), c.line);
}

INSTANTIATE_TEST_SUITE_P(
    Frame, FrameLimitLine,
    ::testing::Values(
        FrameLimitLineCase{300, 1, 0, ""},
        FrameLimitLineCase{300, 1, 60,
                           "config.ini: frame_limit=60 with steps_per_frame=1 runs the physics at "
                           "most 60 steps a second, below max_fps=300; steps_per_frame=5 keeps "
                           "max_fps\n"},
        FrameLimitLineCase{300, 4, 60,
                           "config.ini: frame_limit=60 with steps_per_frame=4 runs the physics at "
                           "most 240 steps a second, below max_fps=300; steps_per_frame=5 keeps "
                           "max_fps\n"},
        // Exactly enough, and more than enough.
        FrameLimitLineCase{300, 5, 60, ""}, FrameLimitLineCase{300, 8, 60, ""},
        FrameLimitLineCase{300, 1, 300, ""},
        // A rate that does not divide: the steps a frame are rounded up.
        FrameLimitLineCase{301, 1, 60,
                           "config.ini: frame_limit=60 with steps_per_frame=1 runs the physics at "
                           "most 60 steps a second, below max_fps=301; steps_per_frame=6 keeps "
                           "max_fps\n"},
        FrameLimitLineCase{0, 1, 60, ""},
        // Products beyond 32 bits are no cap.
        FrameLimitLineCase{INT_MAX, max_steps_per_frame, INT_MAX, ""},
        FrameLimitLineCase{INT_MAX, 1, INT_MAX, ""},
        // More steps a frame than the limit allows would be needed.
        FrameLimitLineCase{100000, max_steps_per_frame, 60,
                           "config.ini: frame_limit=60 with steps_per_frame=1000 runs the physics "
                           "at most 60000 steps a second, below max_fps=100000; "
                           "steps_per_frame=1000 keeps it from frame_limit=100 on\n"},
        FrameLimitLineCase{INT_MAX, 1, 1,
                           "config.ini: frame_limit=1 with steps_per_frame=1 runs the physics at "
                           "most 1 step a second, below max_fps=2147483647; "
                           "steps_per_frame=1000 keeps it from frame_limit=2147484 on\n"}));

// ---- Frame limit ----

TEST(FrameLimit, NoLimitNeverWaits)
{
    FrameLimiter limiter;
    frame_limiter_init(limiter, 0);
    for (const double now : {0.0, 0.0, 1.5, 1e9}) EXPECT_EQ(frame_limiter_delay(limiter, now), 0.0);
}

TEST(FrameLimit, EachFrameIsDueOneFrameTimeAfterTheLast)
{
    // 50 frames a second: 20 ms frames.
    FrameLimiter limiter;
    frame_limiter_init(limiter, 50);
    struct Call {
        double now_ms, delay_ms;
    };
    const Call calls[] = {
        {1000.0, 0.0},   // the first frame starts at once
        {1005.0, 15.0},  // a 5 ms frame waits for the rest of its 20 ms
        {1020.5, 19.5},  // a frame asked for late in its slot
        {1070.0, 0.0},   // a slow frame (due at 1060) starts at once...
        {1071.0, 19.0},  // ...and the next is due 20 ms after it, no sooner
    };
    for (const Call& c : calls)
        EXPECT_DOUBLE_EQ(frame_limiter_delay(limiter, c.now_ms), c.delay_ms) << "at " << c.now_ms;
}

TEST(FrameLimit, SixtyFramesASecondAtMost)
{
    // The display loop with a 60 frame limit, 3 ms of work a frame and waits
    // that overshoot by up to 0.1 ms: titles show 60 frames or just below, and
    // with 8 steps a frame the physics keeps 300 steps a second.
    FrameLoop loop;
    FrameLimiter limiter;
    frame_loop_init(loop, 300, 0, 8);
    frame_limiter_init(limiter, 60);
    double now = 0.0;
    std::vector<TitleFigures> titles;
    for (int k = 0; titles.size() < 10; ++k) {
        now += frame_limiter_delay(limiter, now) + 0.1 * (k % 2);
        const FrameResult r = run_frame(loop, static_cast<int>(now));
        if (r.titled) titles.push_back(r.title);
        now += 3.0;
    }
    for (std::size_t k = 1; k < titles.size(); ++k) {
        EXPECT_LE(titles[k].fps, 60) << "title " << k;
        EXPECT_GE(titles[k].fps, 59) << "title " << k;
        EXPECT_NEAR(titles[k].pps, 300, 6) << "title " << k;
    }
}

TEST(Frame, TitleIsCutToTheBuffer)
{
    char buf[12];
    std::memset(buf, 'x', sizeof buf);
    format_title(buf, 8, TitleFigures{1, 2, 3.0f, 4.0f}, 5, 6);
    EXPECT_STREQ(buf, "<<<   F");
    EXPECT_EQ(buf[8], 'x');
}

TEST(Frame, InitTitle)
{
    EXPECT_STREQ(init_title, "<<<   Init   >>>");
}

}  // namespace
