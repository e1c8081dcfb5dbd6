/*
 * Holds octagon_vertices to a hand-written table, to the circle and turning order its vertices
 * must keep, and to the centre itself at radius zero.
 */
#include <gtest/gtest.h>

#include <cmath>

#include "app/octagon.h"

namespace {

TEST(Octagon, RadiusTwoAtTenTen)
{
    // From straight above the centre, clockwise on screen (y up).
    const float expected[octagon_vertex_count][2] = {
        {10.0f, 12.0f},      {11.4142f, 11.4142f}, {12.0f, 10.0f}, {11.4142f, 8.5858f},
        {10.0f, 8.0f},       {8.5858f, 8.5858f},   {8.0f, 10.0f},  {8.5858f, 11.4142f},
    };
    float xy[octagon_vertex_count][2];
    // The diagonal vertices lie 2 * 0.7071 = 1.4142 from the centre on each axis, hence 11.4142
    // and 8.5858; the table's four decimals allow no tolerance finer than about 1e-4.
    octagon_vertices(10.0f, 10.0f, 2.0f, xy);
    for (int k = 0; k < octagon_vertex_count; ++k) {
        EXPECT_NEAR(xy[k][0], expected[k][0], 1e-4f) << "vertex " << k;
        EXPECT_NEAR(xy[k][1], expected[k][1], 1e-4f) << "vertex " << k;
    }
}

TEST(Octagon, EveryVertexLiesOnTheCircle)
{
    const float cases[][3] = {{0.0f, 0.0f, 1.0f}, {40.5f, 30.5f, 1.75f}, {79.0f, 1.0f, 0.5f}};
    for (const auto& c : cases) {
        float xy[octagon_vertex_count][2];
        octagon_vertices(c[0], c[1], c[2], xy);
        for (int k = 0; k < octagon_vertex_count; ++k) {
            const float dx = xy[k][0] - c[0];
            const float dy = xy[k][1] - c[1];
            EXPECT_NEAR(std::sqrt(dx * dx + dy * dy), c[2], 1e-5f) << "vertex " << k;
            // Clockwise on screen: each vertex is the one before turned by -45 degrees.
            const int prev = (k + octagon_vertex_count - 1) % octagon_vertex_count;
            const float px = xy[prev][0] - c[0];
            const float py = xy[prev][1] - c[1];
            // This cross product is negative for a clockwise turn with y up: (0, 1) to (0.7071,
            // 0.7071) gives 0 * 0.7071 - 1 * 0.7071 = -0.7071. At k = 0 prev is 7, so the closing
            // edge is checked too.
            EXPECT_LT(px * dy - py * dx, 0.0f) << "vertex " << k << " turns anticlockwise";
        }
    }
}

TEST(Octagon, RadiusZeroCollapsesOnTheCentre)
{
    float xy[octagon_vertex_count][2];
    octagon_vertices(3.0f, 4.0f, 0.0f, xy);
    for (const auto& v : xy) {
        EXPECT_EQ(v[0], 3.0f);
        EXPECT_EQ(v[1], 4.0f);
    }
}

}  // namespace
