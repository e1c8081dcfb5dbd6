#include "app/frame.h"

#include <cstdio>
#include <limits>
#include <ostream>

void frame_loop_init(FrameLoop& loop, int max_fps, int now_ms, int steps_per_frame)
{
    loop = FrameLoop{};
    loop.steps_per_frame = steps_per_frame_for(steps_per_frame);
    loop.step_interval_ms = step_interval_for(max_fps);
    loop.last_time = now_ms;
}

float step_interval_for(int max_fps)
{
    // No steps at all for max_fps 0: an interval no accumulator reaches.
    return max_fps > 0 ? 1000.0f / static_cast<float>(max_fps)
                       : std::numeric_limits<float>::infinity();
}

int steps_per_frame_for(int steps_per_frame)
{
    return steps_per_frame < 1                     ? 1
           : steps_per_frame > max_steps_per_frame ? max_steps_per_frame
                                                   : steps_per_frame;
}

void frame_begin(FrameLoop& loop, int now_ms)
{
    loop.elapsed_ms = now_ms - loop.last_time;
    loop.last_time = now_ms;
}

int frame_take_step(FrameLoop& loop)
{
    loop.accumulator_ms += static_cast<float>(loop.elapsed_ms);
    int steps = 0;
    while (steps < loop.steps_per_frame && !(loop.accumulator_ms < loop.step_interval_ms)) {
        loop.accumulator_ms -= loop.step_interval_ms;
        ++steps;
    }
    loop.stats.steps += steps;
    // With one step a frame nothing of a backlog is dropped: a long frame is
    // paid back one step per frame. With more, a world too heavy for real time
    // slows down instead of gathering a backlog to fast-forward through later.
    if (loop.steps_per_frame > 1) {
        const float most = static_cast<float>(loop.steps_per_frame) * loop.step_interval_ms;
        if (loop.accumulator_ms > most) loop.accumulator_ms = most;
    }
    return steps;
}

bool frame_take_paused_step(FrameLoop& loop, bool step_wanted)
{
    if (!step_wanted) return false;
    ++loop.stats.steps;
    return true;
}

StepBudget step_budget_for(int due)
{
    StepBudget budget{};
    budget.due = due;
    return budget;
}

bool step_budget_allows(const StepBudget& b)
{
    if (b.taken >= b.due) return false;
    return b.taken == 0 || b.spent_ms + b.longest_ms <= frame_physics_budget_ms;
}

void step_budget_spend(StepBudget& b, double step_ms)
{
    ++b.taken;
    b.spent_ms += step_ms;
    if (step_ms > b.longest_ms) b.longest_ms = step_ms;
}

void frame_drop_steps(FrameLoop& loop, const StepBudget& b)
{
    // frame_take_step has taken their intervals from the accumulator already.
    if (b.taken < b.due) loop.stats.steps -= b.due - b.taken;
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

void frame_limiter_init(FrameLimiter& limiter, int frame_limit)
{
    limiter = FrameLimiter{};
    limiter.frame_ms = frame_limit > 0 ? 1000.0 / frame_limit : 0.0;
}

double frame_limiter_delay(FrameLimiter& limiter, double now_ms)
{
    if (limiter.frame_ms <= 0.0) return 0.0;
    // The next frame is due one frame time after this one starts, never
    // earlier: a late frame is not made up by a quicker one, so no second of
    // frames can hold more than frame_limit of them.
    const double start = now_ms < limiter.due_ms ? limiter.due_ms : now_ms;
    limiter.due_ms = start + limiter.frame_ms;
    return start - now_ms;
}

void report_frame_limit(int max_fps, int steps_per_frame, int frame_limit, std::ostream& out)
{
    // In 64 bits: the product of two 32-bit settings overflows int.
    const long long most = static_cast<long long>(frame_limit) * steps_per_frame;
    if (frame_limit <= 0 || most >= max_fps) return;
    out << "config.ini: frame_limit=" << frame_limit << " with steps_per_frame=" << steps_per_frame
        << " runs the physics at most " << most << (most == 1 ? " step" : " steps")
        << " a second, below max_fps=" << max_fps;
    const long long needed = (static_cast<long long>(max_fps) + frame_limit - 1) / frame_limit;
    if (needed <= max_steps_per_frame) {
        out << "; steps_per_frame=" << needed << " keeps max_fps\n";
        return;
    }
    const long long frames =
        (static_cast<long long>(max_fps) + max_steps_per_frame - 1) / max_steps_per_frame;
    out << "; steps_per_frame=" << max_steps_per_frame << " keeps it from frame_limit=" << frames
        << " on\n";
}

void format_title(char* buf, std::size_t size, const TitleFigures& f, int objects, int joints)
{
    std::snprintf(buf, size,
                  "<<<   FPS: %d   PPS: %d   Render: %0.3f   Phys: %0.3f   Objects: %d   "
                  "Joints: %d   >>>",
                  f.fps, f.pps, static_cast<double>(f.render_avg_ms),
                  static_cast<double>(f.physics_avg_ms), objects, joints);
}
