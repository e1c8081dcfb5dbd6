// The text drawn over the field: the help overlay (mouse table, keys, a live
// footer with the title's figures and the state of the mouse and the history)
// and the PAUSED mark. Built into fixed buffers here without a window, laid
// out in pages that fit the window's character cells and placed in its
// pixels; overlay_draw.h puts it on the screen.
#pragma once

#include "app/frame.h"
#include "app/input.h"
#include "app/text_rows.h"

constexpr int help_max_lines = 64;
constexpr int help_line_size = 96;  // bytes per line, with the terminating zero

// The help's lines: a title, the body (the mouse table and one line per key
// binding), then from footer_from the live footer, which every page repeats.
struct HelpText {
    char lines[help_max_lines][help_line_size];
    int indent[help_max_lines];  // cells a wrapped line's further rows start at
    int count;
    int footer_from;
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

// The overlays' font (GLUT_BITMAP_8_BY_13) in cells of this size, and the
// margin around and inside their panels, pixels.
constexpr int overlay_char_w = 8;
constexpr int overlay_line_h = 15;
constexpr int overlay_margin = 8;

// The character cells the help's panel has in a window of this size.
struct TextCells {
    int columns, rows;
};
TextCells help_cells(WindowSize window);

constexpr int help_max_rows = 64;  // rows of one page, at most

// One page of the help as it is drawn: rows of at most `columns` cells.
struct HelpPage {
    TextRow rows[help_max_rows];
    int row_count;
    int widest;      // cells of the longest row, its indent included
    int page;        // 0 ... page_count - 1
    int page_count;  // 1 when the whole help fits
    char title[help_line_size];  // the title row of a help in several pages
};

// Lays out page `page` (held to the pages there are) of the help for a space
// of columns x rows character cells: the title, as many whole body lines as
// fit, broken into rows where they are too long, then the footer. When the
// body does not fit, it goes on over further pages (H turns them) and the
// title names the page. A space too small even for the title, the footer
// and one body line gives pages cut off at the bottom.
void help_layout(HelpPage& page, const HelpText& text, int page_index, int columns, int rows);

constexpr const char* paused_mark = "PAUSED";

// A rectangle of window pixels, origin bottom left, as glRecti fills it:
// x0 <= x < x1, y0 <= y < y1.
struct PixelBox {
    int x0, y0, x1, y1;
};

// Where an overlay goes: its dark panel, and the origin of its first row of
// text (the first cell's left edge, on the baseline); each further row is
// overlay_line_h lower, a row's indent overlay_char_w a cell to the right.
struct OverlayPlace {
    PixelBox panel;
    int text_x, text_y;
};
// A page of the help, at the window's top left.
OverlayPlace help_place(const HelpPage& page, WindowSize window);
// The PAUSED mark, at the window's top right.
OverlayPlace paused_place(WindowSize window);
