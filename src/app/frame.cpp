#include "app/frame.h"

#include <cstdio>
#include <limits>

void frame_loop_init(FrameLoop& loop, int max_fps, int now_ms)
{
    loop = FrameLoop{};
    loop.step_interval_ms = step_interval_for(max_fps);
    loop.last_time = now_ms;
}

float step_interval_for(int max_fps)
{
    // No steps at all for max_fps 0: an interval no accumulator reaches.
    return max_fps > 0 ? 1000.0f / static_cast<float>(max_fps)
                       : std::numeric_limits<float>::infinity();
}

void frame_begin(FrameLoop& loop, int now_ms)
{
    loop.elapsed_ms = now_ms - loop.last_time;
    loop.last_time = now_ms;
}

bool frame_take_step(FrameLoop& loop)
{
    // Nothing of a backlog is dropped: a long frame is paid back one step per frame.
    loop.accumulator_ms += static_cast<float>(loop.elapsed_ms);
    if (loop.accumulator_ms < loop.step_interval_ms) return false;
    loop.accumulator_ms -= loop.step_interval_ms;
    ++loop.stats.steps;
    return true;
}

bool frame_take_paused_step(FrameLoop& loop, bool step_wanted)
{
    if (!step_wanted) return false;
    ++loop.stats.steps;
    return true;
}

bool frame_end(FrameLoop& loop, int t1_ms, int t2_ms, TitleFigures& title)
{
    FrameStats& s = loop.stats;
    ++s.frames;
    s.period_ms += static_cast<float>(loop.elapsed_ms);
    s.physics_ms += static_cast<float>(t1_ms - loop.last_time);
    s.render_ms += static_cast<float>(t2_ms - t1_ms);
    if (!(s.period_ms > 1000.0f)) return false;

    title.fps = s.frames;
    title.pps = s.steps;
    title.render_avg_ms = s.render_ms / static_cast<float>(s.frames);
    title.physics_avg_ms = s.steps > 0 ? s.physics_ms / static_cast<float>(s.steps) : 0.0f;
    // The excess carries into the next period.
    s.period_ms -= 1000.0f;
    s.frames = 0;
    s.steps = 0;
    s.render_ms = 0.0f;
    s.physics_ms = 0.0f;
    return true;
}

void format_title(char* buf, std::size_t size, const TitleFigures& f, int objects, int joints)
{
    std::snprintf(buf, size,
                  "<<<   FPS: %d   PPS: %d   Render: %0.3f   Phys: %0.3f   Objects: %d   "
                  "Joints: %d   >>>",
                  f.fps, f.pps, static_cast<double>(f.render_avg_ms),
                  static_cast<double>(f.physics_avg_ms), objects, joints);
}
