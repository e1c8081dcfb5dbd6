// The text drawn over the field: the help overlay (mouse table, keys, a live
// line with the title's figures and the state of the mouse and the history)
// and the PAUSED mark. Built into fixed buffers here without a window;
// overlay_draw.h puts it on the screen.
#pragma once

#include "app/frame.h"
#include "app/input.h"

constexpr int help_max_lines = 40;
constexpr int help_line_size = 96;  // bytes per line, with the terminating zero

struct HelpText {
    char lines[help_max_lines][help_line_size];
    int count;
};

// What the live lines of the help show.
struct HelpStatus {
    TitleFigures figures;  // of the latest title
    int objects, joints;   // now
    Modifiers mods;        // as sampled this frame
    bool paused;
    int undo_steps, redo_steps;
};

// The whole help text, one row per key binding; no allocation.
void help_text_build(HelpText& text, const HelpStatus& status);

constexpr const char* paused_mark = "PAUSED";
