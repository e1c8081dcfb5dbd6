// The outline every particle is drawn with: eight vertices, the first straight
// above the centre, running clockwise on screen.
#pragma once

constexpr int octagon_vertex_count = 8;

// Vertex k is (cx + r sin(k x 0.7853981), cy + r cos(k x 0.7853981)), field units.
void octagon_vertices(float cx, float cy, float r, float (&xy)[octagon_vertex_count][2]);
