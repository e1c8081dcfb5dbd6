// The motion half of the integration pass: damping and gravity for moving
// particles, then the walls, each particle on its own.
#pragma once

#include "sim/cell.h"

struct Particle;
struct Settings;
struct World;

// One particle's motion, then the walls. Touches nothing else, so threads
// may share the table.
void move_particle(Particle& p, const Settings& s, float field_w, float field_h);

// Moves particles first ... end - 1 as move_particle does, and lists those
// whose cell of the grid (cell_of) is now another than the one they are
// filed under: movers[k] the particle, in index order, and cells[k] its new
// cell; returns how many. The grid itself is left as it is. Where the
// world's vector_width is 8 (AVX2) eight particles move at once, with the
// results of move_particle bit for bit.
int move_particles(World& world, int first, int end, int* movers, Cell* cells);
