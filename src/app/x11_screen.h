// The room the window manager leaves a window, asked of the X server before
// the window exists, on a display connection of its own.
#pragma once

#include "app/screen_fit.h"

// The work area of the current desktop (_NET_WORKAREA on the root window)
// and, where the window manager answers _NET_REQUEST_FRAME_EXTENTS within
// a fraction of a second, the frame it would put around a window. All zero
// without a display or a window manager that reports them.
WorkArea screen_work_area();
