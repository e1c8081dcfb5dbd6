// Key presses between frames: the GLUT keyboard callbacks only queue what was
// pressed, and the frame carries the actions out at its start, as it does the
// pointer's. The window's own key repeat is turned off; actions that repeat
// (key_action_repeats) repeat on this clock instead, so a held Space or H can
// never toggle back and forth.
#pragma once

#include "app/key_map.h"

// Time from the press to the first repeat, and between repeats, ms.
constexpr int key_repeat_delay_ms = 500;
constexpr int key_repeat_interval_ms = 40;
// Presses kept between two frames; more in one frame are dropped.
constexpr int key_queue_capacity = 16;

struct KeyInput {
    KeyAction queued[key_queue_capacity];  // presses not yet acted on, oldest first
    int queued_count;
    bool held[key_action_count];           // repeating actions whose key is down
    int next_repeat_ms[key_action_count];  // clock time of the next repeat while held
};

// A key went down at clock time now_ms: its action is queued once, and a
// repeating one starts repeating.
void key_press(KeyInput& keys, KeyAction action, int now_ms);
// A key came up: its action stops repeating.
void key_release(KeyInput& keys, KeyAction action);
// Every key up, for when the window may miss the releases (the pointer left it).
void key_release_all(KeyInput& keys);
// The next action due at clock time now_ms, in press order, then repeats of
// held keys (each at most once per call at one time); false when none is due.
bool key_next_action(KeyInput& keys, int now_ms, KeyAction& action);
