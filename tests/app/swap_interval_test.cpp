/*
 * Runs disable_swap_wait_with over a table of extension lists, with two fake setters in place of a
 * driver's. The fakes append to a Calls object reached through the context pointer, so each case
 * can compare the returned choice with the calls really made. The table covers absent and empty
 * lists, a name's position in the list, preference when both are present, and names that merely
 * contain a wanted one.
 */
#include <gtest/gtest.h>

#include <ostream>
#include <string>
#include <vector>

#include "app/swap_interval.h"

namespace {

// Every call a fake driver received, as "ext 0" or "mesa 0".
struct Calls {
    // Kept in call order, so a repeated or additional call shows up as another element.
    std::vector<std::string> made;
};

// The context must point to a live Calls, because the cast is unchecked.
void fake_ext(void* context, int interval)
{
    static_cast<Calls*>(context)->made.push_back("ext " + std::to_string(interval));
}

void fake_mesa(void* context, int interval)
{
    static_cast<Calls*>(context)->made.push_back("mesa " + std::to_string(interval));
}

struct SwapCase {
    const char* name;
    const char* extensions;  // null: the driver gave no list
    SwapControl chosen;
};

// GoogleTest finds this by argument-dependent lookup and prints the case name in failures instead
// of raw bytes.
void PrintTo(const SwapCase& c, std::ostream* os)
{
    *os << c.name;
}

class SwapChoiceTable : public ::testing::TestWithParam<SwapCase> {};

TEST_P(SwapChoiceTable, CallsTheAdvertisedSetterWithZeroOnce)
{
    const SwapCase& c = GetParam();
    // Fresh for each case, so no call carries over from another.
    Calls calls;
    EXPECT_EQ(disable_swap_wait_with(c.extensions, SwapIntervalSetters{&calls, fake_ext, fake_mesa}),
              c.chosen);
    // The return value alone would not show that a setter ran, so the recorded calls are checked
    // too.
    switch (c.chosen) {
    case SwapControl::none:
        EXPECT_TRUE(calls.made.empty());
        break;
    case SwapControl::ext:
        // Comparing the whole vector checks setter, interval and count at once: a second call
        // would give two elements and fail.
        EXPECT_EQ(calls.made, std::vector<std::string>{"ext 0"});
        break;
    case SwapControl::mesa:
        EXPECT_EQ(calls.made, std::vector<std::string>{"mesa 0"});
        break;
    }
}

// The lambda turns each name into part of the test's name, so names must be unique and use just
// letters, digits and underscores.
INSTANTIATE_TEST_SUITE_P(
    SwapInterval, SwapChoiceTable,
    ::testing::Values(
        SwapCase{"no_list", nullptr, SwapControl::none},
        SwapCase{"empty_list", "", SwapControl::none},
        SwapCase{"neither", "GLX_ARB_create_context GLX_SGI_swap_control", SwapControl::none},
        SwapCase{"ext_alone", "GLX_EXT_swap_control", SwapControl::ext},
        SwapCase{"ext_first", "GLX_EXT_swap_control GLX_ARB_multisample", SwapControl::ext},
        SwapCase{"ext_middle", "GLX_ARB_multisample GLX_EXT_swap_control GLX_SGI_video_sync",
                 SwapControl::ext},
        SwapCase{"ext_last", "GLX_ARB_multisample GLX_SGI_video_sync GLX_EXT_swap_control",
                 SwapControl::ext},
        SwapCase{"ext_last_with_trailing_blank", "GLX_ARB_multisample GLX_EXT_swap_control ",
                 SwapControl::ext},
        SwapCase{"mesa_alone", "GLX_MESA_swap_control", SwapControl::mesa},
        SwapCase{"mesa_last", "GLX_ARB_multisample GLX_MESA_swap_control", SwapControl::mesa},
        SwapCase{"ext_preferred_over_mesa", "GLX_MESA_swap_control GLX_EXT_swap_control",
                 SwapControl::ext},
        // A longer name that contains the shorter one is a different extension.
        SwapCase{"only_the_tear_variant", "GLX_EXT_swap_control_tear", SwapControl::none},
        SwapCase{"tear_variant_then_ext", "GLX_EXT_swap_control_tear GLX_EXT_swap_control",
                 SwapControl::ext},
        SwapCase{"prefixed_name", "XGLX_EXT_swap_control GLX_MESA_swap_control",
                 SwapControl::mesa}),
    [](const ::testing::TestParamInfo<SwapCase>& info) { return std::string(info.param.name); });

}  // namespace
