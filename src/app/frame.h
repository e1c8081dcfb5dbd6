// Frame timing: the physics accumulator, the steps each frame takes, the
// frame limit, and the per-second statistics shown in the window title. Plain
// arithmetic on millisecond times, so every case runs without a window.
#pragma once

#include <cstddef>
#include <iosfwd>

#include "config/settings.h"

struct FrameStats {
    int frames;        // frames in the current period
    int steps;         // physics steps in the current period
    float period_ms;   // time the current period has gathered
    float render_ms;   // drawing time in the period
    float physics_ms;  // pointer and physics time in the period
};

struct FrameLoop {
    float step_interval_ms;  // 1000 / max_fps; infinite when max_fps is 0
    int last_time;           // clock at the start of the latest frame, ms
    int elapsed_ms;          // clock difference to the frame before, ms
    float accumulator_ms;    // time not yet covered by physics steps
    int steps_per_frame;     // steps one frame may take, 1 to max_steps_per_frame
    FrameStats stats;
};

// The figures of one statistics title.
struct TitleFigures {
    int fps;
    int pps;
    float render_avg_ms;   // per frame
    float physics_avg_ms;  // per step; 0 when the period had no step
};

// steps_per_frame is held to 1 ... max_steps_per_frame (steps_per_frame_for).
void frame_loop_init(FrameLoop& loop, int max_fps, int now_ms, int steps_per_frame = 1);
// 1000 / max_fps, ms; infinite (no step ever due) when max_fps is 0.
float step_interval_for(int max_fps);
// The steps a frame may take for the setting steps_per_frame: the setting
// held to 1 ... max_steps_per_frame.
int steps_per_frame_for(int steps_per_frame);
// Starts a frame at clock time now_ms.
void frame_begin(FrameLoop& loop, int now_ms);
// Adds the frame's time to the accumulator and returns the steps due now
// (which it then counts): one per step interval held, at most steps_per_frame.
// With steps_per_frame 1 a backlog is kept whole and paid one step a frame;
// above 1 no more than steps_per_frame intervals are kept after the steps.
int frame_take_step(FrameLoop& loop);
// frame_take_step for a paused frame: the accumulator holds still, so resuming
// does not fast-forward; true, counted as a step, when one was asked for.
bool frame_take_paused_step(FrameLoop& loop, bool step_wanted);

// Physics time one frame may spend, ms: short enough that no setting or world
// holds the title, the keys or the pointer for long, long enough for many
// steps of a full world. Steps due beyond it are dropped, as steps_per_frame
// drops a backlog: the world slows down.
constexpr double frame_physics_budget_ms = 100.0;

// The physics stage of one frame: the steps due and the time those run took.
// The first step due always runs, so one step a frame is never cut; another
// starts only while the time so far and one more of the longest step so far
// fit in frame_physics_budget_ms.
struct StepBudget {
    int due;            // steps due this frame, counted by frame_take_step
    int taken;          // steps run so far
    double spent_ms;    // their time together
    double longest_ms;  // the longest of them
};

StepBudget step_budget_for(int due);
// True when another step may start now.
bool step_budget_allows(const StepBudget& budget);
// Books one step that took step_ms.
void step_budget_spend(StepBudget& budget, double step_ms);
// Ends the frame's physics: the steps due but not run leave the count; their
// time is not kept.
void frame_drop_steps(FrameLoop& loop, const StepBudget& budget);

// Ends a frame: t1_ms when drawing began, t2_ms when it ended. True when the
// period passed 1000 ms and `title` holds the figures to show.
bool frame_end(FrameLoop& loop, int t1_ms, int t2_ms, TitleFigures& title);

// Frames at most frame_limit per second: each frame is due one frame time
// after the one before. Times in ms of a clock finer than GLUT's.
struct FrameLimiter {
    double frame_ms;  // 1000 / frame_limit; 0 for no limit
    double due_ms;    // when the next frame may start
};

void frame_limiter_init(FrameLimiter& limiter, int frame_limit);
// How long to wait, ms, before a frame asked for at now_ms may start (0: at
// once); books that frame.
double frame_limiter_delay(FrameLimiter& limiter, double now_ms);

// One line on `out` when frame_limit > 0 and frame_limit x steps_per_frame <
// max_fps: the physics then runs at most that many steps a second. It names
// the steps_per_frame that keeps max_fps (or, past max_steps_per_frame, the
// frame_limit that does with it). Nothing otherwise.
void report_frame_limit(int max_fps, int steps_per_frame, int frame_limit, std::ostream& out);

// The statistics line, into buf of the given size (no allocation).
void format_title(char* buf, std::size_t size, const TitleFigures& figures, int objects,
                  int joints);

// The title before the first statistics are known.
constexpr const char* init_title = "<<<   Init   >>>";
