#include "app/strokes.h"

#include <cstring>

namespace {

// The buttons one pass of the pointer actions acts on: a frame's held
// buttons, or one latched click.
struct Buttons {
    bool held[button_count];
    bool fresh[button_count];  // pressed since the previous frame: its press starts a path
    float press_x[button_count], press_y[button_count];  // field units
};

bool plain(Modifiers m)
{
    return !m.shift && !m.ctrl && !m.alt;
}

void forget_flips(Strokes& s)
{
    s.flipped.fill(0);
}

void forget_samples(Strokes& s)
{
    s.samples_next = 0;
    s.sample_count = 0;
}

// Frames within one clock millisecond share one sample, the latest.
void add_sample(Strokes& s, int now_ms, float x, float y)
{
    if (s.sample_count > 0) {
        const int newest = (s.samples_next + max_pointer_samples - 1) % max_pointer_samples;
        if (s.samples[newest].time_ms == now_ms) {
            s.samples[newest] = PointerSample{now_ms, x, y};
            return;
        }
    }
    s.samples[s.samples_next] = PointerSample{now_ms, x, y};
    s.samples_next = (s.samples_next + 1) % max_pointer_samples;
    if (s.sample_count < max_pointer_samples) ++s.sample_count;
}

void begin_stroke(Strokes& s, Controls& controls, World& world, History& history)
{
    s.mark = history_mark(history);
    history_record(history, world);
    s.changed = false;
    s.grabbed = -1;
    forget_flips(s);
    forget_samples(s);
    controls.stroke_open = true;
}

// A stroke that changed nothing takes back its undo step.
void end_stroke(Strokes& s, Controls& controls, History& history)
{
    if (!s.changed) history_forget_latest(history, s.mark);
    s.grabbed = -1;
    controls.stroke_open = false;
}

// Particle i is gone and every later one moved down by one.
void renumber_after_delete(Strokes& s, int i, int count_before)
{
    if (s.grabbed == i)
        s.grabbed = -1;
    else if (s.grabbed > i)
        --s.grabbed;
    std::uint8_t* f = s.flipped.data();
    std::memmove(f + i, f + i + 1, static_cast<std::size_t>(count_before - 1 - i));
    f[count_before - 1] = 0;
}

void flip_once(Strokes& s, WorldChanges& changes, World& world, int i)
{
    if (i < 0 || s.flipped[i]) return;
    apply_world_edit(changes, world, edit_toggle(i));
    s.flipped[i] = 1;
    s.changed = true;
}

// The left button with hold: the particle under the press, or else the first
// the pointer's path enters, follows the pointer until the release.
void hold_drag(Strokes& s, WorldChanges& changes, World& world, const Buttons& b, float x,
               float y)
{
    if (s.grabbed >= world.particle_count) s.grabbed = -1;
    if (s.grabbed < 0) {
        if (b.fresh[button_left]) {
            const float px = b.press_x[button_left];
            const float py = b.press_y[button_left];
            s.grabbed = hit_test(world, px, py);
            if (s.grabbed < 0) s.grabbed = hit_test_path(world, px, py, x, y);
        } else {
            s.grabbed = hit_test_path(world, s.last_x, s.last_y, x, y);
        }
    }
    if (s.grabbed < 0) return;
    apply_world_edit(changes, world, edit_drag(s.grabbed, x, y));
    s.changed = true;
}

// The right button with hold: the particle under the press, then every one
// the pointer's path enters, each once per press.
void hold_flip(Strokes& s, WorldChanges& changes, World& world, const Buttons& b, float x,
               float y)
{
    float ax = s.last_x;
    float ay = s.last_y;
    if (b.fresh[button_right]) {
        forget_flips(s);
        ax = b.press_x[button_right];
        ay = b.press_y[button_right];
        flip_once(s, changes, world, hit_test(world, ax, ay));
    }
    if (ax == x && ay == y) return;
    for (int i = 0; i < world.particle_count; ++i)
        if (path_entry(world.particles[i], ax, ay, x, y) >= 0.0) flip_once(s, changes, world, i);
}

// One frame's operations for the buttons in b at (x, y), in the order left,
// right, middle: the held ones of the modifiers' row, with hold taking over
// the left and right buttons alone.
void act(Strokes& s, Controls& controls, WorldChanges& changes, World& world,
         const Settings& settings, const Buttons& b, float x, float y, Modifiers mods, int now_ms)
{
    if (b.fresh[button_left]) {
        s.grabbed = -1;
        forget_samples(s);
    }
    if (b.held[button_left]) add_sample(s, now_ms, x, y);
    InputState rest{};
    rest.cursor_x = x;
    rest.cursor_y = y;
    for (int k = 0; k < button_count; ++k) rest.button_held[k] = b.held[k] ? 1 : 0;
    if (settings.hold && plain(mods)) {
        if (b.held[button_left]) hold_drag(s, changes, world, b, x, y);
        if (b.held[button_right]) hold_flip(s, changes, world, b, x, y);
        rest.button_held[button_left] = 0;
        rest.button_held[button_right] = 0;
    }
    const int count_before = world.particle_count;
    const PointerResult r =
        dispatch_pointer_actions(changes, world, rest, mods, controls.paint_loose);
    s.changed |= r.changed;
    if (r.deleted >= 0) {
        renumber_after_delete(s, r.deleted, count_before);
        join_mark_after_delete(controls.join_mark, r.deleted);
    }
    if (!settings.hold && b.held[button_left]) s.grabbed = r.dragged;
}

// The left button is up: the particle it dragged ends at the release, with
// hold, and with throw_on_release moves on at the pointer's velocity.
void release_grab(Strokes& s, WorldChanges& changes, World& world, const Settings& settings,
                  float x, float y, Modifiers mods, const StrokeFrame& f)
{
    const int g = s.grabbed;
    s.grabbed = -1;
    if (g < 0 || g >= world.particle_count || !plain(mods)) return;
    add_sample(s, f.now_ms, x, y);
    if (settings.hold) {
        apply_world_edit(changes, world, edit_drag(g, x, y));
        s.changed = true;
    }
    if (settings.throw_on_release) {
        float vx = 0.0f;
        float vy = 0.0f;
        pointer_velocity(s, vx, vy);
        // Per ms times ms per step; an infinite interval (no steps) gives no
        // finite velocity, which throw_particle takes as none.
        apply_world_edit(changes, world,
                         edit_throw(g, vx * f.step_interval_ms, vy * f.step_interval_ms));
        s.changed = true;
    }
}

// A latched click: one frame of its button alone, at its press, then its release.
void act_click(Strokes& s, Controls& controls, WorldChanges& changes, World& world,
               const Settings& settings, const LatchedClick& c, const StrokeFrame& f)
{
    Buttons b{};
    b.held[c.button] = true;
    b.fresh[c.button] = true;
    b.press_x[c.button] = c.x;
    b.press_y[c.button] = c.y;
    act(s, controls, changes, world, settings, b, c.x, c.y, c.mods, f.now_ms);
    if (c.button == button_left) release_grab(s, changes, world, settings, c.x, c.y, c.mods, f);
}

}  // namespace

