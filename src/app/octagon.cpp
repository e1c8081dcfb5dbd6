/*
 * Turns a centre and radius into eight outline points by scaling sines and cosines computed once
 * at start-up.
 */
#include "app/octagon.h"

#include <cmath>

namespace {

struct UnitOctagon {
    float sin_t[octagon_vertex_count];
    float cos_t[octagon_vertex_count];
};

// Sines and cosines taken once, not per particle per frame.
UnitOctagon make_unit_octagon()
{
    UnitOctagon u{};
    for (int k = 0; k < octagon_vertex_count; ++k) {
        const float theta = static_cast<float>(k) * 0.7853981f;
        u.sin_t[k] = std::sin(theta);
        u.cos_t[k] = std::cos(theta);
    }
    return u;
}

// Another file's static initialiser must not call octagon_vertices: this table might still be zero
// then.
const UnitOctagon unit_octagon = make_unit_octagon();

}  // namespace

void octagon_vertices(float cx, float cy, float r, float (&xy)[octagon_vertex_count][2])
{
    for (int k = 0; k < octagon_vertex_count; ++k) {
        // k = 2 gives about (cx + r, cy).
        xy[k][0] = cx + r * unit_octagon.sin_t[k];
        xy[k][1] = cy + r * unit_octagon.cos_t[k];
    }
}
