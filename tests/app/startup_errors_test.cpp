/*
 * Checks the wording of a failed start: when no display opens, one line gives the DISPLAY value
 * and an xvfb-run command to try, while another message is kept whole behind the program's name.
 */
#include <gtest/gtest.h>

#include <string>

#include "app/startup_errors.h"

namespace {

TEST(StartupErrors, NoDisplayNamesTheVariableAndXvfb)
{
    struct Case {
        const char* display;
        const char* shown;
    };
    // An unset and an empty variable read the same.
    const Case cases[] = {{nullptr, "(DISPLAY is not set)"},
                          {"", "(DISPLAY is not set)"},
                          {":7", "(DISPLAY=:7)"}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.shown);
        // The message says ':7' in each row, so the value shown must come from the display
        // argument.
        const std::string line =
            startup_error_line("failed to open display ':7'", c.display, "build/brennic");
        EXPECT_EQ(line.rfind("brennic: no X display could be opened ", 0), 0u) << line;
        EXPECT_NE(line.find(c.shown), std::string::npos) << line;
        EXPECT_NE(line.find("xvfb-run -a build/brennic"), std::string::npos) << line;
        EXPECT_EQ(line.find('\n'), std::string::npos) << line;
    }
}

TEST(StartupErrors, OtherMessagesPassUnderOurName)
{
    EXPECT_EQ(startup_error_line("Unable to create OpenGL 1.0 context", ":0", "brennic"),
              "brennic: Unable to create OpenGL 1.0 context");
}

}  // namespace
