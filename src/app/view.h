// The view: what part of the field the window shows and where. The wheel
// zooms it about the pointer, the arrow keys pan it, R and Home reset it;
// with keep_aspect the field keeps its proportions, centred between black
// bars. The view belongs to the window, not to the world: no undo step, not
// in scene files. Window-free; view_draw.h sets the GL state from it.
#pragma once

#include "config/settings.h"

// Current window size, pixels; changed by every reshape.
struct WindowSize {
    int w, h;
};

// Each wheel notch zooms by this factor; zoomed in, the view stops at
// view_max_zoom times the whole field, zoomed out at the whole field.
constexpr double view_zoom_step = 1.25;
constexpr double view_max_zoom = 64.0;
// Notches from the whole field to view_max_zoom: the last one stops at it.
constexpr int view_max_notches = 19;
// An arrow key's press or repeat pans by this share of the view.
constexpr double view_pan_share = 0.125;

struct View {
    double full_w, full_h;  // the whole field as shown: field_w + 1 by field_h + 1, field units
    bool keep_aspect;       // the field keeps its proportions, centred in the window
    int notches;            // zoomed in by this many wheel notches, 0 ... view_max_notches
    double x0, y0;          // the field point at the view's bottom left, field units
    int changes;            // counts the changes, so the projection is set again only after one
};

// A rectangle of the field, field units.
struct FieldRect {
    double x0, y0, x1, y1;
};

// Where the field's view is drawn in the window: pixels from the window's
// bottom left, as glViewport takes them.
struct Viewport {
    int x, y, w, h;
};

// The whole field, as the program starts: stretched over the window, or with
// settings.keep_aspect, kept in proportion.
View view_for(const Settings& settings);
// Back to the whole field.
void view_reset(View& view);
// The view shows the whole field (not zoomed in).
bool view_is_whole(const View& view);
// How many times the whole field the view is magnified: 1 ... view_max_zoom.
double view_zoom(const View& view);

// The part of the field the view shows.
FieldRect view_rect(const View& view);
// Where the view is drawn in a window of this size, which must have an area:
// the whole window, or with keep_aspect the largest rectangle of the field's
// proportions, centred.
Viewport view_viewport(const View& view, WindowSize window);

// Maps window pixel (mx, my), row 0 at the top, to the field point drawn
// there. False, with x and y untouched, when the window has no area
// (minimised). The whole field stretched over the window maps
// x = mx / w * (field_w + 1) and y = (h - my) / h * (field_h + 1). Pointer
// positions beyond the view (outside the window, or in keep_aspect's bars)
// map beyond it, unclamped.
bool window_to_world(const View& view, WindowSize window, int mx, int my, float& x, float& y);

// Zooms by `notches` wheel notches (positive in, negative out) about window
// pixel (mx, my): the field point under it stays under it, unless the view
// would then leave the field, which it never does.
void view_zoom_at(View& view, WindowSize window, int mx, int my, int notches);
// Pans by arrow presses: `right` to the right (negative to the left), `up`
// upwards, each view_pan_share of the view; the view stays on the field.
void view_pan(View& view, int right, int up);
