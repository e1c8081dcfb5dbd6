// The steps of the collision pass in waves (sim/collision_waves.h), shared by
// its files: planning the waves (wave_plan.cpp), the pair tests of a home
// cell (wave_pairs.cpp) and the lanes (wave_lanes.cpp). Built where the
// processor has SSE2 only.
#pragma once

#if defined(__SSE2__)

#include <cstddef>
#include <cstdint>

#include "sim/collision_waves.h"
#include "sim/world.h"

// The slot after the particles' slots: fixed, and paired only with itself.
constexpr int padding_slot = max_particles;
// The pair tests take a home cell's candidates four at a time: they read up
// to as many slots past a run's last, and write up to as many pairs past
// the last they keep.
constexpr int candidates_per_test = 4;
// The lanes are run once one of them could go past this many pairs, so
// that they stay in the first-level cache.
constexpr int lane_flush = 384;
// A home cell with more pairs than this is taken alone, pair by pair (a
// cell of a dense pile has some twenty). Each lane has room for them and
// the block of padding pairs written after a lane's last, which also takes
// the pairs the pair tests write past the last they keep.
constexpr int most_lane_pairs = 4096;
constexpr int padding_block = 16;
constexpr int lane_capacity = most_lane_pairs + padding_block;
static_assert(padding_block >= candidates_per_test, "room for the pairs written past a lane's last");
static_assert(wave_lanes <= 8, "lane_first holds a bit per lane");

// A home cell's candidates as two runs of slots, in the walk's order: the
// home cell and the cell above it, then the left column's three cells.
struct HomeCell {
    int first, count;  // the home cell's own slots
    int own_end;       // end of the first run, which starts at `first`
    int left_first, left_end;
};

// Always inlined: the call cost the loop over a wave's cells more than the work.
__attribute__((always_inline)) inline HomeCell home_cell(const CollisionWaves& waves,
                                                         const SpatialGrid& grid, Cell cell)
{
    const int rows = grid.grid_rows;
    const std::size_t c = static_cast<std::size_t>(cell.col) * rows + cell.row;
    const int* const count = waves.cell_count.data();
    const int* const begin = waves.cell_begin.data();
    HomeCell h;
    h.first = begin[c];
    h.count = count[c];
    h.own_end = h.first + h.count + (cell.row < rows ? count[c + 1] : 0);
    // The left column's rows row - 1 ... row + 1 but those beyond the grid:
    // consecutive cells, of which the first filled one starts the run.
    h.left_first = 0;
    h.left_end = 0;
    if (cell.col > 1) {
        const std::size_t left = c - static_cast<std::size_t>(rows);
        const std::size_t lo = cell.row > 1 ? left - 1 : left;
        const std::size_t hi = cell.row < rows ? left + 1 : left;
        int n = 0;
        int first = 0;
        for (std::size_t l = hi + 1; l-- > lo;) {
            n += count[l];
            if (count[l] != 0) first = begin[l];
        }
        h.left_first = first;
        h.left_end = first + n;
    }
    return h;
}

// Every candidate pair of the home cell, none left out.
inline int pair_count(const HomeCell& h)
{
    return h.count * (h.own_end - h.first - 1 + h.left_end - h.left_first);
}

// ---- Planning the waves (wave_plan.cpp) ----

struct WavePlan {
    int lo, hi;             // the first and last wave holding a cell
    float smallest_radius;  // of the particles filed; 0 for one of 0 or less, or NaN
};

// Counts the filled cells of each wave, and turns the counts into where each
// wave starts in waves.cells. False, and the scratch as it was, when
// only_where_it_pays and the waves are too narrow for the lanes to gain.
bool count_waves(World& world, bool only_where_it_pays, WavePlan& plan);
// Files the cells into their waves, which leaves waves.wave_end[w] at the
// end of wave w, and copies each filed particle into its slot, in the walk's
// order. False, with the scratch cleared, where a particle has a mass of 0
// or less or is not filed exactly once.
bool give_slots(World& world, WavePlan& plan);
// Copies the slots' centres back to the particles and clears the scratch.
void take_back_slots(World& world);

// ---- The pair tests (wave_pairs.cpp) ----

// Writes the cell's pairs that are not left out, in the walk's order, to
// out (room for pair_count + 1: a pair left out is written, then
// overwritten), and returns how many.
int keep_near_pairs(const CollisionWaves& waves, const HomeCell& h, WavePair* out);
// The same, with room for pair_count + 4: written four at a time (AVX2).
int keep_near_pairs_four_at_a_time(const CollisionWaves& waves, const HomeCell& h, WavePair* out);
// The place of pair (a, b) in the cell's full sequence of pairs.
int pair_order(const HomeCell& h, int a, int b);
// The pairs of a home cell from `from` in its full sequence on, none left
// out, pair by pair as the walk takes them.
void collide_cell(CollisionWaves& waves, const HomeCell& h, int from, float collide_k);

// ---- The lanes (wave_lanes.cpp) ----

struct Lanes {
    // Lane l's pairs: lane_pairs from l x lane_capacity on.
    WavePair* pairs[wave_lanes];
    int count[wave_lanes];
    LaneCell* cells[wave_lanes];
    int cell_count[wave_lanes];
};

// Empty lanes over the scratch's tables.
Lanes empty_lanes(CollisionWaves& waves, const SpatialGrid& grid);
// Wave w's cells, waves.cells[begin] ... waves.cells[end - 1], through the
// lanes, with `allowed` the distance a cell's pushes may move its particles
// in all before its lane stops.
void collide_wave(CollisionWaves& waves, const World& world, Lanes& lanes, int begin, int end,
                  float allowed);

#endif
