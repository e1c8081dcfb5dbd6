/*
 * Turns key actions into changes of the shared Controls and of the world. run_key_actions feeds
 * the due actions one by one to apply_key_action, which acts at once or leaves a request in a flag
 * or count. physics_steps_due and screenshot_due later take such requests and clear them. The key
 * stage has to run before the physics stage of a frame, because it refreshes back_held.
 */
#include "app/controls.h"


namespace {

// The console line of B, also in the window.
void report_painting(Controls& controls, std::ostream& out)
{
    const char* const line = controls.paint_loose ? "Painting loose particles, without joints"
                                                  : "Painting joined particles";
    out << line << std::endl;
    message_post(controls.message, MessageKind::normal, line);
}

// Undo and redo print nothing on the console; the window says what they did.
void report_history(Controls& controls, const History& history, bool done, const char* verb,
                    const char* done_text)
{
    if (!done) {
        message_printf(controls.message, MessageKind::failure, "Nothing to %s", verb);
        return;
    }
    message_printf(controls.message, MessageKind::normal, "%s: %d steps left to undo, %d to redo",
                   done_text, history.undo_count, history.redo_count);
}

}  // namespace

void apply_key_action(Controls& controls, WorldChanges& changes, World& world, History& history,
                      KeyAction action, std::ostream& out, std::ostream& err)
{
    // A case that breaks has changed the world and reaches world_replaced below; a case that
    // returns leaves the open stroke and the mark as they are.
    switch (action) {
    case KeyAction::none: return;
    case KeyAction::pause:
        controls.paused = !controls.paused;
        // Running frames don't clear a pending step, so one left over here would be taken at the
        // next pause.
        controls.step_wanted = false;
        controls.step_back_wanted = false;
        return;
    case KeyAction::step:
    case KeyAction::step_back:
        // Running, a held Backspace (back_held) runs the world backwards instead.
        if (!controls.paused) return;
        // A frame takes one step: the latest key says which way.
        controls.step_wanted = action == KeyAction::step;
        controls.step_back_wanted = action == KeyAction::step_back;
        return;
    case KeyAction::record:
        controls.record_wanted = true;
        return;
    case KeyAction::clear:
        // Recorded before the edit, so that undo brings back the world as it was before clearing.
        history_record(history, world);
        apply_world_edit(changes, world, edit_clear());
        break;
    case KeyAction::undo: {
        const bool done = history_undo(history, world);
        report_history(controls, history, done, "undo", "Undone");
        if (!done) return;
        // history_undo rewrote the world without going through `changes`, which therefore has to
        // be told separately.
        world_state_replaced(changes, world);
        break;
    }
    case KeyAction::redo: {
        const bool done = history_redo(history, world);
        report_history(controls, history, done, "redo", "Redone");
        if (!done) return;
        world_state_replaced(changes, world);
        break;
    }
    case KeyAction::scene_1:
    case KeyAction::scene_2:
    case KeyAction::scene_3:
    case KeyAction::scene_4:
        history_record(history, world);
        // Needs the four scene actions to be consecutive in KeyAction: scene_3 gives 1 + 2 = 3.
        apply_world_edit(changes, world,
                         edit_demo_scene(1 + static_cast<int>(action) -
                                         static_cast<int>(KeyAction::scene_1)));
        break;
    case KeyAction::help:
        // Shown from its first page; H turns the pages, the last one hides it.
        if (!controls.help_shown) {
            controls.help_shown = true;
            controls.help_page = 0;
        } else if (controls.help_page + 1 < controls.help_pages) {
            ++controls.help_page;
        } else {
            controls.help_shown = false;
        }
        return;
    case KeyAction::save:
        controls.save_wanted = true;
        return;
    case KeyAction::load:
        controls.load_wanted = true;
        return;
    case KeyAction::screenshot:
        controls.screenshot_wanted = true;
        return;
    // Presses add up until the view takes them: two left and one right leave -1.
    case KeyAction::view_left: --controls.pan_right; return;
    case KeyAction::view_right: ++controls.pan_right; return;
    case KeyAction::view_up: ++controls.pan_up; return;
    case KeyAction::view_down: --controls.pan_up; return;
    case KeyAction::view_reset:
        controls.view_reset_wanted = true;
        // Arrow presses before the reset are dropped, later ones count from it: left, reset, right
        // leaves 1.
        controls.pan_right = 0;
        controls.pan_up = 0;
        return;
    case KeyAction::joints:
        // Switched before the report, which reads the new value.
        controls.paint_loose = !controls.paint_loose;
        report_painting(controls, out);
        return;
    case KeyAction::join:
        // Other results must not reach world_replaced, which would wipe a mark just set.
        if (join_key(controls.join_mark, changes, world, history, controls.pointer_x,
                     controls.pointer_y, controls.message, out, err) != JoinKey::joined)
            return;
        break;
    case KeyAction::quit:
        controls.quit_wanted = true;
        return;
    case KeyAction::panel:
        controls.panel_shown = !controls.panel_shown;
        return;
    }
    world_replaced(controls);
}

void world_replaced(Controls& controls)
{
    controls.stroke_open = false;
    controls.join_mark = no_mark;
}

void run_key_actions(Controls& controls, KeyInput& keys, WorldChanges& changes, World& world,
                     History& history, int now_ms, std::ostream& out, std::ostream& err)
{
    KeyAction action;
    // Later actions see what earlier ones did: a pause and then a step in one frame still steps.
    while (key_next_action(keys, now_ms, action))
        apply_key_action(controls, changes, world, history, action, out, err);
    controls.back_held = keys.held[static_cast<int>(KeyAction::step_back)];
}

int physics_steps_due(Controls& controls, FrameLoop& loop)
{
    if (!controls.paused) {
        controls.steps_back = controls.back_held;
        return frame_take_step(loop);
    }
    // Combined before both flags are cleared, so a request gives one step and no more.
    const bool wanted = controls.step_wanted || controls.step_back_wanted;
    controls.steps_back = controls.step_back_wanted;
    controls.step_wanted = false;
    controls.step_back_wanted = false;
    return frame_take_paused_step(loop, wanted) ? 1 : 0;
}

bool screenshot_due(Controls& controls)
{
    // Several presses before this call still give one shot.
    const bool due = controls.screenshot_wanted;
    controls.screenshot_wanted = false;
    return due;
}
