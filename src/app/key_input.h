// Key presses between frames: the GLUT keyboard callbacks only queue what was
// pressed, and the frame carries the actions out at its start, as it does the
// pointer's. The window system's auto-repeat is dropped (key_went_down);
// actions that repeat (key_action_repeats) repeat on this clock instead, so
// a held Space or H can never toggle back and forth.
#pragma once

#include "app/key_map.h"

// Time from the press to the first repeat, and between repeats, ms.
constexpr int key_repeat_delay_ms = 500;
constexpr int key_repeat_interval_ms = 40;
// Presses kept between two frames; more in one frame are dropped.
constexpr int key_queue_capacity = 16;
// Key codes whose state is kept, of characters and of special keys alike:
// GLUT's are all below.
constexpr int key_code_count = 256;
// A press of a key already down is the window system's auto-repeat when it
// comes within this long of the key's previous press or repeat, ms; later,
// the key's release was lost (it went to another window) and this is a press.
constexpr int key_repeat_gap_ms = 1000;

struct KeyInput {
    KeyAction queued[key_queue_capacity];  // presses not yet acted on, oldest first
    int queued_count;
    bool held[key_action_count];           // repeating actions whose key is down
    int next_repeat_ms[key_action_count];  // clock time of the next repeat while held
    // Keys down, by normalised key (index 1 for special keys), and the clock
    // time of each one's last press or repeat.
    bool key_down[2][key_code_count];
    int key_seen_ms[2][key_code_count];
};

// A key's press reached the window at clock time now_ms: true for a press,
// false for the auto-repeat of a key held down, which the window system
// sends as further presses. Keys are told apart as normalise_key does, so
// Shift or Ctrl pressed during the hold changes nothing.
bool key_went_down(KeyInput& keys, Key key, bool ctrl, int now_ms);
// A key's release reached the window.
void key_went_up(KeyInput& keys, Key key, bool ctrl);

// A key went down at clock time now_ms: its action is queued once, and a
// repeating one starts repeating.
void key_press(KeyInput& keys, KeyAction action, int now_ms);
// A key came up: its action stops repeating.
void key_release(KeyInput& keys, KeyAction action);
// Every repeating action stops, for when the window may miss the releases
// (the pointer left it). The keys' own state stays: while the window keeps
// the focus, a held key's auto-repeat still reaches it and must still be
// dropped; a release lost elsewhere is what key_repeat_gap_ms is for.
void key_release_all(KeyInput& keys);
// The next action due at clock time now_ms, in press order, then repeats of
// held keys (each at most once per call at one time); false when none is due.
bool key_next_action(KeyInput& keys, int now_ms, KeyAction& action);
