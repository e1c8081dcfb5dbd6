#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <memory>

#include "sim/world.h"
#include "test_support.h"

TEST(Grid, DefaultGeometry)
{
    auto world = make_world(default_settings());
    EXPECT_EQ(world->grid.cell_size, 4);
    EXPECT_EQ(world->grid.grid_cols, 21);
    EXPECT_EQ(world->grid.grid_rows, 16);
    EXPECT_EQ(world->grid.cells.size(), 22u * 17u);
    EXPECT_EQ(check_world(*world), "");
}
