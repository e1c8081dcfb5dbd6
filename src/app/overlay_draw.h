// Draws the overlay text in window pixels over whatever the frame has drawn,
// before the buffer swap; leaves the field's projection and colour state as
// draw_world expects them. Needs a current GL context.
#pragma once

#include "app/input.h"
#include "app/overlay.h"

// The help in a dark panel at the window's top left, in white.
void draw_help(const HelpText& text, WindowSize window);
// The PAUSED mark at the window's top right, in yellow.
void draw_paused_mark(WindowSize window);
