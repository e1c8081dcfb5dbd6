// Frame timing: the physics accumulator, at most one step per frame, and the
// per-second statistics shown in the window title. Plain arithmetic on
// millisecond times, so every case runs without a window.
#pragma once

#include <cstddef>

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
    FrameStats stats;
};

// The figures of one statistics title.
struct TitleFigures {
    int fps;
    int pps;
    float render_avg_ms;   // per frame
    float physics_avg_ms;  // per step; 0 when the period had no step
};

void frame_loop_init(FrameLoop& loop, int max_fps, int now_ms);
// 1000 / max_fps, ms; infinite (no step ever due) when max_fps is 0.
float step_interval_for(int max_fps);
// Starts a frame at clock time now_ms.
void frame_begin(FrameLoop& loop, int now_ms);
// Adds the frame's time to the accumulator; true when one step is due now
// (which it then counts). Never more than one per frame.
bool frame_take_step(FrameLoop& loop);
// frame_take_step for a paused frame: the accumulator holds still, so resuming
// does not fast-forward; true, counted as a step, when one was asked for.
bool frame_take_paused_step(FrameLoop& loop, bool step_wanted);
// Ends a frame: t1_ms when drawing began, t2_ms when it ended. True when the
// period passed 1000 ms and `title` holds the figures to show.
bool frame_end(FrameLoop& loop, int t1_ms, int t2_ms, TitleFigures& title);

// The statistics line, into buf of the given size (no allocation).
void format_title(char* buf, std::size_t size, const TitleFigures& figures, int objects,
                  int joints);

// The title before the first statistics are known.
constexpr const char* init_title = "<<<   Init   >>>";
