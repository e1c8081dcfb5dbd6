#include <gtest/gtest.h>

#include <sstream>
#include <string>

#include "app/screen_fit.h"
#include "test_support.h"

namespace {

TEST(ScreenFit, EachSideHeldToItsOwnScreenSide)
{
    struct Case {
        int window_w, window_h;  // configured
        int screen_w, screen_h;
        int want_w, want_h;
        const char* warnings;
    };
    const Case cases[] = {
        {800, 600, 1024, 768, 800, 600, ""},
        // Exactly the screen's size fits.
        {1024, 768, 1024, 768, 1024, 768, ""},
        {1025, 768, 1024, 768, 1024, 768,
         "config.ini: window_w=1025 is larger than the screen, using window_w=1024\n"},
        // Taller than the screen but narrower than its width: held to its height.
        {800, 900, 1024, 768, 800, 768,
         "config.ini: window_h=900 is larger than the screen, using window_h=768\n"},
        {5000, 70000, 1024, 768, 1024, 768,
         "config.ini: window_w=5000 is larger than the screen, using window_w=1024\n"
         "config.ini: window_h=70000 is larger than the screen, using window_h=768\n"},
        // A screen of unknown size holds nothing.
        {5000, 5000, 0, -1, 5000, 5000, ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.window_w << " x " << c.window_h << " on "
                                        << c.screen_w << " x " << c.screen_h);
        Settings s = default_settings();
        s.window_w = c.window_w;
        s.window_h = c.window_h;
        std::ostringstream warnings;
        fit_window_to_screen(s, c.screen_w, c.screen_h, warnings);
        EXPECT_EQ(s.window_w, c.want_w);
        EXPECT_EQ(s.window_h, c.want_h);
        EXPECT_EQ(warnings.str(), c.warnings);
    }
}

// Under a window manager: the work area less the frame. Without a work area
// every case is fit_window_to_screen's.
TEST(ScreenFit, WorkAreaLessTheFrame)
{
    struct Case {
        int window_w, window_h;  // configured
        WorkArea area;
        int want_w, want_h;
        const char* warnings;
    };
    const char* const both =
        "config.ini: window_w=1280 is larger than the screen's work area less the window's "
        "frame, using window_w=1276\n"
        "config.ini: window_h=1024 is larger than the screen's work area less the window's "
        "frame, using window_h=971\n";
    const Case cases[] = {
        // A 1280 x 1024 screen with a 24-pixel panel; a frame of 2 + 2 by 27 + 2.
        {1280, 1024, {1280, 1000, 4, 29}, 1276, 971, both},
        {800, 600, {1280, 1000, 4, 29}, 800, 600, ""},
        {1276, 971, {1280, 1000, 4, 29}, 1276, 971, ""},
        {1280, 980, {1280, 1000, 0, 0}, 1280, 980, ""},
        {1280, 1001, {1280, 1000, 0, 0}, 1280, 1000,
         "config.ini: window_h=1001 is larger than the screen's work area less the window's "
         "frame, using window_h=1000\n"},
        // A frame larger than the work area leaves a pixel.
        {100, 100, {50, 50, 60, 60}, 1, 1, nullptr},
        // No work area: the screen's size, as without a window manager.
        {1280, 1024, {0, 0, 4, 29}, 1024, 768,
         "config.ini: window_w=1280 is larger than the screen, using window_w=1024\n"
         "config.ini: window_h=1024 is larger than the screen, using window_h=768\n"},
        {1024, 768, {0, 0, 0, 0}, 1024, 768, ""},
        {1024, 768, {1280, -1, 0, 0}, 1024, 768, ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.window_w << " x " << c.window_h << " in "
                                        << c.area.w << " x " << c.area.h);
        Settings s = default_settings();
        s.window_w = c.window_w;
        s.window_h = c.window_h;
        std::ostringstream warnings;
        fit_window_to_work_area(s, 1024, 768, c.area, warnings);
        EXPECT_EQ(s.window_w, c.want_w);
        EXPECT_EQ(s.window_h, c.want_h);
        if (c.warnings != nullptr) {
            EXPECT_EQ(warnings.str(), c.warnings);
        }
    }
}

}  // namespace
