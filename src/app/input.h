// Pointer input: the cursor in field coordinates and the held buttons, kept
// by the mouse callbacks and acted on once per frame.
#pragma once

#include "app/view.h"
#include "app/world_changes.h"
#include "sim/world.h"

constexpr int button_left = 0;
constexpr int button_middle = 1;
constexpr int button_right = 2;
constexpr int button_count = 3;

struct InputState {
    float cursor_x, cursor_y;         // last pointer position, field units
    int pointer_x, pointer_y;         // the same, window pixels from the top left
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

// The wheel's buttons in the mouse callback: a notch is a press and a release.
constexpr int button_wheel_up = 3;    // zooms in
constexpr int button_wheel_down = 4;  // zooms out

// Mouse button event: moves the cursor, then sets (state 0) or clears (state 1)
// the button's flag. A wheel notch's press zooms the view about the pointer
// instead; other buttons beyond the three are ignored.
void on_mouse(InputState& input, View& view, WindowSize window, int button, int state, int mx,
              int my);
// Motion with a button held: moves the cursor.
void on_motion(InputState& input, const View& view, WindowSize window, int mx, int my);
// The view has moved under a pointer that has not: the cursor becomes the
// field point now drawn under the pointer's last position.
void cursor_follow_view(InputState& input, const View& view, WindowSize window);

// Whether any of the three buttons is held.
bool any_button_held(const InputState& input);

// Clears the flag of a held button that the server has reported up at two
// frame starts in a row: its release never reached the window (unmapped, or a
// grab broken while it was down). One frame of grace lets a release that is
// already on its way arrive as an event, so a quick click acts as before.
void release_lost_buttons(InputState& input, const PointerButtons& buttons);

// What one frame's pointer actions did.
struct PointerResult {
    bool changed;  // an operation found something to act on and changed the world
    int dragged;   // the particle the left button dragged, or -1
    int deleted;   // the particle the middle button deleted (its index before), or -1
};

// One editing operation per held button at the cursor, in the order left,
// right, middle, each through apply_world_edit; Shift chooses adding and
// deleting, Ctrl or Alt alone suspends. With `loose`, added particles get no
// joints (add_loose_particle).
PointerResult dispatch_pointer_actions(WorldChanges& changes, World& world,
                                       const InputState& input, Modifiers mods,
                                       bool loose = false);
