// The view in GL: the field's projection, and the field drawn through it.
// Needs a current GL context.
#pragma once

#include "app/view.h"
#include "sim/world.h"

// The field's projection for the view, in the model-view matrix, where the
// overlays expect it. Set at start-up and again after the view has changed;
// for the whole field it is the projection the program has always had.
void view_load_projection(const View& view);

// draw_field through the view, and over it draw_join_mark for join_mark
// (negative: none). With keep_aspect both are drawn in the field's
// viewport and the bars are cleared black with the rest; zoomed in, what lies
// wholly outside the view is not sent. The viewport is the whole window
// again afterwards, for the overlays.
void draw_field_in_view(const World& world, int join_mark, const View& view, WindowSize window);
