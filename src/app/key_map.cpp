/*
 * Maps a raw keyboard code to an action by reducing it to one canonical key and searching a table
 * for it. key_action normalises before it compares, so callers pass what the callback gave them,
 * and the rows need only the unmodified key. The same rows tell whether an action repeats, and
 * carry the text for the help.
 */
#include "app/key_map.h"

#include <iterator>

// The search stops at the first match, so a key listed in two rows would reach only the earlier
// one.
const KeyBinding key_bindings[] = {
    {KeyAction::pause, {{' ', false}, {-1, false}}, false, "Space", "pause / resume the physics"},
    {KeyAction::step, {{'n', false}, {-1, false}}, true, "N", "one physics step while paused"},
    {KeyAction::step_back, {{key_backspace, false}, {-1, false}}, true, "Backspace", "one step back (paused); held, run backwards"},
    {KeyAction::clear, {{'c', false}, {-1, false}}, false, "C", "clear the field"},
    {KeyAction::undo, {{'z', false}, {-1, false}}, true, "Z", "undo"},
    {KeyAction::redo, {{'y', false}, {-1, false}}, true, "Y", "redo"},
    {KeyAction::scene_1, {{'1', false}, {-1, false}}, false, "1", "demo: hanging net"},
    {KeyAction::scene_2, {{'2', false}, {-1, false}}, false, "2", "demo: pile"},
    {KeyAction::scene_3, {{'3', false}, {-1, false}}, false, "3", "demo: bridge"},
    {KeyAction::scene_4, {{'4', false}, {-1, false}}, false, "4", "demo: curtains"},
    {KeyAction::help, {{'h', false}, {special_key_f1, true}}, false, "H, F1", "show / hide this help"},
    {KeyAction::save, {{'s', false}, {-1, false}}, false, "S", "save the scene file"},
    {KeyAction::load, {{'l', false}, {-1, false}}, false, "L", "load the scene file"},
    {KeyAction::screenshot, {{'p', false}, {-1, false}}, false, "P", "save a PNG screenshot"},
    {KeyAction::record, {{'v', false}, {-1, false}}, false, "V", "start / stop recording a .replay file"},
    {KeyAction::view_left, {{special_key_left, true}, {-1, false}}, true, "Left", "pan the zoomed view left"},
    {KeyAction::view_right, {{special_key_right, true}, {-1, false}}, true, "Right", "pan it right"},
    {KeyAction::view_up, {{special_key_up, true}, {-1, false}}, true, "Up", "pan it up"},
    {KeyAction::view_down, {{special_key_down, true}, {-1, false}}, true, "Down", "pan it down"},
    {KeyAction::view_reset, {{'r', false}, {special_key_home, true}}, false, "R, Home", "show the whole field again"},
    {KeyAction::joints, {{'b', false}, {-1, false}}, false, "B", "paint joined / loose particles"},
    {KeyAction::join, {{'j', false}, {-1, false}}, false, "J", "join two particles: J on each"},
    {KeyAction::quit, {{key_escape, false}, {'q', false}}, false, "Esc, Q", "quit"},
    {KeyAction::panel, {{key_tab, false}, {-1, false}}, false, "Tab", "show / hide the settings panel"},
};
const std::size_t key_binding_count = std::size(key_bindings);

Key normalise_key(Key key, bool ctrl)
{
    // Special codes share numbers with characters: 102 is the Right arrow here and 'f' as a
    // character, so the rules below must not touch them.
    if (key.special) return key;
    int c = key.code;
    // Without Ctrl the codes 8, 9 and 27 stay Backspace, Tab and Esc. With it, 26 becomes 'a' + 25
    // = 'z' and 28 becomes '3' + 1 = '4'.
    if (ctrl && c >= 0 && c < 32) {
        // Ctrl maps '@' ... '_' and Space onto 0 ... 31, and 2 ... 7 onto 0
        // and 27 ... 31; of each pair of keys that meet, the bound one wins
        // (Ctrl+2 reads as Ctrl+Space, Ctrl+Esc as Ctrl+3).
        if (c == 0)
            c = ' ';
        else if (c <= 26)
            c = 'a' + c - 1;
        else
            c = '3' + c - 27;
    }
    if (c >= 'A' && c <= 'Z') c = c - 'A' + 'a';
    // Other shifted signs pass through unchanged and match no row.
    switch (c) {
    case '!': c = '1'; break;
    case '@': c = '2'; break;
    case '#': c = '3'; break;
    case '$': c = '4'; break;
    default: break;
    }
    return Key{c, false};
}

KeyAction key_action(Key key, bool ctrl)
{
    const Key k = normalise_key(key, ctrl);
    // The test for a code of 0 or more keeps an incoming -1 from matching the unused second slots.
    for (const KeyBinding& b : key_bindings)
        for (const Key& bound : b.keys)
            if (bound.code >= 0 && bound.code == k.code && bound.special == k.special)
                return b.action;
    return KeyAction::none;
}

// An action without a row, such as none, counts as not repeating.
bool key_action_repeats(KeyAction action)
{
    for (const KeyBinding& b : key_bindings)
        if (b.action == action) return b.repeats;
    return false;
}
