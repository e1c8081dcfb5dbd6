#include <gtest/gtest.h>

#include <ostream>
#include <set>
#include <utility>

#include "app/key_map.h"

namespace {

struct KeyCase {
    int code;
    bool special;
    bool ctrl;
    KeyAction want;
};

void PrintTo(const KeyCase& c, std::ostream* os)
{
    *os << (c.special ? "special " : "key ") << c.code << (c.ctrl ? " with Ctrl" : "");
}

class KeyMapTable : public ::testing::TestWithParam<KeyCase> {};

}  // namespace

// Codes as the keyboard callbacks receive them, measured under X: Ctrl turns
// letters into 1 ... 26, Ctrl+2 and Ctrl+Space into 0, Ctrl+3 and Ctrl+Esc
// into 27, Ctrl+4 into 28; Shift+1 arrives as '!'; F1 and Shift are special.
TEST_P(KeyMapTable, ActionOfTheKey)
{
    const KeyCase& c = GetParam();
    EXPECT_EQ(key_action(Key{c.code, c.special}, c.ctrl), c.want);
}

INSTANTIATE_TEST_SUITE_P(
    Keys, KeyMapTable,
    ::testing::Values(
        KeyCase{' ', false, false, KeyAction::pause}, KeyCase{0, false, true, KeyAction::pause},
        KeyCase{'n', false, false, KeyAction::step}, KeyCase{'N', false, false, KeyAction::step},
        KeyCase{14, false, true, KeyAction::step},
        // Backspace sends Ctrl+H's code; with Ctrl held it reads as H.
        KeyCase{key_backspace, false, false, KeyAction::step_back},
        KeyCase{'v', false, false, KeyAction::record}, KeyCase{'V', false, false, KeyAction::record},
        KeyCase{22, false, true, KeyAction::record},
        KeyCase{'c', false, false, KeyAction::clear}, KeyCase{'C', false, false, KeyAction::clear},
        KeyCase{'z', false, false, KeyAction::undo}, KeyCase{'Z', false, false, KeyAction::undo},
        KeyCase{26, false, true, KeyAction::undo}, KeyCase{'y', false, false, KeyAction::redo},
        KeyCase{'Y', false, false, KeyAction::redo}, KeyCase{25, false, true, KeyAction::redo},
        KeyCase{'1', false, false, KeyAction::scene_1}, KeyCase{'!', false, false, KeyAction::scene_1},
        KeyCase{'1', false, true, KeyAction::scene_1}, KeyCase{'2', false, false, KeyAction::scene_2},
        KeyCase{'@', false, false, KeyAction::scene_2}, KeyCase{'3', false, false, KeyAction::scene_3},
        KeyCase{'#', false, false, KeyAction::scene_3}, KeyCase{27, false, true, KeyAction::scene_3},
        KeyCase{'4', false, false, KeyAction::scene_4}, KeyCase{'$', false, false, KeyAction::scene_4},
        KeyCase{28, false, true, KeyAction::scene_4}, KeyCase{'h', false, false, KeyAction::help},
        KeyCase{'H', false, false, KeyAction::help}, KeyCase{8, false, true, KeyAction::help},
        KeyCase{special_key_f1, true, false, KeyAction::help},
        KeyCase{key_tab, false, false, KeyAction::panel},
        // Ctrl+I sends Tab's code; with Ctrl held it reads as I, which is unbound.
        KeyCase{key_tab, false, true, KeyAction::none},
        KeyCase{'b', false, false, KeyAction::joints}, KeyCase{'B', false, false, KeyAction::joints},
        KeyCase{'j', false, false, KeyAction::join}, KeyCase{'J', false, false, KeyAction::join},
        KeyCase{27, false, false, KeyAction::quit}, KeyCase{'q', false, false, KeyAction::quit},
        KeyCase{'Q', false, false, KeyAction::quit}, KeyCase{17, false, true, KeyAction::quit},
        KeyCase{special_key_left, true, false, KeyAction::view_left},
        KeyCase{special_key_right, true, false, KeyAction::view_right},
        KeyCase{special_key_up, true, false, KeyAction::view_up},
        KeyCase{special_key_down, true, false, KeyAction::view_down},
        KeyCase{'r', false, false, KeyAction::view_reset},
        KeyCase{'R', false, false, KeyAction::view_reset},
        KeyCase{18, false, true, KeyAction::view_reset},
        KeyCase{special_key_home, true, false, KeyAction::view_reset},
        // The characters of the arrows' codes are no arrows ('d' is 100).
        KeyCase{'d', false, false, KeyAction::none}, KeyCase{'f', false, false, KeyAction::none},
        // Unbound: other keys, Enter without Ctrl, F2, Shift (special 112), a
        // special code equal to a bound character.
        KeyCase{'5', false, false, KeyAction::none}, KeyCase{'x', false, false, KeyAction::none},
        KeyCase{13, false, false, KeyAction::none},
        KeyCase{0, false, false, KeyAction::none}, KeyCase{2, true, false, KeyAction::none},
        KeyCase{112, true, false, KeyAction::none}, KeyCase{'h', true, false, KeyAction::none},
        KeyCase{255, false, false, KeyAction::none}, KeyCase{-1, false, false, KeyAction::none}));

TEST(KeyMap, OnlyStepsUndoRedoAndTheArrowsRepeat)
{
    for (int a = 0; a < key_action_count; ++a) {
        const auto action = static_cast<KeyAction>(a);
        const bool want = action == KeyAction::step || action == KeyAction::step_back ||
                          action == KeyAction::undo ||
                          action == KeyAction::redo || action == KeyAction::view_left ||
                          action == KeyAction::view_right || action == KeyAction::view_up ||
                          action == KeyAction::view_down;
        EXPECT_EQ(key_action_repeats(action), want) << "action " << a;
    }
}

// Every action has a row with a label for the help, and no key is bound twice.
TEST(KeyMap, TableIsComplete)
{
    std::set<int> actions;
    std::set<std::pair<int, bool>> keys;
    for (std::size_t k = 0; k < key_binding_count; ++k) {
        const KeyBinding& b = key_bindings[k];
        EXPECT_TRUE(actions.insert(static_cast<int>(b.action)).second) << b.label;
        EXPECT_NE(b.label[0], '\0');
        EXPECT_NE(b.what[0], '\0');
        for (const Key& key : b.keys) {
            if (key.code < 0) continue;
            EXPECT_TRUE(keys.insert({key.code, key.special}).second) << b.label;
            // Stored as normalise_key gives it, so the lookup finds it.
            EXPECT_EQ(normalise_key(key, false).code, key.code) << b.label;
        }
    }
    EXPECT_EQ(actions.size(), static_cast<std::size_t>(key_action_count - 1));
    EXPECT_EQ(actions.count(static_cast<int>(KeyAction::none)), 0u);
}
