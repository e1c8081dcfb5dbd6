#include <gtest/gtest.h>

#include <vector>

#include "app/key_input.h"

namespace {

// The actions due at now_ms, in the order they come.
std::vector<KeyAction> due(KeyInput& keys, int now_ms)
{
    std::vector<KeyAction> out;
    KeyAction a;
    while (key_next_action(keys, now_ms, a)) out.push_back(a);
    return out;
}

using Actions = std::vector<KeyAction>;

}  // namespace

TEST(KeyInput, PressesComeOutOnceInOrder)
{
    KeyInput keys{};
    key_press(keys, KeyAction::clear, 10);
    key_press(keys, KeyAction::pause, 11);
    key_press(keys, KeyAction::scene_2, 12);
    key_press(keys, KeyAction::none, 13);
    EXPECT_EQ(due(keys, 20), (Actions{KeyAction::clear, KeyAction::pause, KeyAction::scene_2}));
    EXPECT_EQ(due(keys, 21), Actions{});
}

// Held down, a toggle acts once however long it is held.
TEST(KeyInput, HeldToggleActsOnce)
{
    KeyInput keys{};
    key_press(keys, KeyAction::pause, 0);
    EXPECT_EQ(due(keys, 1), Actions{KeyAction::pause});
    for (int t = 2; t < 5000; t += 7) ASSERT_EQ(due(keys, t), Actions{}) << "at " << t;
    key_release(keys, KeyAction::pause);
}

// Held down, N repeats after the delay at the interval, at most once per
// frame however slow the frames; the release stops it.
TEST(KeyInput, HeldStepRepeatsOnItsClock)
{
    KeyInput keys{};
    key_press(keys, KeyAction::step, 1000);
    EXPECT_EQ(due(keys, 1000), Actions{KeyAction::step});
    EXPECT_EQ(due(keys, 1000 + key_repeat_delay_ms - 1), Actions{});
    EXPECT_EQ(due(keys, 1000 + key_repeat_delay_ms), Actions{KeyAction::step});
    int t = 1000 + key_repeat_delay_ms;
    int repeats = 0;
    // 1 ms frames for one second: one repeat per interval.
    for (int k = 0; k < 1000; ++k) repeats += static_cast<int>(due(keys, ++t).size());
    EXPECT_EQ(repeats, 1000 / key_repeat_interval_ms);
    // A frame of two seconds gives one repeat, not fifty.
    t += 2000;
    EXPECT_EQ(due(keys, t), Actions{KeyAction::step});
    key_release(keys, KeyAction::step);
    EXPECT_EQ(due(keys, t + 10 * key_repeat_interval_ms), Actions{});
}

TEST(KeyInput, TwoHeldKeysRepeatEach)
{
    KeyInput keys{};
    key_press(keys, KeyAction::undo, 0);
    key_press(keys, KeyAction::redo, 0);
    EXPECT_EQ(due(keys, 0), (Actions{KeyAction::undo, KeyAction::redo}));
    EXPECT_EQ(due(keys, key_repeat_delay_ms), (Actions{KeyAction::undo, KeyAction::redo}));
    key_release(keys, KeyAction::undo);
    EXPECT_EQ(due(keys, key_repeat_delay_ms + key_repeat_interval_ms), Actions{KeyAction::redo});
    key_release_all(keys);
    EXPECT_EQ(due(keys, 100000), Actions{});
}

// The clock may wrap: only differences of times count.
TEST(KeyInput, RepeatAcrossTheClockWrap)
{
    KeyInput keys{};
    const int near_end = 2147483647 - 100;
    key_press(keys, KeyAction::undo, near_end);
    EXPECT_EQ(due(keys, near_end), Actions{KeyAction::undo});
    // Computed without overflow in int: near_end + delay wraps to a negative time.
    const int wrapped = static_cast<int>(static_cast<unsigned>(near_end) + key_repeat_delay_ms);
    EXPECT_EQ(due(keys, static_cast<int>(static_cast<unsigned>(wrapped) - 1u)), Actions{});
    EXPECT_EQ(due(keys, wrapped), Actions{KeyAction::undo});
}

TEST(KeyInput, PressesBeyondTheQueueAreDropped)
{
    KeyInput keys{};
    for (int k = 0; k < key_queue_capacity + 5; ++k) key_press(keys, KeyAction::clear, k);
    EXPECT_EQ(due(keys, 100).size(), static_cast<std::size_t>(key_queue_capacity));
}
