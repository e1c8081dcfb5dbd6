#include <gtest/gtest.h>

#include <cstring>
#include <string>

#include "alloc_count.h"
#include "app/key_map.h"
#include "app/overlay.h"

namespace {

std::string all_text(const HelpText& t)
{
    std::string s;
    for (int k = 0; k < t.count; ++k) s += std::string(t.lines[k]) + "\n";
    return s;
}

HelpStatus status()
{
    return HelpStatus{TitleFigures{1851, 300, 0.495f, 0.243f}, 120, 236,
                      Modifiers{false, false, false}, false, 3, 1};
}

}  // namespace

TEST(HelpText, MouseTableEveryKeyAndTheLiveLine)
{
    HelpText t;
    help_text_build(t, status());
    const std::string s = all_text(t);
    EXPECT_NE(s.find("add fixed particles"), std::string::npos);
    EXPECT_NE(s.find("cut its joints"), std::string::npos);
    for (std::size_t k = 0; k < key_binding_count; ++k) {
        EXPECT_NE(s.find(key_bindings[k].label), std::string::npos) << key_bindings[k].label;
        EXPECT_NE(s.find(key_bindings[k].what), std::string::npos) << key_bindings[k].what;
    }
    EXPECT_NE(s.find("FPS 1851  PPS 300  Render 0.495 ms  Phys 0.243 ms  Objects 120  Joints 236"),
              std::string::npos);
    EXPECT_NE(s.find("mouse: editing   undo 3, redo 1\n"), std::string::npos);
    EXPECT_LE(t.count, help_max_lines);
    for (int k = 0; k < t.count; ++k) EXPECT_LT(std::strlen(t.lines[k]), help_line_size - 1u);
}

TEST(HelpText, ModeLineFollowsTheModifiersAndPause)
{
    struct Case {
        Modifiers mods;
        bool paused;
        const char* want;
    };
    const Case cases[] = {
        {{true, false, false}, false, "mouse: Shift: adding and deleting   undo 3, redo 1\n"},
        {{true, true, true}, false, "mouse: Shift: adding and deleting   undo 3, redo 1\n"},
        {{false, true, false}, false, "mouse: Ctrl/Alt: editing suspended   undo 3, redo 1\n"},
        {{false, false, true}, true, "mouse: Ctrl/Alt: editing suspended   undo 3, redo 1   PAUSED\n"},
    };
    for (const Case& c : cases) {
        HelpStatus st = status();
        st.mods = c.mods;
        st.paused = c.paused;
        HelpText t;
        help_text_build(t, st);
        EXPECT_NE(all_text(t).find(c.want), std::string::npos) << c.want;
    }
}

TEST(HelpText, BuiltWithoutAllocation)
{
    HelpText t;
    const HelpStatus st = status();
    const std::uint64_t before = allocation_count();
    for (int k = 0; k < 10; ++k) help_text_build(t, st);
    EXPECT_EQ(allocation_count() - before, 0u);
}
