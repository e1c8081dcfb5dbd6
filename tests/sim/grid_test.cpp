/*
 * Exercises the grid that files particles by position: its dimensions, the mapping from a point to
 * a cell, insertion and removal, and the consistency check over a whole world. The tests build
 * their own worlds, so no state carries from one to the next. Tables of cases drive the
 * parameterised fixtures. check_world returns an empty string for a consistent world and a
 * non-empty one otherwise; the geometry tests use it as a closing assertion, and the last group
 * turns it on itself by damaging a world that was consistent a moment before.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <limits>
#include <memory>
#include <ostream>
#include <string>
#include <vector>

#include "sim/world.h"
#include "test_support.h"

// With cells 4 wide, an 80 by 60 field gives 80 / 4 + 1 = 21 columns and 60 / 4 + 1 = 16 rows. The
// table is one larger each way because columns and rows count from 1, so index 0 has storage but
// holds no particles.
TEST(Grid, DefaultGeometry)
{
    auto world = make_world(default_settings());
    EXPECT_EQ(world->grid.cell_size, 4);
    EXPECT_EQ(world->grid.grid_cols, 21);
    EXPECT_EQ(world->grid.grid_rows, 16);
    EXPECT_EQ(world->grid.cells.size(), 22u * 17u);
    EXPECT_EQ(check_world(*world), "");
}

namespace {

// The expected cell size is twice max_radius. It is a long long because doubling the largest
// 32-bit int gives 4294967294, which an int cannot hold.
struct GeometryCase {
    const char* name;
    int field_w, field_h, max_radius;
    long long cell_size;
    int grid_cols, grid_rows;
};

// GoogleTest finds this overload by argument-dependent lookup, so it has to stay in the namespace
// of GeometryCase. Without it a failure would print the raw bytes of the struct.
void PrintTo(const GeometryCase& c, std::ostream* os)
{
    *os << c.name;
}

class GridGeometry : public ::testing::TestWithParam<GeometryCase> {};

TEST_P(GridGeometry, FromTheSettings)
{
    const GeometryCase& c = GetParam();
    Settings s = default_settings();
    s.field_w = c.field_w;
    s.field_h = c.field_h;
    s.max_radius = c.max_radius;
    // Keeps the smallest radius from exceeding the largest in the case where max_radius is 1.
    s.min_radius = 1;
    auto world = make_world(s);
    EXPECT_EQ(world->grid.cell_size, c.cell_size);
    EXPECT_EQ(world->grid.grid_cols, c.grid_cols);
    EXPECT_EQ(world->grid.grid_rows, c.grid_rows);
    EXPECT_EQ(world->grid.cells.size(),
              static_cast<std::size_t>(c.grid_cols + 1) *
                  static_cast<std::size_t>(c.grid_rows + 1));
    EXPECT_EQ(world->particle_count, 0);
    EXPECT_EQ(world->joint_count, 0);
    for (const GridCell& cell : world->grid.cells) EXPECT_EQ(cell.count, 0);
    EXPECT_EQ(check_world(*world), "");
}

// The division rounds down before 1 is added: a field 3 wide with cells of 4 gives 0 + 1 = 1
// column, while a field exactly 4 wide gives 1 + 1 = 2, since a point at x = 4 already belongs to
// column 2. The names become test name suffixes, so they must be unique and use only letters,
// digits and underscores.
INSTANTIATE_TEST_SUITE_P(
    Grid, GridGeometry,
    ::testing::Values(GeometryCase{"defaults", 80, 60, 2, 4, 21, 16},
                      GeometryCase{"narrower_than_a_cell", 3, 60, 2, 4, 1, 16},
                      GeometryCase{"exactly_one_cell_wide", 4, 4, 2, 4, 2, 2},
                      GeometryCase{"radius_one", 80, 60, 1, 2, 41, 31},
                      GeometryCase{"cell_wider_than_field", 80, 60, 49, 98, 1, 1},
                      GeometryCase{"one_by_one_field", 1, 1, 2, 4, 1, 1},
                      GeometryCase{"radius_at_the_int_limit", 80, 60, 2147483647, 4294967294LL,
                                   1, 1}),
    [](const ::testing::TestParamInfo<GeometryCase>& info) {
        return std::string(info.param.name);
    });

TEST(Grid, WorldInitEmptiesAWorldInUse)
{
    auto world = make_world(default_settings());
    // At cell size 4 these two points fall in columns 3 and 4, so the reset below has more than
    // one cell to clear.
    add_particle(*world, 10.0f, 10.0f, 1);
    add_particle(*world, 14.5f, 10.0f, 1);
    ASSERT_EQ(world->particle_count, 2);
    world_init(*world, default_settings(), 7);
    EXPECT_EQ(world->particle_count, 0);
    EXPECT_EQ(world->joint_count, 0);
    for (const GridCell& cell : world->grid.cells) EXPECT_EQ(cell.count, 0);
}

TEST(Grid, RandomDrawsStayInRangeAndRepeatBySeed)
{
    auto a = make_world(default_settings(), 42);
    auto b = make_world(default_settings(), 42);
    int lowest = 32767;
    int highest = 0;
    // Drawing from both worlds in step compares the two sequences position by position; the ASSERT
    // forms stop at the first mismatch instead of reporting thousands.
    for (int k = 0; k < 20000; ++k) {
        const int draw = random_draw(*a);
        ASSERT_EQ(draw, random_draw(*b));
        ASSERT_GE(draw, 0);
        ASSERT_LE(draw, 32767);
        lowest = std::min(lowest, draw);
        highest = std::max(highest, draw);
    }
    // Uniform over the whole range: both ends are nearly reached.
    EXPECT_LT(lowest, 100);
    // The top 100 of 32768 values should come up about 61 times in 20000 uniform draws, so missing
    // them all would point to a skewed range.
    EXPECT_GT(highest, 32667);
}

struct CellCase {
    float x, y;
    int col, row;
};

void PrintTo(const CellCase& c, std::ostream* os)
{
    *os << "(" << c.x << ", " << c.y << ")";
}

// The column is the coordinate divided by the cell size, rounded down, plus 1, then held to the
// grid: x = 40.5 gives 10 + 1 = 11, and y = 30.5 gives 7 + 1 = 8.
class CellOfDefaults : public ::testing::TestWithParam<CellCase> {};

TEST_P(CellOfDefaults, NamesTheCellOfThePoint)
{
    auto world = make_world(default_settings());
    const CellCase& c = GetParam();
    const Cell cell = cell_of(*world, c.x, c.y);
    EXPECT_EQ(cell.col, c.col) << "x " << c.x;
    EXPECT_EQ(cell.row, c.row) << "y " << c.y;
}

constexpr float inf = std::numeric_limits<float>::infinity();

// Defaults: cell size 4, columns 1 ... 21, rows 1 ... 16.
INSTANTIATE_TEST_SUITE_P(
    Grid, CellOfDefaults,
    ::testing::Values(CellCase{4.0f, 4.0f, 2, 2}, CellCase{3.99f, 3.99f, 1, 1},
                      CellCase{0.0f, 0.0f, 1, 1}, CellCase{1.0f, 1.0f, 1, 1},
                      CellCase{7.999f, 8.0f, 2, 3}, CellCase{40.5f, 30.5f, 11, 8},
                      CellCase{80.0f, 60.0f, 21, 16}, CellCase{83.99f, 63.99f, 21, 16},
                      // Outside the grid: held to the nearest bound.
                      CellCase{84.0f, 64.0f, 21, 16}, CellCase{1e6f, 1e6f, 21, 16},
                      CellCase{3.4e38f, 3.4e38f, 21, 16},
                      CellCase{-0.5f, -3.99f, 1, 1}, CellCase{-4.0f, -4.0f, 1, 1},
                      CellCase{-1e30f, -3.4e38f, 1, 1}, CellCase{-100.0f, 30.5f, 1, 8},
                      CellCase{40.5f, 1000.0f, 11, 16},
                      CellCase{inf, inf, 21, 16}, CellCase{-inf, -inf, 1, 1},
                      CellCase{inf, -inf, 21, 1}));

// NaN compares false with everything, so a clamp built on comparisons can let it through, and
// converting it to an integer is undefined. The test fixes no particular cell, just one inside the
// grid.
TEST(Grid, CellOfNotANumberIsACellOfTheGrid)
{
    auto world = make_world(default_settings());
    const float nan = std::numeric_limits<float>::quiet_NaN();
    for (const Cell c : {cell_of(*world, nan, 30.5f), cell_of(*world, 40.5f, nan),
                         cell_of(*world, nan, nan)}) {
        EXPECT_GE(c.col, 1);
        EXPECT_LE(c.col, world->grid.grid_cols);
        EXPECT_GE(c.row, 1);
        EXPECT_LE(c.row, world->grid.grid_rows);
    }
    // The axes are independent: a NaN in one coordinate must leave the other's result as it would
    // be for an ordinary point.
    EXPECT_EQ(cell_of(*world, nan, 30.5f).row, 8);
    EXPECT_EQ(cell_of(*world, 40.5f, nan).col, 11);
}

TEST(Grid, CellOfInDoublePrecision)
{
    // 98 x (1 / 98) is just below 1 in double precision, so x = 98 lies in
    // column 1; rounded to float the product would be 1 and give column 2.
    Settings s = default_settings();
    s.max_radius = 49;
    // A field of 400 gives 400 / 98 + 1 = 5 columns, so the results 1 to 3 below come from the
    // arithmetic and not from the upper bound.
    s.field_w = 400;
    s.field_h = 400;
    auto world = make_world(s);
    ASSERT_EQ(world->grid.cell_size, 98);
    EXPECT_EQ(cell_of(*world, 98.0f, 98.0f).col, 1);
    EXPECT_EQ(cell_of(*world, 98.0f, 98.0f).row, 1);
    EXPECT_EQ(cell_of(*world, 98.001f, 0.0f).col, 2);
    EXPECT_EQ(cell_of(*world, 97.99f, 0.0f).col, 1);
    // Every exact multiple falls short the same way.
    EXPECT_EQ(cell_of(*world, 196.0f, 294.0f).col, 2);
    EXPECT_EQ(cell_of(*world, 196.0f, 294.0f).row, 3);
}

TEST(Grid, EveryCellIsItsOwn)
{
    // Each (col, row) of the grid must name a distinct cell of the table.
    auto world = make_world(default_settings());
    const SpatialGrid& g = world->grid;
    // The grid is filled completely before anything is read back. If two positions shared storage,
    // the second insert would leave a count of 2 there. The value col * 100 + row is unique
    // because rows stay below 100: cell (5, 7) holds 507.
    for (int col = 1; col <= g.grid_cols; ++col)
        for (int row = 1; row <= g.grid_rows; ++row)
            ASSERT_TRUE(grid_insert(*world, col, row, col * 100 + row));
    for (int col = 1; col <= g.grid_cols; ++col) {
        for (int row = 1; row <= g.grid_rows; ++row) {
            const GridCell& cell = grid_cell(*world, col, row);
            ASSERT_EQ(cell.count, 1) << "cell (" << col << ", " << row << ")";
            EXPECT_EQ(cell.entries[0], col * 100 + row);
        }
    }
}

// Copies the used part of a cell in stored order. The count must not exceed cell_capacity, or the
// range would run past the entries.
std::vector<int> entries_of(const World& world, int col, int row)
{
    const GridCell& cell = grid_cell(world, col, row);
    return std::vector<int>(cell.entries, cell.entries + cell.count);
}

TEST(Grid, InsertAppendsUntilTheCellIsFull)
{
    auto world = make_world(default_settings());
    for (int i = 0; i < cell_capacity; ++i) ASSERT_TRUE(grid_insert(*world, 5, 7, i));
    const std::vector<int> full = entries_of(*world, 5, 7);
    ASSERT_EQ(full.size(), static_cast<std::size_t>(cell_capacity));
    for (int i = 0; i < cell_capacity; ++i) EXPECT_EQ(full[i], i);

    // A full cell refuses the insert by returning false, and its contents must stay as they were.
    EXPECT_FALSE(grid_insert(*world, 5, 7, 500));
    EXPECT_EQ(entries_of(*world, 5, 7), full);
    // The neighbours in the table are untouched.
    EXPECT_EQ(grid_cell(*world, 5, 8).count, 0);
    EXPECT_EQ(grid_cell(*world, 6, 1).count, 0);
    EXPECT_EQ(grid_cell(*world, 5, 6).count, 0);
    // Room again after one removal.
    grid_remove(*world, 5, 7, 0);
    EXPECT_TRUE(grid_insert(*world, 5, 7, 500));
    // Removal moved the last entry into slot 0 and freed the final slot, which is where the new
    // index lands.
    EXPECT_EQ(grid_cell(*world, 5, 7).entries[cell_capacity - 1], 500);
}

// Removal fills the gap with the last entry, so order is not kept: taking 11 out of 10, 11, 12, 13
// puts 13 in its place and leaves 10, 13, 12. With duplicates, just the first match goes.
struct RemoveCase {
    const char* name;
    std::vector<int> before;
    int removed;
    std::vector<int> after;
};

void PrintTo(const RemoveCase& c, std::ostream* os)
{
    *os << c.name;
}

class GridRemove : public ::testing::TestWithParam<RemoveCase> {};

TEST_P(GridRemove, LastEntryTakesThePlace)
{
    const RemoveCase& c = GetParam();
    auto world = make_world(default_settings());
    for (const int i : c.before) ASSERT_TRUE(grid_insert(*world, 3, 4, i));
    // A neighbouring cell with its own entry shows whether the removal reaches beyond its target.
    grid_insert(*world, 3, 5, 99);
    grid_remove(*world, 3, 4, c.removed);
    EXPECT_EQ(entries_of(*world, 3, 4), c.after);
    EXPECT_EQ(entries_of(*world, 3, 5), std::vector<int>{99});
}

// p, q, r, s stand for particles 10, 11, 12, 13.
INSTANTIATE_TEST_SUITE_P(
    Grid, GridRemove,
    ::testing::Values(RemoveCase{"single_entry", {10}, 10, {}},
                      RemoveCase{"first_of_three", {10, 11, 12}, 10, {12, 11}},
                      RemoveCase{"middle_of_three", {10, 11, 12}, 11, {10, 12}},
                      RemoveCase{"last_of_three", {10, 11, 12}, 12, {10, 11}},
                      RemoveCase{"second_of_four", {10, 11, 12, 13}, 11, {10, 13, 12}},
                      RemoveCase{"first_of_two", {10, 11}, 10, {11}},
                      RemoveCase{"only_first_match_moves", {10, 11, 10, 12}, 10, {12, 11, 10}}),
    [](const ::testing::TestParamInfo<RemoveCase>& info) { return std::string(info.param.name); });

// Three particles filed by hand, one joint: a small world where every
// invariant holds, for planting one violation at a time.
std::unique_ptr<World> filed_world()
{
    auto world = make_world(default_settings());
    // The first two points share cell (3, 3); the third lies in (11, 8). The plants below rely on
    // this layout.
    const float xy[3][2] = {{10.0f, 10.0f}, {10.5f, 10.5f}, {41.0f, 30.0f}};
    for (int i = 0; i < 3; ++i) {
        const Cell c = cell_of(*world, xy[i][0], xy[i][1]);
        world->particles[i] = Particle{1.5f, 2.25f, 1, xy[i][0], xy[i][1], xy[i][0], xy[i][1],
                                       c.col, c.row};
        // Inserting through grid_insert also keeps the filled marks and their count in step, which
        // check_world verifies.
        grid_insert(*world, c.col, c.row, i);
    }
    world->particle_count = 3;
    // The squared rest length 961 is 31 squared, while the ends are now 31 and 20 apart along the
    // axes, a squared distance of 1361. A stretched joint still counts as consistent.
    world->joints[0] = Joint{0, 2, 961.0f};
    world->joint_count = 1;
    return world;
}

// A plain function pointer is enough because the lambdas in the table capture nothing.
struct Violation {
    const char* name;
    void (*plant)(World&);
};

void PrintTo(const Violation& v, std::ostream* os)
{
    *os << v.name;
}

class CheckWorld : public ::testing::TestWithParam<Violation> {};

TEST(Grid, CheckWorldHoldsForAConsistentWorld)
{
    EXPECT_EQ(check_world(*filed_world()), "");
    EXPECT_EQ(check_world(*make_world(default_settings())), "");
}

TEST_P(CheckWorld, ReportsThePlantedViolation)
{
    auto world = filed_world();
    // Shows the world was consistent beforehand, so a report afterwards must come from the plant.
    // The wording of the report is not checked.
    ASSERT_EQ(check_world(*world), "");
    GetParam().plant(*world);
    EXPECT_NE(check_world(*world), "");
}

INSTANTIATE_TEST_SUITE_P(
    Grid, CheckWorld,
    ::testing::Values(
        Violation{"particle_missing_from_grid",
                  [](World& w) {
                      grid_remove(w, w.particles[2].cell_col, w.particles[2].cell_row, 2);
                  }},
        Violation{"particle_listed_twice",
                  [](World& w) {
                      // The cell is the right one, so the duplicate entry is what has to be
                      // noticed.
                      grid_insert(w, w.particles[1].cell_col, w.particles[1].cell_row, 1);
                  }},
        Violation{"particle_listed_in_another_cell",
                  [](World& w) {
                      // The particle is still listed exactly once, but in (1, 1) while its stored
                      // cell says (11, 8).
                      grid_remove(w, w.particles[2].cell_col, w.particles[2].cell_row, 2);
                      grid_insert(w, 1, 1, 2);
                  }},
        Violation{"stored_cell_out_of_date", [](World& w) { w.particles[0].cell_row += 1; }},
        Violation{"stored_cell_outside_grid",
                  [](World& w) { w.particles[0].cell_col = w.grid.grid_cols + 1; }},
        Violation{"unknown_particle_in_cell", [](World& w) { grid_insert(w, 7, 7, 3); }},
        Violation{"negative_index_in_cell", [](World& w) { grid_insert(w, 7, 7, -1); }},
        Violation{"deleted_particle_still_listed", [](World& w) { w.particle_count = 2; }},
        Violation{"joint_end_beyond_the_table", [](World& w) { w.joints[0].b = 3; }},
        Violation{"joint_end_negative", [](World& w) { w.joints[0].a = -1; }},
        Violation{"stale_joint_counted", [](World& w) {
                      // End 5 is beyond the three particles; the joint matters only once
                      // joint_count is raised to include it.
                      w.joints[1] = Joint{1, 5, 1.0f};
                      w.joint_count = 2;
                  }},
        Violation{"particle_count_over_capacity",
                  [](World& w) { w.particle_count = max_particles + 1; }},
        Violation{"joint_count_negative", [](World& w) { w.joint_count = -1; }},
        Violation{"cell_count_over_capacity",
                  [](World& w) { grid_cell(w, 9, 9).count = cell_capacity + 1; }},
        Violation{"column_zero_in_use", [](World& w) { grid_cell(w, 0, 5).count = 1; }},
        Violation{"position_not_a_number",
                  [](World& w) { w.particles[1].y = std::numeric_limits<float>::quiet_NaN(); }},
        Violation{"previous_position_infinite",
                  [](World& w) { w.particles[2].prev_x = std::numeric_limits<float>::infinity(); }},
        Violation{"rest_length_not_a_number",
                  [](World& w) { w.joints[0].rest_sq = std::numeric_limits<float>::quiet_NaN(); }},
        Violation{"filled_cell_not_marked",
                  [](World& w) {
                      // Cells are numbered col * grid_rows + row, so particle 0 in (3, 3) has bit
                      // 3 * 16 + 3 = 51, in word 0.
                      const std::size_t c = static_cast<std::size_t>(w.particles[0].cell_col) *
                                                w.grid.grid_rows +
                                            w.particles[0].cell_row;
                      // The one must be 64 bits wide, since shifting a 32-bit int by 51 is
                      // undefined. The cell keeps its entries and loses just its mark.
                      w.grid.filled[c / 64] &= ~(std::uint64_t{1} << (c % 64));
                  }},
        Violation{"empty_cell_marked_filled", [](World& w) { w.grid.filled.back() |= 1; }},
        Violation{"filled_cells_miscounted", [](World& w) { ++w.grid.filled_cells; }}),
    [](const ::testing::TestParamInfo<Violation>& info) { return std::string(info.param.name); });

}  // namespace
