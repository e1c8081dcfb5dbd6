#include "app/controls.h"

#include "sim/demo_scenes.h"

void apply_key_action(Controls& controls, World& world, History& history, KeyAction action)
{
    switch (action) {
    case KeyAction::none: return;
    case KeyAction::pause:
        controls.paused = !controls.paused;
        controls.step_wanted = false;
        return;
    case KeyAction::step:
        if (controls.paused) controls.step_wanted = true;
        return;
    case KeyAction::clear:
        history_record(history, world);
        clear_world(world);
        break;
    case KeyAction::undo:
        if (!history_undo(history, world)) return;
        break;
    case KeyAction::redo:
        if (!history_redo(history, world)) return;
        break;
    case KeyAction::scene_1:
    case KeyAction::scene_2:
    case KeyAction::scene_3:
    case KeyAction::scene_4:
        history_record(history, world);
        build_demo_scene(world,
                         1 + static_cast<int>(action) - static_cast<int>(KeyAction::scene_1));
        break;
    case KeyAction::help:
        controls.help_shown = !controls.help_shown;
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
    case KeyAction::view_left: --controls.pan_right; return;
    case KeyAction::view_right: ++controls.pan_right; return;
    case KeyAction::view_up: ++controls.pan_up; return;
    case KeyAction::view_down: --controls.pan_up; return;
    case KeyAction::view_reset:
        controls.view_reset_wanted = true;
        controls.pan_right = 0;
        controls.pan_up = 0;
        return;
    case KeyAction::quit:
        controls.quit_wanted = true;
        return;
    case KeyAction::panel:
        controls.panel_shown = !controls.panel_shown;
        return;
    }
    // The world was changed by key: a stroke still held goes on as a new one.
    controls.stroke_open = false;
}

void run_key_actions(Controls& controls, KeyInput& keys, World& world, History& history,
                     int now_ms)
{
    KeyAction action;
    while (key_next_action(keys, now_ms, action))
        apply_key_action(controls, world, history, action);
}

int physics_steps_due(Controls& controls, FrameLoop& loop)
{
    if (!controls.paused) return frame_take_step(loop);
    const bool wanted = controls.step_wanted;
    controls.step_wanted = false;
    return frame_take_paused_step(loop, wanted) ? 1 : 0;
}
