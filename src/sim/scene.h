// Scenes painted the way a user paints them, through add_particle and
// physics_step only, so every table and the grid are filled by the real
// operations. Shared by the benchmarks and the tests.
#pragma once

#include "sim/world.h"

// The default settings with a field (4:3, never smaller than the default one)
// large enough for n particles painted by either builder below.
Settings scene_settings_for(int n);

// Rows of fixed anchors across the field from the top down, each anchor with a
// chain of moving particles hanging below it, one joint per link. Columns
// stand max_joint apart and the rows further, so no joint crosses between
// chains. Adds n particles, fewer only when the field has no room left.
void build_hanging_chains(World& world, int n);

// Moving particles in staggered rows from the floor up, each jointed by
// add_particle to its nearest neighbours until the joint table is full. Adds n
// particles, fewer only when the field has no room left.
void build_floor_pile(World& world, int n);

// Runs `steps` physics steps.
void settle(World& world, int steps);
