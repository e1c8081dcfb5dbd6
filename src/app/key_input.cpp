#include "app/key_input.h"

namespace {

// Clock arithmetic modulo 2^32, so a clock that wraps neither overflows nor
// stops the repeats: b - a as a signed difference, and t + d.
int clock_diff(int a, int b)
{
    return static_cast<int>(static_cast<unsigned>(b) - static_cast<unsigned>(a));
}

int clock_add(int t, int d)
{
    return static_cast<int>(static_cast<unsigned>(t) + static_cast<unsigned>(d));
}

// The key's state slots, or null for a code out of their range.
bool* down_slot(KeyInput& keys, Key k)
{
    if (k.code < 0 || k.code >= key_code_count) return nullptr;
    return &keys.key_down[k.special ? 1 : 0][k.code];
}

}  // namespace

bool key_went_down(KeyInput& keys, Key key, bool ctrl, int now_ms)
{
    const Key k = normalise_key(key, ctrl);
    bool* const down = down_slot(keys, k);
    if (down == nullptr) return true;
    int& seen = keys.key_seen_ms[k.special ? 1 : 0][k.code];
    const bool repeat = *down && clock_diff(seen, now_ms) <= key_repeat_gap_ms;
    *down = true;
    seen = now_ms;
    return !repeat;
}

void key_went_up(KeyInput& keys, Key key, bool ctrl)
{
    bool* const down = down_slot(keys, normalise_key(key, ctrl));
    if (down != nullptr) *down = false;
}

void key_press(KeyInput& keys, KeyAction action, int now_ms)
{
    if (action == KeyAction::none) return;
    if (keys.queued_count < key_queue_capacity) keys.queued[keys.queued_count++] = action;
    if (key_action_repeats(action)) {
        const int a = static_cast<int>(action);
        keys.held[a] = true;
        keys.next_repeat_ms[a] = clock_add(now_ms, key_repeat_delay_ms);
    }
}

void key_release(KeyInput& keys, KeyAction action)
{
    keys.held[static_cast<int>(action)] = false;
}

void key_release_all(KeyInput& keys)
{
    for (bool& h : keys.held) h = false;
}

bool key_next_action(KeyInput& keys, int now_ms, KeyAction& action)
{
    if (keys.queued_count > 0) {
        action = keys.queued[0];
        for (int k = 1; k < keys.queued_count; ++k) keys.queued[k - 1] = keys.queued[k];
        --keys.queued_count;
        return true;
    }
    for (int a = 0; a < key_action_count; ++a) {
        if (!keys.held[a] || clock_diff(keys.next_repeat_ms[a], now_ms) < 0) continue;
        // From now, not from when it was due: a slow frame gives one repeat,
        // not a burst.
        keys.next_repeat_ms[a] = clock_add(now_ms, key_repeat_interval_ms);
        action = static_cast<KeyAction>(a);
        return true;
    }
    return false;
}
