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

// The window system repeats a held key as further presses: only the first
// counts, until the key comes up, or until a press comes so long after the
// key's last one that its release must have gone to another window.
TEST(KeyInput, AutoRepeatPressesOfAKeyDownAreDropped)
{
    struct Event {
        char what;  // 'd' press, 'u' release
        Key key;
        bool ctrl;
        int at_ms;
        bool counts;  // for a press: key_went_down's answer
    };
    const Key h{'h', false};
    const Key shift_h{'H', false};
    const Key ctrl_h{8, false};  // Ctrl+H as GLUT reports it
    const Key f1{special_key_f1, true};
    const Key big{1000, false};  // beyond the kept codes: never taken for a repeat
    const struct Case {
        const char* name;
        std::vector<Event> events;
    } cases[] = {
        {"held, then released and pressed again",
         {{'d', h, false, 0, true},
          {'d', h, false, 500, false},
          {'d', h, false, 540, false},
          {'u', h, false, 600, false},
          {'d', h, false, 610, true}}},
        {"Shift or Ctrl pressed during the hold is the same key",
         {{'d', h, false, 0, true},
          {'d', shift_h, false, 500, false},
          {'d', ctrl_h, true, 540, false}}},
        {"a release under Shift lets the key go",
         {{'d', h, false, 0, true}, {'u', shift_h, false, 100, false}, {'d', h, false, 200, true}}},
        {"other keys, and special keys, are kept apart",
         {{'d', h, false, 0, true},
          {'d', f1, false, 10, true},
          {'d', Key{'z', false}, false, 20, true},
          {'d', f1, false, 500, false},
          {'d', h, false, 510, false}}},
        {"a release lost elsewhere: the next press after the gap counts",
         {{'d', h, false, 0, true},
          {'d', h, false, key_repeat_gap_ms, false},
          {'d', h, false, 2 * key_repeat_gap_ms + 1, true}}},
        {"repeats keep the key held past the gap",
         {{'d', h, false, 0, true},
          {'d', h, false, 900, false},
          {'d', h, false, 1800, false},
          {'d', h, false, 2700, false}}},
        {"the gap across the clock's wrap",
         {{'d', h, false, 2147483647 - 10, true}, {'d', h, false, -2147483647 + 10, false}}},
        {"codes beyond the table always count",
         {{'d', big, false, 0, true}, {'d', big, false, 10, true}, {'u', big, false, 20, false}}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        KeyInput keys{};
        for (std::size_t k = 0; k < c.events.size(); ++k) {
            const Event& e = c.events[k];
            if (e.what == 'u') {
                key_went_up(keys, e.key, e.ctrl);
            } else {
                EXPECT_EQ(key_went_down(keys, e.key, e.ctrl, e.at_ms), e.counts) << "event " << k;
            }
        }
    }
}

// Leaving the window stops the repeating actions but keeps the keys down:
// the focus stays, and a held key's repeats still come and must still drop.
TEST(KeyInput, LeavingTheWindowKeepsTheKeysDown)
{
    KeyInput keys{};
    const Key z{'z', false};
    ASSERT_TRUE(key_went_down(keys, z, false, 0));
    key_press(keys, KeyAction::undo, 0);
    EXPECT_EQ(due(keys, 0), Actions{KeyAction::undo});
    key_release_all(keys);
    EXPECT_FALSE(key_went_down(keys, z, false, 600));
    EXPECT_EQ(due(keys, 600), Actions{});
}
