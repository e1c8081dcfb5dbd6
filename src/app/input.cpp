/*
 * Keeps a cursor and per-button flags from mouse events, and turns the flags into world edits when
 * asked. Events write InputState and, for the wheel, the view; the world changes only in
 * dispatch_pointer_actions, so a button still down acts again at each call. The pointer is stored
 * in pixels as well as field units, because the pixels stay valid when the view moves and
 * cursor_follow_view can derive the field point afresh.
 */
#include "app/input.h"

namespace {

void move_cursor(InputState& input, const View& view, WindowSize window, int mx, int my)
{
    input.pointer_x = mx;
    input.pointer_y = my;
    window_to_world(view, window, mx, my, input.cursor_x, input.cursor_y);
}

}  // namespace

void on_mouse(InputState& input, View& view, WindowSize window, int button, int state, int mx,
              int my)
{
    // The notch first, so the cursor is the point under the pointer in the new view.
    if (state == 0 && (button == button_wheel_up || button == button_wheel_down))
        view_zoom_at(view, window, mx, my, button == button_wheel_up ? 1 : -1);
    move_cursor(input, view, window, mx, my);
    // Wheel buttons 3 and 4 leave here, after moving the cursor but before they could index past
    // the three-entry arrays.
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
    // Readings up, down, up count 1, 0, 1 and keep the flag; up, up reaches 2 and clears it.
    for (int b = 0; b < button_count; ++b) {
        if (!input.button_held[b] || buttons.down[b]) {
            input.seen_up[b] = 0;
        } else if (++input.seen_up[b] >= 2) {
            input.button_held[b] = 0;
            input.seen_up[b] = 0;
        }
    }
}

void on_motion(InputState& input, const View& view, WindowSize window, int mx, int my)
{
    move_cursor(input, view, window, mx, my);
}

void cursor_follow_view(InputState& input, const View& view, WindowSize window)
{
    window_to_world(view, window, input.pointer_x, input.pointer_y, input.cursor_x,
                    input.cursor_y);
}

PointerResult dispatch_pointer_actions(WorldChanges& changes, World& world,
                                       const InputState& input, Modifiers mods, bool loose)
{
    const float x = input.cursor_x;
    const float y = input.cursor_y;
    const int* held = input.button_held;
    PointerResult r{false, -1, -1};
    // An add that adds nothing, and an unjoin that cuts nothing, leave the
    // world as it was (apply_world_edit says so).
    const auto edit = [&](const WorldEdit& e) { r.changed |= apply_world_edit(changes, world, e); };
    // Shift is tested first, so Shift with Ctrl or Alt still adds and deletes.
    if (mods.shift) {
        if (held[button_left]) edit(edit_add(x, y, 0, loose));
        if (held[button_right]) edit(edit_add(x, y, 1, loose));
        if (held[button_middle]) {
            r.deleted = hit_test(world, x, y);
            if (r.deleted >= 0) edit(edit_delete(r.deleted));
        }
    } else if (!mods.ctrl && !mods.alt) {
        if (held[button_left]) {
            r.dragged = hit_test(world, x, y);
            if (r.dragged >= 0) edit(edit_drag(r.dragged, x, y));
        }
        if (held[button_right]) {
            // Hit-tested afresh because the left button's drag may already have changed the world
            // in this call.
            const int i = hit_test(world, x, y);
            if (i >= 0) edit(edit_toggle(i));
        }
        if (held[button_middle]) edit(edit_unjoin_at(x, y));
    }
    return r;
}
