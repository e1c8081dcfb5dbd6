/*
 * Rewords a toolkit error for the terminal, choosing the advice by how the message begins.
 */
#include "app/startup_errors.h"

std::string startup_error_line(const std::string& message, const char* display_env,
                               const std::string& program)
{
    // rfind from position 0 matches only at the very start, so the phrase further inside a message
    // does not count.
    if (message.rfind("failed to open display", 0) != 0) return "brennic: " + message;
    const std::string display = display_env == nullptr || *display_env == '\0'
                                    ? "DISPLAY is not set"
                                    : "DISPLAY=" + std::string(display_env);
    return "brennic: no X display could be opened (" + display +
           "); start it in a graphical session, or without a screen with: xvfb-run -a " +
           program + " (Debian package xvfb)";
}
