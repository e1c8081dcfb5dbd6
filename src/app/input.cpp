#include "app/input.h"

bool window_to_world(const Settings& settings, WindowSize window, int mx, int my, float& x,
                     float& y)
{
    if (window.w <= 0 || window.h <= 0) return false;
    // The projection shows 0 ... field + 1 along each axis; field y grows upwards.
    x = static_cast<float>(static_cast<double>(mx) / window.w * (settings.field_w + 1.0));
    y = static_cast<float>(static_cast<double>(window.h - my) / window.h *
                           (settings.field_h + 1.0));
    return true;
}

void on_mouse(InputState& input, const Settings& settings, WindowSize window, int button,
              int state, int mx, int my)
{
    window_to_world(settings, window, mx, my, input.cursor_x, input.cursor_y);
    if (button < 0 || button >= button_count) return;
    if (state == 0)
        input.button_held[button] = 1;
    else if (state == 1)
        input.button_held[button] = 0;
    input.seen_up[button] = 0;
}

bool any_button_held(const InputState& input)
{
    for (const int held : input.button_held)
        if (held) return true;
    return false;
}

void release_lost_buttons(InputState& input, const PointerButtons& buttons)
{
    for (int b = 0; b < button_count; ++b) {
        if (!input.button_held[b] || buttons.down[b]) {
            input.seen_up[b] = 0;
        } else if (++input.seen_up[b] >= 2) {
            input.button_held[b] = 0;
            input.seen_up[b] = 0;
        }
    }
}

void on_motion(InputState& input, const Settings& settings, WindowSize window, int mx, int my)
{
    window_to_world(settings, window, mx, my, input.cursor_x, input.cursor_y);
}

void dispatch_pointer_actions(World& world, const InputState& input, Modifiers mods)
{
    const float x = input.cursor_x;
    const float y = input.cursor_y;
    const int* held = input.button_held;
    if (mods.shift) {
        if (held[button_left]) add_particle(world, x, y, 0);
        if (held[button_right]) add_particle(world, x, y, 1);
        if (held[button_middle]) delete_particle_at(world, x, y);
    } else if (!mods.ctrl && !mods.alt) {
        if (held[button_left]) drag_particle_to(world, x, y);
        if (held[button_right]) toggle_moving_at(world, x, y);
        if (held[button_middle]) unjoin_particle_at(world, x, y);
    }
}
