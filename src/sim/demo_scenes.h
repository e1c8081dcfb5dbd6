// The built-in demo scenes the number keys load: each replaces whatever the
// field holds, painted through add_particle as a user would paint it, and laid
// out to fit the world's field and particle sizes.
#pragma once

#include "sim/world.h"

constexpr int demo_scene_count = 4;

// Short name of demo scene 1 ... demo_scene_count, for the help text.
const char* demo_scene_name(int number);

// Clears the world and paints demo scene `number` (1 ... demo_scene_count;
// any other number only clears):
//   1  a net hanging from fixed particles along its top edge;
//   2  loose moving particles that fall into a pile on the floor;
//   3  a chain bridge between two fixed particles, with loose particles above it;
//   4  curtains: chains hanging from a row of fixed anchors.
// Particles that find no room (a small field, full tables) are left out.
void build_demo_scene(World& world, int number);
