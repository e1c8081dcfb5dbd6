#include <gtest/gtest.h>

#include <cmath>
#include <memory>
#include <ostream>
#include <string>
#include <vector>

#include "sim/collision_waves.h"
#include "sim/scene.h"
#include "sim/sim_fixture.h"

namespace {

// Steps that differ from the one-walk step in the collision pass only.
void step_by_walk(World& world)
{
    relax_joints(world);
    resolve_collisions_by_walk(world);
    integrate_and_regrid(world);
}

// Returns how many lanes the waves stopped over the step.
int step_in_waves(World& world)
{
    relax_joints(world);
    EXPECT_TRUE(resolve_collisions_in_waves(world, false));
    integrate_and_regrid(world);
    return world.waves.lanes_stopped;
}

// The vector widths the lanes can run in here: 4, and 8 where the
// processor has it. Every pass must give the walk's results in each.
std::vector<int> lane_widths()
{
    std::vector<int> widths{4};
    if (widest_vector_width() == 8) widths.push_back(8);
    return widths;
}

std::unique_ptr<World> pile(int n, int settle_steps)
{
    auto world = std::make_unique<World>();
    world_init(*world, scene_settings_for(n), 1);
    build_floor_pile(*world, n);
    settle(*world, settle_steps);
    return world;
}

std::unique_ptr<World> chains(int n)
{
    auto world = std::make_unique<World>();
    world_init(*world, scene_settings_for(n), 1);
    build_hanging_chains(*world, n);
    return world;
}

// A pile pushed ten times as hard as the default: large pushes within a
// cell, so lanes stop and finish their cells pair by pair.
std::unique_ptr<World> stiff_pile(int n)
{
    Settings s = scene_settings_for(n);
    s.collide_k *= 10.0f;
    auto world = std::make_unique<World>();
    world_init(*world, s, 1);
    build_floor_pile(*world, n);
    return world;
}

// Particles dropped anywhere, overlapping, from the floor to the ceiling and
// wall to wall: every row and column of the grid, its edges included, and
// deep overlaps whose pushes stop lanes.
std::unique_ptr<World> heap_everywhere(int n)
{
    Settings s = weightless();
    s.field_w = 160;
    s.field_h = 120;
    auto world = std::make_unique<World>();
    world_init(*world, s, 7);
    const float lo = static_cast<float>(s.min_radius);
    const float span = static_cast<float>(s.max_radius - s.min_radius);
    for (int i = 0; i < n; ++i) {
        const float x = static_cast<float>(random_draw(*world)) / 32767.0f * s.field_w;
        const float y = static_cast<float>(random_draw(*world)) / 32767.0f * s.field_h;
        const float r = lo + span * static_cast<float>(random_draw(*world)) / 32767.0f;
        place_particle(*world, x, y, r, i % 7 != 0);
    }
    return world;
}

// A weightless 300 x 300 field for particles of one size, placed by hand.
std::unique_ptr<World> hand_filled_world()
{
    Settings s = weightless();
    s.min_radius = s.max_radius;
    s.field_w = 300;
    s.field_h = 300;
    auto world = std::make_unique<World>();
    world_init(*world, s, 1);
    return world;
}

// Crowded cells. Full cells piled on spots near one corner point: home cell
// (3, 4) pairs each of its 99 entries with 494 candidates, nearly all of
// them near. And nine cells of one wave with 30 entries each, some 900
// pairs a cell, more than a lane runs at once, and one with 99, too many
// for a lane.
std::unique_ptr<World> crowded_cells()
{
    auto world = hand_filled_world();
    const float cell = static_cast<float>(world->grid.cell_size);
    const float r = static_cast<float>(world->settings.max_radius);
    const auto pile_on = [&](float x, float y, int n) {
        for (int k = 0; k < n; ++k)
            place_particle(*world, x + 0.01f * static_cast<float>(k % 10),
                           y + 0.01f * static_cast<float>(k / 10), r, 1);
    };
    // Around the corner point between columns 2 and 3, rows 4 and 5.
    const float cx = 2.0f * cell;
    const float cy = 4.0f * cell;
    pile_on(cx + 0.2f, cy - 0.2f, cell_capacity);
    pile_on(cx + 0.2f, cy + 0.2f, cell_capacity);
    pile_on(cx - 0.2f, cy - cell - 0.2f, cell_capacity);
    pile_on(cx - 0.2f, cy - 0.2f, cell_capacity);
    pile_on(cx - 0.2f, cy + 0.2f, cell_capacity);
    // Wave 40: cells (c, 40 - 2c), in the middle of each cell; one of them
    // full, with too many pairs for a lane.
    for (int c = 11; c <= 19; ++c)
        pile_on((static_cast<float>(c) - 0.5f) * cell,
                (static_cast<float>(40 - 2 * c) - 0.5f) * cell, c == 15 ? cell_capacity : 30);
    return world;
}

// A lane filled to the last pair it takes: home cell (12, 16) holds 64
// entries on one spot and its left neighbour one more, 64 x 64 = 4 096
// pairs, all near, as many as a lane runs. Seven cells of two entries come
// before it in its wave, so it goes to the last lane, where writing past
// the lanes' room would leave the table.
std::unique_ptr<World> full_lane()
{
    auto world = hand_filled_world();
    const float cell = static_cast<float>(world->grid.cell_size);
    const float r = static_cast<float>(world->settings.max_radius);
    // Entry k near the middle of cell (c, row), on a grid of steps of 0.0025 cells.
    const auto place = [&](int c, int row, int k) {
        place_particle(*world, (static_cast<float>(c) - 0.5f + 0.0025f * static_cast<float>(k % 8)) * cell,
                       (static_cast<float>(row) - 0.5f + 0.0025f * static_cast<float>(k / 8)) * cell, r, 1);
    };
    for (int c = 5; c <= 11; ++c) {
        place(c, 40 - 2 * c, 0);
        place(c, 40 - 2 * c, 1);
    }
    for (int k = 0; k < 64; ++k) place(12, 16, k);
    place_particle(*world, 10.9f * cell, 15.5f * cell, r, 1);
    return world;
}

// A field one or two cells high: every filled cell is in the top row, or
// next to it, where a home cell has no cell above.
std::unique_ptr<World> strip(int rows)
{
    Settings s = default_settings();
    s.field_w = 300;
    s.field_h = rows == 1 ? 3 : 7;
    auto world = std::make_unique<World>();
    world_init(*world, s, 5);
    EXPECT_EQ(world->grid.grid_rows, rows);
    const float span = static_cast<float>(s.max_radius - s.min_radius);
    for (int i = 0; i < 500; ++i) {
        const float x = static_cast<float>(random_draw(*world)) / 32767.0f * s.field_w;
        const float y = static_cast<float>(random_draw(*world)) / 32767.0f * s.field_h;
        const float r = s.min_radius + span * static_cast<float>(random_draw(*world)) / 32767.0f;
        place_particle(*world, x, y, r, i % 9 != 0);
    }
    return world;
}

// Pushes within one home cell that move its particle A 0.53 and then 0.53
// smallest radii, past the allowance of 0.9 only together, and bring it into
// contact with X, a pair left out when the cell's pairs were tested (3.005
// apart, past 1.5 contact distances). The lane must stop at the second push
// and take the rest pair by pair, X included.
//
// An earlier wave puts a cell's first pair at the place of that second push:
// nine cells of one kept pair each, the ninth going to the first lane as its
// second pair. Once its lanes have run, that mark must be gone, or the
// second push would start the count of the movement afresh.
std::unique_ptr<World> allowance_reached()
{
    Settings s = weightless();
    s.min_radius = 1;
    s.max_radius = 4;  // cells of 8, so each part of the scene has its own
    s.field_w = 200;
    s.field_h = 200;
    s.collide_k = 0.21f;
    auto world = std::make_unique<World>();
    world_init(*world, s, 1);
    const float cell = static_cast<float>(world->grid.cell_size);
    const auto place = [&](float x, float y, int moving) {
        EXPECT_GE(place_particle(*world, x, y, 1.0f, moving), 0);
    };
    // Wave 28: cells (c, 28 - 2c), each with P near its top and Q 2.5 above in
    // the cell above: one pair, kept, apart.
    for (int c = 2; c <= 10; ++c) {
        const float x = (static_cast<float>(c) - 0.5f) * cell;
        const float top = static_cast<float>(28 - 2 * c) * cell;
        place(x, top - 1.0f, 1);
        place(x, top + 1.5f, 1);
    }
    // Home cell (12, 10) in wave 34: A at the left edge near its top; the
    // fixed B2 then B1 above it in cell (12, 11), the later filed first in
    // the pass; X in the left column, straight below A.
    const float edge = 11.0f * cell;
    const float ay = 10.0f * cell - 0.3f;
    place(edge + 0.005f, ay, 1);
    place(edge + 0.005f, ay + 0.55f, 0);
    place(edge + 0.005f, ay + 1.1f, 0);
    place(edge - 0.005f, ay - 3.005f, 1);
    // Another cell of wave 34, (15, 4), so the wave is taken in lanes.
    place(14.5f * cell, 3.5f * cell, 1);
    return world;
}

struct WaveCase {
    const char* name;
    std::unique_ptr<World> (*build)();
    int steps;
    bool lanes_stop;  // the case must take the path of a stopped lane
};

void PrintTo(const WaveCase& c, std::ostream* os)
{
    *os << c.name;
}

const WaveCase wave_cases[] = {
    {"fresh pile of 10000", [] { return pile(10000, 0); }, 300, false},
    {"settled pile of 10000", [] { return pile(10000, 1500); }, 300, false},
    {"fresh pile of 3000", [] { return pile(3000, 0); }, 1000, false},
    {"hanging chains", [] { return chains(3000); }, 500, false},
    {"stiff pile", [] { return stiff_pile(3000); }, 500, true},
    {"heap everywhere", [] { return heap_everywhere(3000); }, 200, true},
    {"crowded cells", crowded_cells, 50, true},
    {"a full lane", full_lane, 20, false},
    {"a field one row high", [] { return strip(1); }, 200, false},
    {"a field two rows high", [] { return strip(2); }, 200, false},
    {"pushes of a cell reach the allowance", allowance_reached, 5, true},
};

class CollisionWaves : public ::testing::TestWithParam<WaveCase> {};

TEST_P(CollisionWaves, MatchTheWalkBitForBitEveryStep)
{
    const auto start = GetParam().build();
    for (const int width : lane_widths()) {
        SCOPED_TRACE("lanes per vector: " + std::to_string(width));
        auto walked = snapshot(*start);
        auto waved = snapshot(*start);
        waved->vector_width = width;
        int stopped = 0;
        for (int step = 0; step < GetParam().steps; ++step) {
            step_by_walk(*walked);
            stopped += step_in_waves(*waved);
            const std::string diff = state_difference(*walked, *waved);
            ASSERT_EQ(diff, "") << "after step " << step + 1;
        }
        EXPECT_EQ(check_world(*waved), "");
        if (GetParam().lanes_stop) {
            EXPECT_GT(stopped, 0);
        }
    }
}

INSTANTIATE_TEST_SUITE_P(Scenes, CollisionWaves, ::testing::ValuesIn(wave_cases));

// Values a world should never hold, planted: non-finite centres meet
// neighbours in the pass, and the waves must treat them as the walk does.
TEST(CollisionWavesPlanted, NonFiniteCentresAsInTheWalk)
{
    auto walked = pile(3000, 200);
    const float planted[] = {NAN, INFINITY, -INFINITY};
    for (int k = 0; k < 3; ++k) {
        Particle& p = walked->particles[500 + 700 * k];
        p.x = planted[k];
        p.prev_x = planted[k];
    }
    for (const int width : lane_widths()) {
        SCOPED_TRACE("lanes per vector: " + std::to_string(width));
        auto walking = snapshot(*walked);
        auto waved = snapshot(*walked);
        waved->vector_width = width;
        for (int step = 0; step < 50; ++step) {
            step_by_walk(*walking);
            step_in_waves(*waved);
            ASSERT_EQ(state_difference(*walking, *waved), "") << "after step " << step + 1;
        }
    }
}

TEST(CollisionWavesPlanted, DeclinesWhatTheLanesCannotCarry)
{
    // Declined, and the world left as it was.
    const auto expect_declined = [](World& planted) {
        const auto before = snapshot(planted);
        EXPECT_FALSE(resolve_collisions_in_waves(planted, false));
        EXPECT_EQ(state_difference(*before, planted), "");
    };
    // A mass of 0: the sign of its inverse could not tell fixed from moving.
    auto world = pile(3000, 0);
    world->particles[10].mass = 0.0f;
    expect_declined(*world);

    // A particle filed nowhere: it would have no slot.
    world = pile(3000, 0);
    const Particle& p = world->particles[10];
    grid_remove(*world, p.cell_col, p.cell_row, 10);
    expect_declined(*world);

    // One particle filed twice and another nowhere: as many slots as
    // particles, yet not one each.
    world = pile(3000, 0);
    const Particle& twice = world->particles[20];
    ASSERT_TRUE(grid_insert(*world, twice.cell_col, twice.cell_row, 20));
    grid_remove(*world, world->particles[10].cell_col, world->particles[10].cell_row, 10);
    expect_declined(*world);

    // The particles of the first and the last cell the pass takes, each filed
    // twice in turn, its second entry last in its cell, with another filed
    // nowhere: among them the particle of the pass's first slot.
    world = pile(3000, 0);
    std::vector<Cell> filled;
    for (int col = 1; col <= world->grid.grid_cols; ++col)
        for (int row = 1; row <= world->grid.grid_rows; ++row)
            if (grid_cell(*world, col, row).count > 0) filled.push_back(Cell{col, row});
    ASSERT_FALSE(filled.empty());
    for (const Cell c : {filled.front(), filled.back()}) {
        for (const int i : cell_entries(*world, c)) {
            auto planted = snapshot(*world);
            ASSERT_TRUE(grid_insert(*planted, c.col, c.row, i));
            const int gone = i == 10 ? 11 : 10;
            const Particle& lost = planted->particles[gone];
            grid_remove(*planted, lost.cell_col, lost.cell_row, gone);
            SCOPED_TRACE("particle " + std::to_string(i) + " filed twice");
            expect_declined(*planted);
        }
    }

    // A cell's entry past the last particle, in place of one filed nowhere.
    world = pile(3000, 0);
    const Particle& last = world->particles[world->particle_count - 1];
    const int past = world->particle_count;
    world->particles[past] = last;
    ASSERT_TRUE(grid_insert(*world, last.cell_col, last.cell_row, past));
    grid_remove(*world, world->particles[10].cell_col, world->particles[10].cell_row, 10);
    expect_declined(*world);

    // The scratch is left clean every time: once mended, the world is taken
    // in waves again (step_in_waves expects it), with the walk's results.
    const auto next_pass_matches = [](World& mended) {
        auto walked = snapshot(mended);
        step_by_walk(*walked);
        step_in_waves(mended);
        EXPECT_EQ(state_difference(*walked, mended), "");
    };
    world = pile(3000, 0);
    world->particles[10].mass = 0.0f;
    EXPECT_FALSE(resolve_collisions_in_waves(*world, false));
    world->particles[10].mass = world->particles[10].radius * world->particles[10].radius;
    next_pass_matches(*world);

    world = pile(3000, 0);
    const Particle& filed = world->particles[20];
    ASSERT_TRUE(grid_insert(*world, filed.cell_col, filed.cell_row, 20));
    EXPECT_FALSE(resolve_collisions_in_waves(*world, false));
    grid_remove(*world, filed.cell_col, filed.cell_row, 20);
    next_pass_matches(*world);
}

// Where the waves pay: piles settled enough to hold 1.3 particles or more a
// filled cell, of a few thousand particles and more. Elsewhere the walk.
TEST(CollisionWavesChoice, TakenForDenseScenesOnly)
{
    struct Choice {
        const char* name;
        std::unique_ptr<World> world;
        bool waves;
    } choices[] = {
        {"settled pile of 3000", pile(3000, 2000), true},
        {"falling pile of 3000", pile(3000, 0), false},
        {"settled pile of 1000", pile(1000, 2000), false},
        {"hanging chains", chains(3000), false},
        {"empty field", pile(0, 0), false},
    };
    for (Choice& c : choices) {
        auto walked = snapshot(*c.world);
        EXPECT_EQ(resolve_collisions_in_waves(*c.world, true), c.waves) << c.name;
        if (!c.waves) {
            EXPECT_EQ(state_difference(*walked, *c.world), "") << c.name;
        }
    }
}

}  // namespace
