// What the keys do: pause and single steps, clearing, undo and redo, demo
// scenes, the help overlay, quitting. (The mouse's undo steps: app/strokes.h.)
// Window-free; the frame calls these at its start, before the pointer acts.
#pragma once

#include <iostream>

#include "app/frame.h"
#include "app/input.h"
#include "app/join_key.h"
#include "app/key_input.h"
#include "app/key_map.h"
#include "app/message_line.h"
#include "app/world_changes.h"
#include "sim/history.h"
#include "sim/world.h"

struct Controls {
    bool paused;       // no physics step runs but asked for one by one
    bool step_wanted;  // one step asked for while paused, taken by the next physics stage
    bool step_back_wanted;  // likewise one step back (Backspace)
    bool back_held;         // Backspace is down: running, the world runs backwards
    bool steps_back;        // the steps physics_steps_due last gave go backwards
    bool help_shown;
    bool panel_shown;  // the settings panel (app/panel.h)
    bool quit_wanted;
    bool stroke_open;  // a mouse stroke is under way and has its undo step (app/strokes.h)
    // Asked for by key, carried out by the program where it has the scene
    // file and the window: a save and a load before the pointer acts, a
    // screenshot once the frame is drawn.
    bool save_wanted;
    bool load_wanted;
    bool screenshot_wanted;
    bool record_wanted;  // V: recording starts or stops where the program keeps it
    // Asked for by key, carried out where the view is: a reset, then the
    // arrow presses since, to the right and upwards (negative: left, down).
    bool view_reset_wanted;
    int pan_right, pan_up;
    int help_page;               // the help's page shown, from 0
    int help_pages;              // pages the help took when last drawn; H turns them, then hides
    bool paint_loose;            // painted particles get no joints (B switches it)
    int join_mark = no_mark;     // the particle J marked (join_key.h)
    float pointer_x, pointer_y;  // the pointer's field position at the frame's start, button held or not
    MessageLine message;         // what the latest key that reports did
};

// After anything that replaced or rewound the world (a key, a load): a
// stroke still held goes on as a new one, and J's mark, whose particle may
// be gone or renumbered, is dropped.
void world_replaced(Controls& controls);

// Carries out one key action on the controls, the world and its history;
// the world's changes go through apply_world_edit and world_state_replaced.
// Clear and demo scenes record an undo step first. After a change of the
// world by key, buttons still held start a new stroke and J's mark is
// dropped. B, J, undo and redo say what they did in the message line; B and
// J also in a line on `out` (`err` for a refusal).
void apply_key_action(Controls& controls, WorldChanges& changes, World& world, History& history,
                      KeyAction action, std::ostream& out = std::cout,
                      std::ostream& err = std::cerr);

// The frame's key stage: every action due at clock time now_ms, in order.
void run_key_actions(Controls& controls, KeyInput& keys, WorldChanges& changes, World& world,
                     History& history, int now_ms, std::ostream& out = std::cout,
                     std::ostream& err = std::cerr);

// The frame's physics stage: how many steps run now, and in
// Controls::steps_back which way. Running, by the frame's clock
// (frame_take_step), backwards while Backspace is held; paused, only the one
// step N or Backspace asked for.
int physics_steps_due(Controls& controls, FrameLoop& loop);

// The frame's screenshot stage, once it has drawn the field: whether it
// writes one. Each P asks for one shot, in the first frame after it.
bool screenshot_due(Controls& controls);
