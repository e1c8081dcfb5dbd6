// Drawing: particles as octagon outlines (red fixed, green moving), joints as
// blue lines on top, then the buffer swap. Needs a current GL context.
#pragma once

#include "app/view.h"
#include "sim/world.h"

void draw_world(const World& world);
// draw_world without the swap, so overlays can go on top before it, and
// screenshots can draw into the back buffer.
void draw_field(const World& world);
// draw_field without the particles and joints that lie wholly outside
// `visible`, field units: for a zoomed view, whose projection clips them
// away, given `visible` a little larger than the view.
void draw_field_within(const World& world, const FieldRect& visible);
// One outline in the current colour, centre and radius in field units.
void draw_octagon(float cx, float cy, float r);
// The ring around the particle J marked (mark < 0: none, nothing drawn), in
// yellow, over what draw_field drew.
void draw_join_mark(const World& world, int mark);
