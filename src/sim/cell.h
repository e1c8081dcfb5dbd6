// A cell of the spatial grid.
#pragma once

struct Cell {
    int col, row;
};
