// The configured window size held to the screen's: X and the GL driver fail
// on windows far beyond it (sizes past 65535 do not even fit the protocol).
#pragma once

#include <iosfwd>

#include "config/settings.h"

// Holds window_w to screen_w and window_h to screen_h (pixels; 0 or less:
// unknown, nothing held), one line on `warnings` for each side held.
void fit_window_to_screen(Settings& settings, int screen_w, int screen_h, std::ostream& warnings);
