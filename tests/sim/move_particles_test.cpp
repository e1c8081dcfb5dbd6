#include <gtest/gtest.h>

#include <cstring>
#include <limits>
#include <memory>
#include <vector>

#include "sim/move_particles.h"
#include "sim/sim_fixture.h"

namespace {

struct Moved {
    std::unique_ptr<World> world;
    std::vector<int> movers;
    std::vector<Cell> cells;
};

Moved move_all(const World& start, int first, int end, int vector_width)
{
    Moved m{std::make_unique<World>(start), std::vector<int>(max_particles),
            std::vector<Cell>(max_particles)};
    m.world->vector_width = vector_width;
    const int n = move_particles(*m.world, first, end, m.movers.data(), m.cells.data());
    m.movers.resize(static_cast<std::size_t>(n));
    m.cells.resize(static_cast<std::size_t>(n));
    return m;
}

// Eight at a time must give one at a time's particles and movers bit for
// bit, whatever the values: each case below lands in every position of a
// group of eight, and the ranges start and end off the groups' bounds.
TEST(MoveParticles, EightAtATimeAsOneByOne)
{
    if (widest_vector_width() != 8) GTEST_SKIP() << "no AVX2 here";
    const float inf = std::numeric_limits<float>::infinity();
    const float nan = std::numeric_limits<float>::quiet_NaN();
    struct Case {
        float x, y, prev_x, prev_y, radius;
        int moving;
    };
    const Case cases[] = {
        {40.0f, 30.0f, 39.5f, 30.2f, 1.5f, 1},     // moving, stays in its cell
        {7.95f, 30.0f, 7.0f, 30.0f, 1.5f, 1},      // crosses into the next column
        {40.0f, 8.05f, 40.0f, 9.0f, 1.5f, 1},      // falls into the row below
        {40.0f, 30.0f, 30.0f, 20.0f, 1.5f, 0},     // fixed: only the walls act
        {40.0f, 30.0f, 39.0f, 30.0f, 1.5f, 7},     // any moving flag but 0 moves
        {-5.0f, 70.0f, -5.0f, 70.0f, 1.5f, 1},     // beyond the left and top walls
        {90.0f, -3.0f, 90.0f, -3.0f, 2.0f, 0},     // beyond the right and bottom, fixed
        {2.5f, 58.5f, 2.5f, 58.5f, 1.5f, 1},       // exactly on the walls
        {40.0f, 30.0f, 40.0f, 30.0f, 45.0f, 1},    // wider than the field
        {nan, 30.0f, 40.0f, 30.0f, 1.5f, 1},       // NaN centre: stops at its last one
        {40.0f, inf, 40.0f, 30.0f, 1.5f, 1},       // infinite centre
        {3e38f, 30.0f, -3e38f, 30.0f, 1.5f, 1},    // the velocity overflows
        {40.0f, 30.0f, 40.0f, nan, 1.5f, 1},       // NaN last centre
        {nan, -inf, nan, nan, 1.5f, 0},            // fixed and not finite
        {-0.0f, 30.0f, 0.0f, 30.0f, 1.5f, 1},      // signed zeros
        {40.0f, 30.0f, 40.0f, 30.0f, nan, 1},      // NaN radius
        {1e30f, 1e30f, 1e30f, 1e30f, 1.5f, 0},     // far outside the grid
        {79.9f, 0.5f, 79.9f, 0.5f, 0.25f, 1},      // the grid's last column, first row
    };
    constexpr int n_cases = sizeof cases / sizeof cases[0];
    for (const float damping : {0.99f, 1.0f}) {
        Settings s = default_settings();
        s.damping = damping;
        auto world = make_world(s);
        // Each case at every position of a group of eight (n_cases and 8
        // share no factor), filed under the cell it starts in.
        const int count = n_cases * 8 + 5;
        for (int i = 0; i < count; ++i) {
            const Case& c = cases[i % n_cases];
            const Cell cell = cell_of(*world, c.x, c.y);
            world->particles[i] = Particle{c.radius, 2.25f, c.moving, c.x, c.y, c.prev_x,
                                           c.prev_y, cell.col, cell.row};
        }
        world->particle_count = count;
        for (const auto& range : {std::pair<int, int>{0, count}, {3, count - 2}, {5, 12}, {9, 9}}) {
            const Moved one = move_all(*world, range.first, range.second, 4);
            const Moved eight = move_all(*world, range.first, range.second, 8);
            SCOPED_TRACE(testing::Message() << "damping " << damping << ", particles "
                                            << range.first << " ... " << range.second - 1);
            EXPECT_EQ(std::memcmp(one.world->particles.data(), eight.world->particles.data(),
                                  sizeof(Particle) * count),
                      0);
            EXPECT_EQ(eight.movers, one.movers);
            ASSERT_EQ(eight.cells.size(), one.cells.size());
            for (std::size_t k = 0; k < one.cells.size(); ++k) {
                EXPECT_EQ(eight.cells[k].col, one.cells[k].col) << k;
                EXPECT_EQ(eight.cells[k].row, one.cells[k].row) << k;
            }
            if (range.first == 0) {
                EXPECT_GT(one.movers.size(), 0u) << "some cells change";
            }
        }
    }
}

}  // namespace
