// The one line the program prints when the window system fails it at
// start-up, instead of the toolkit's own terse message.
#pragma once

#include <string>

// For a toolkit error `message`: when it says no display could be opened,
// a line naming DISPLAY's value (display_env, null when unset) and how to
// run without a screen; otherwise the message itself, under our name. No
// line end.
std::string startup_error_line(const std::string& message, const char* display_env,
                               const std::string& program);
