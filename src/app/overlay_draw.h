// Draws the overlay text in window pixels over whatever the frame has drawn,
// before the buffer swap; leaves the field's projection and colour state as
// draw_world expects them. Needs a current GL context.
#pragma once

#include "app/input.h"
#include "app/message_line.h"
#include "app/overlay.h"

// A page of the help in a dark panel at the window's top left, in white.
void draw_help(const HelpPage& page, WindowSize window);
// The message in a dark panel at the window's bottom left, in its kind's
// colour, broken into rows where the window is too narrow for it.
void draw_message(const MessageLine& line, WindowSize window);
// The PAUSED mark at the window's top right, in yellow.
void draw_paused_mark(WindowSize window);
