// The configured window size held to the screen's: X and the GL driver fail
// on windows far beyond it (sizes past 65535 do not even fit the protocol),
// and under a window manager a window taller than the room it leaves puts
// the field's floor below the screen's edge.
#pragma once

#include <iosfwd>

#include "config/settings.h"

// Holds window_w to screen_w and window_h to screen_h (pixels; 0 or less:
// unknown, nothing held), one line on `warnings` for each side held.
void fit_window_to_screen(Settings& settings, int screen_w, int screen_h, std::ostream& warnings);

// What a window manager reports of the room it leaves a window, pixels.
struct WorkArea {
    int w, h;              // the work area: the screen less panels and docks; 0: none reported
    int frame_w, frame_h;  // the frame around a window: left + right, top + bottom; 0: none
};

// As fit_window_to_screen, but where a work area is reported, the drawing
// area is held to the work area less the frame, so the whole window with its
// frame is on the screen. Without a work area (no window manager) it is
// fit_window_to_screen.
void fit_window_to_work_area(Settings& settings, int screen_w, int screen_h, const WorkArea& area,
                             std::ostream& warnings);
