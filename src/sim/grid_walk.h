// Walks over the grid's filled cells, skipping empty ones 64 at a time.
#pragma once

#include <cstddef>
#include <cstdint>

#include "sim/world.h"

// Calls visit(c) for every filled cell index c from first to last, in order,
// reading the filled-cell bits 64 cells at a time.
template <class Visit>
void for_each_filled_cell(const SpatialGrid& grid, std::size_t first, std::size_t last,
                          Visit visit)
{
    if (first > last) return;
    for (std::size_t w = first / 64; w <= last / 64; ++w) {
        std::uint64_t bits = grid.filled[w];
        if (w == first / 64) bits &= ~std::uint64_t{0} << (first % 64);
        if (w == last / 64 && last % 64 != 63) bits &= (std::uint64_t{1} << (last % 64 + 1)) - 1;
        while (bits != 0) {
            visit(w * 64 + static_cast<std::size_t>(__builtin_ctzll(bits)));
            bits &= bits - 1;
        }
    }
}

// The collision pass walks the real cells column by column, rows upwards:
// cell indices first ... last, running on without a gap (stride grid_rows).
inline std::size_t first_walked_cell(const SpatialGrid& grid)
{
    return static_cast<std::size_t>(grid.grid_rows) + 1;
}
inline std::size_t last_walked_cell(const SpatialGrid& grid)
{
    return static_cast<std::size_t>(grid.grid_cols + 1) * grid.grid_rows;
}
