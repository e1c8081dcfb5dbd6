// The keyboard: which key does what. A window-free table, so every key is
// tested without a window; a new key is one more row of key_bindings.
#pragma once

#include <cstddef>

enum class KeyAction {
    none,
    pause,       // pause or resume the physics
    step,        // one physics step, while paused
    clear,       // remove every particle and joint
    undo,
    redo,
    scene_1,     // demo scenes; scene_1 + k is scene k + 1
    scene_2,
    scene_3,
    scene_4,
    help,        // show or hide the help overlay
    save,        // write the world to the scene file
    load,        // replace the world with the scene file's
    screenshot,  // the window as a PNG file
    view_left,   // pan the zoomed view
    view_right,
    view_up,
    view_down,
    view_reset,  // the whole field again
    joints,      // painting joined or loose particles, in turn
    join,        // mark the particle under the pointer, or join it to the marked one
    quit,
    panel,       // show or hide the settings panel
    step_back,   // one physics step back while paused; held while running, the world runs backwards
    record,      // start or stop recording a replay file
};
constexpr int key_action_count = static_cast<int>(KeyAction::record) + 1;

// A key as the GLUT keyboard callbacks name it: an ASCII code, or with
// special set, a GLUT special key code.
struct Key {
    int code;
    bool special;
};

// GLUT's special key code of F1 (GLUT_KEY_F1), kept here without GLUT's header.
constexpr int special_key_f1 = 1;
// GLUT's special key codes of the arrow keys and Home (GLUT_KEY_LEFT ...).
constexpr int special_key_left = 100;
constexpr int special_key_up = 101;
constexpr int special_key_right = 102;
constexpr int special_key_down = 103;
constexpr int special_key_home = 106;
constexpr int key_escape = 27;
constexpr int key_tab = 9;
constexpr int key_backspace = 8;

struct KeyBinding {
    KeyAction action;
    Key keys[2];        // letters in lower case; an unused second key has code -1
    bool repeats;       // held down, the action repeats; otherwise one press, one action
    const char* label;  // the keys as the help names them
    const char* what;   // what they do, for the help
};

extern const KeyBinding key_bindings[];
extern const std::size_t key_binding_count;

// The key as the table names it, whatever the modifiers made of it: upper case
// letters to lower case, the control codes Ctrl makes (Ctrl+Z is 26) back to
// their keys, and Shift's digits on a US keyboard (!, @, #, $) back to 1 ... 4.
// ctrl: Ctrl was held (GLUT_ACTIVE_CTRL in glutGetModifiers).
Key normalise_key(Key key, bool ctrl);
// The action bound to a key as the callbacks report it; none when unbound.
KeyAction key_action(Key key, bool ctrl);
// Whether an action repeats while its key is held.
bool key_action_repeats(KeyAction action);