void strokes_on_mouse(Strokes& s, const InputState& input, int button, int state,
                      Modifiers mods)
{
    if (button < 0 || button >= button_count) return;
    if (state == 0) {
        s.press_unseen[button] = true;
        s.press_x[button] = input.cursor_x;
        s.press_y[button] = input.cursor_y;
        s.press_mods[button] = mods;
    } else if (state == 1 && s.press_unseen[button]) {
        s.press_unseen[button] = false;
        if (s.click_count < max_latched_clicks)
            s.clicks[s.click_count++] = LatchedClick{button, s.press_x[button],
                                                     s.press_y[button], s.press_mods[button]};
    }
}

void run_strokes(Strokes& s, Controls& controls, WorldChanges& changes, World& world,
                 History& history, const InputState& input, const Settings& settings,
                 const StrokeFrame& f)
{
    // A key replaced the world under the stroke: nothing it held is still there.
    if (!controls.stroke_open) s.grabbed = -1;

    // Released since the last frame (and perhaps pressed again since).
    if (s.grabbed >= 0 && (!input.button_held[button_left] || s.press_unseen[button_left]))
        release_grab(s, changes, world, settings, input.cursor_x, input.cursor_y, f.mods, f);

    const bool any_held = any_button_held(input);
    for (int k = 0; k < s.click_count; ++k) {
        const bool alone = !controls.stroke_open && !any_held;
        if (!controls.stroke_open) begin_stroke(s, controls, world, history);
        act_click(s, controls, changes, world, settings, s.clicks[k], f);
        if (alone) end_stroke(s, controls, history);
    }
    s.click_count = 0;

    if (any_held) {
        if (!controls.stroke_open) begin_stroke(s, controls, world, history);
        Buttons b{};
        for (int k = 0; k < button_count; ++k) {
            b.held[k] = input.button_held[k] != 0;
            b.fresh[k] = s.press_unseen[k];
            b.press_x[k] = s.press_x[k];
            b.press_y[k] = s.press_y[k];
        }
        act(s, controls, changes, world, settings, b, input.cursor_x, input.cursor_y, f.mods,
            f.now_ms);
    } else if (controls.stroke_open) {
        end_stroke(s, controls, history);
    }
    for (bool& unseen : s.press_unseen) unseen = false;
    s.last_x = input.cursor_x;
    s.last_y = input.cursor_y;
}

void pointer_velocity(const Strokes& s, float& vx, float& vy)
{
    vx = 0.0f;
    vy = 0.0f;
    if (s.sample_count < 2) return;
    const auto at = [&s](int back) {
        return s.samples[(s.samples_next + 2 * max_pointer_samples - 1 - back) %
                         max_pointer_samples];
    };
    const PointerSample newest = at(0);
    // The oldest sample within the window; with frames slower than the window,
    // the one before the newest.
    int back = 1;
    while (back + 1 < s.sample_count && newest.time_ms - at(back + 1).time_ms <= throw_window_ms)
        ++back;
    const PointerSample oldest = at(back);
    const int dt = newest.time_ms - oldest.time_ms;
    if (dt <= 0) return;
    vx = (newest.x - oldest.x) / static_cast<float>(dt);
    vy = (newest.y - oldest.y) / static_cast<float>(dt);
}
