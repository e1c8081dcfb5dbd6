// Mouse strokes: what the buttons do from a press to its release, around the
// pointer actions of each frame. A stroke runs from the first button pressed
// to the last released and is one undo step, kept only when it changed the
// world. A click pressed and released between two frames acts once, at the
// next frame, where and with the modifiers it was pressed. With `hold`, the
// left button keeps the one particle it grabbed and the right button flips
// each particle once per press; with `throw_on_release`, a dragged particle
// released takes the pointer's velocity. Fixed tables, nothing allocated.
#pragma once

#include <array>
#include <cstdint>

#include "app/controls.h"
#include "app/input.h"
#include "config/settings.h"
#include "sim/history.h"
#include "sim/world.h"

// Clicks kept between two frames; more in one frame's time are dropped.
constexpr int max_latched_clicks = 16;
// Frames of pointer positions kept for a throw's velocity.
constexpr int max_pointer_samples = 64;
// A throw takes the pointer's velocity over about this much time, ms.
constexpr int throw_window_ms = 50;

// A click whose press and release both came between two frames.
struct LatchedClick {
    int button;      // button_left, button_middle or button_right
    float x, y;      // the press, field units
    Modifiers mods;  // held at the press
};

// The pointer at one frame of a left drag.
struct PointerSample {
    int time_ms;  // the frame's clock
    float x, y;   // field units
};

struct Strokes {
    // Kept by strokes_on_mouse between frames.
    bool press_unseen[button_count] = {};  // pressed since the latest frame began
    float press_x[button_count] = {};      // where the latest press was, field units
    float press_y[button_count] = {};
    Modifiers press_mods[button_count] = {};
    LatchedClick clicks[max_latched_clicks] = {};
    int click_count = 0;

    // The stroke under way (Controls::stroke_open says whether one is).
    HistoryMark mark{};    // the history's counts before the stroke's undo step
    bool changed = false;  // an operation of the stroke changed the world
    float last_x = 0.0f;   // the cursor at the stroke's previous frame, field units
    float last_y = 0.0f;
    int grabbed = -1;      // the particle the left button holds (hold) or last dragged, or -1
    PointerSample samples[max_pointer_samples] = {};  // a ring, newest at samples_next - 1
    int samples_next = 0;
    int sample_count = 0;
    // 1 for each particle the right button's latest press has flipped (hold).
    std::array<std::uint8_t, max_particles> flipped{};
};

// What the frame gives the strokes.
struct StrokeFrame {
    Modifiers mods;          // sampled at the frame's start
    int now_ms;              // the frame's clock
    float step_interval_ms;  // the physics step, which a throw's velocity is measured by
};

// Call from the mouse callback after on_mouse, with the modifiers of the
// event: remembers each press, and latches a click released before any frame
// saw its press.
void strokes_on_mouse(Strokes& strokes, const InputState& input, int button, int state,
                      Modifiers mods);

// The frame's pointer stage, before the physics: ends a drag released since
// the last frame, acts on the latched clicks and then on the held buttons, and
// opens and closes the strokes with their undo steps; every change goes
// through apply_world_edit. A stroke that a key has
// ended (Controls::stroke_open cleared: the world was replaced) lets go of
// what it held.
void run_strokes(Strokes& strokes, Controls& controls, WorldChanges& changes, World& world,
                 History& history, const InputState& input, const Settings& settings,
                 const StrokeFrame& frame);

// The pointer's velocity over the latest throw_window_ms of samples, field
// units per ms; 0 with fewer than two samples of different times.
void pointer_velocity(const Strokes& strokes, float& vx, float& vy);
