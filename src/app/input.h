// Pointer input: the cursor in field coordinates and the held buttons, kept
// by the mouse callbacks and acted on once per frame.
#pragma once

#include "sim/world.h"

constexpr int button_left = 0;
constexpr int button_middle = 1;
constexpr int button_right = 2;
constexpr int button_count = 3;

struct InputState {
    float cursor_x, cursor_y;         // last pointer position, field units
    int button_held[button_count];    // indexed by button_left/middle/right; 1 while down
    int seen_up[button_count];        // frame starts in a row at which a held button was up
};

// The pointer buttons the X server reports down at a frame's start.
struct PointerButtons {
    bool down[button_count];  // indexed like InputState::button_held
};

// Modifier keys as sampled at the start of a frame.
struct Modifiers {
    bool shift, ctrl, alt;
};

// Current window size, pixels; changed by every reshape.
struct WindowSize {
    int w, h;
};

// Maps window pixel (mx, my), row 0 at the top, to field coordinates. False,
// with x and y untouched, when the window has no area (minimised).
bool window_to_world(const Settings& settings, WindowSize window, int mx, int my, float& x,
                     float& y);

// Mouse button event: moves the cursor, then sets (state 0) or clears (state 1)
// the button's flag. Buttons beyond the three (wheel, extra) are ignored.
void on_mouse(InputState& input, const Settings& settings, WindowSize window, int button,
              int state, int mx, int my);
// Motion with a button held: moves the cursor.
void on_motion(InputState& input, const Settings& settings, WindowSize window, int mx, int my);

// Whether any of the three buttons is held.
bool any_button_held(const InputState& input);

// Clears the flag of a held button that the server has reported up at two
// frame starts in a row: its release never reached the window (unmapped, or a
// grab broken while it was down). One frame of grace lets a release that is
// already on its way arrive as an event, so a quick click acts as before.
void release_lost_buttons(InputState& input, const PointerButtons& buttons);

// One editing operation per held button at the cursor, in the order left,
// right, middle; Shift chooses adding and deleting, Ctrl or Alt alone suspends.
void dispatch_pointer_actions(World& world, const InputState& input, Modifiers mods);
