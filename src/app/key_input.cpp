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

}  // namespace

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
