// Drawing: particles as octagon outlines (red fixed, green moving), joints as
// blue lines on top, then the buffer swap. Needs a current GL context.
#pragma once

#include "sim/world.h"

void draw_world(const World& world);
// draw_world without the swap, so overlays can go on top before it, and
// screenshots can draw into the back buffer.
void draw_field(const World& world);
// One outline in the current colour, centre and radius in field units.
void draw_octagon(float cx, float cy, float r);
