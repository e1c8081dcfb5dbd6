// Drawing: particles as octagon outlines (red fixed, green moving), joints as
// blue lines on top, then the buffer swap. Needs a current GL context.
#pragma once

#include "sim/world.h"

void draw_world(const World& world);
// The same picture into the back buffer, without the swap.
void render_world(const World& world);
// One outline in the current colour, centre and radius in field units.
void draw_octagon(float cx, float cy, float r);
