// Scratch of the collision pass taken in waves (collision_waves.cpp, its steps
// in sim/wave_steps.h).
//
// The work of home cell (c, r) touches the cells (c, r), (c, r + 1) and
// (c - 1, r - 1 ... r + 1). Two home cells conflict when those sets meet:
// in the same column when their rows are at most 2 apart, in neighbouring
// columns c and c + 1 when r' - 2 <= r <= r' + 1, never further apart. Wave
// w = r + 2c then holds home cells that do not conflict with each other, and
// of two conflicting cells the one the column-by-column walk visits first is
// always in the earlier wave. Taking the waves in order, each wave's cells in
// any order, therefore applies every pair in the walk's order wherever the
// pairs share a particle: the results are those of the walk, bit for bit.
//
// A wave's cells run side by side in the lanes of one vector loop, so the
// latency of one particle's chain of corrections and the branch on each
// overlap no longer bound the pass.
#pragma once

#include <cstdint>
#include <vector>

#include "sim/cell.h"

// The pass works on a compact copy of the filed particles, one slot each,
// cell after cell in the walk's order and each cell's entries last filed
// first: the candidates of a home cell are then two runs of slots, its own
// column's rows r ... r + 1 and the left column's rows r - 1 ... r + 1.
//
// A wave's cells are sorted into lanes, which run side by side. Before a
// cell's pairs go into its lane they are tested against the centres at that
// moment, and a pair more than half a contact distance beyond contact is
// left out. Such a pair can only come into contact through the cell's own
// pushes, so the lane adds up how far its cell's pushes have moved anything;
// while that stays within 0.9 of the smallest radius, every pair left out
// was one the walk finds apart. Past it, the lane stops, and the rest of
// its cell is taken pair by pair, none left out.

// Candidate pair of one home cell, as slots: a is the home cell's entry, b
// its neighbour.
struct WavePair {
    int a, b;
};

// Lanes run side by side, pair i of each at once: in one vector of eight
// where World::vector_width is 8, otherwise in two vectors of four. Where
// it is 8, the pair tests also write the pairs they keep four at a time.
constexpr int wave_lanes = 8;

// A cell in a lane: the cell, and where its pairs start in the lane.
struct LaneCell {
    Cell cell;
    int first_pair;
};

// A slot's centre, updated by the pass, and what stays fixed for it, kept
// apart so that loading the one never waits on a store to the other.
struct WaveCentre {
    float x, y;  // field units
};
struct WaveBody {
    float radius;    // field units
    float inv_mass;  // 1 / mass, its sign bit set for a fixed particle
};

struct CollisionWaves {
    // One slot per filed particle, then the padding slot: fixed, and paired
    // only with itself, so the pairs that pad a lane change nothing.
    std::vector<WaveCentre> centres;
    std::vector<WaveBody> bodies;
    std::vector<int> slot_of;  // each particle's slot while the pass runs; -1 between passes
    // Per grid cell, valid while the pass runs: its first slot, and its
    // count (0 for an empty cell; all zero between passes).
    std::vector<int> cell_begin;
    std::vector<int> cell_count;
    // Per wave, while the pass sorts cells: first the count of filled
    // cells, then their end in `cells`. All zero between passes.
    std::vector<int> wave_end;
    std::vector<Cell> cells;  // filled cells, wave by wave
    // wave_lanes runs of pairs, and of the cells those pairs belong to.
    std::vector<WavePair> lane_pairs;
    std::vector<LaneCell> lane_cells;
    // Per pair index i: bit l set where lane l's pair i is the first of a
    // cell. All zero between runs of the lanes.
    std::vector<std::uint8_t> lane_first;
    int lanes_stopped = 0;  // lanes the last pass stopped and finished pair by pair
};

// The last wave of a grid of cols x rows real cells.
inline int last_wave(int cols, int rows)
{
    return rows + 2 * cols;
}

struct SpatialGrid;
struct World;

// Sizes the scratch for the grid once; world_init calls it.
void collision_waves_init(CollisionWaves& waves, const SpatialGrid& grid);

// The collision pass in waves, with the walk's results bit for bit, in
// vectors of World::vector_width lanes. With only_where_it_pays, returns
// false, having changed nothing, unless the cells are full enough and their
// waves wide enough for the lanes to gain on the walk; the caller then walks
// the grid instead. Returns false too where the pass cannot run: a particle
// with a mass of 0 or less, or not filed exactly once, or a processor
// without SSE2.
bool resolve_collisions_in_waves(World& world, bool only_where_it_pays);
