// The lanes: a wave's cells sorted into eight lanes, which run side by side,
// pair i of each at once, in one vector of eight or two of four; a lane
// whose pushes move too far stops and finishes its cells pair by pair.
#include "sim/wave_steps.h"

#if defined(__SSE2__)

#include <algorithm>

#include "sim/collision_rule.h"
#include "sim/float_vector.h"

namespace {

// Pair i of every lane, computed side by side in the walk's arithmetic.
template <class F>
struct LanePairs {
    unsigned a[F::width], b[F::width];  // slots, which serve as indices with no widening
    typename F::Mask first;             // lanes whose pair is the first of a cell
    F ax, ay, bx, by;                   // centres before the pair
    F nax, nay, nbx, nby;               // and after it
};

// Pair i of the lanes, which lie lane_capacity pairs apart from lane0 on,
// so that one register addresses every lane's pair.
template <class F>
inline LanePairs<F> collide_lane_pairs(const WaveCentre* centre, const WaveBody* body,
                                       const WavePair* lane0, int i, int first_bits, F collide_k,
                                       typename F::Mask live)
{
    LanePairs<F> f;
    for (int l = 0; l < F::width; ++l) {
        const WavePair p = lane0[static_cast<std::size_t>(l) * lane_capacity + i];
        f.a[l] = static_cast<unsigned>(p.a);
        f.b[l] = static_cast<unsigned>(p.b);
    }
    f.first = F::of_bits(first_bits);
    F ra, rb, inv_a, inv_b;
    load_pairs(centre, f.a, f.ax, f.ay);
    load_pairs(centre, f.b, f.bx, f.by);
    load_pairs(body, f.a, ra, inv_a);
    load_pairs(body, f.b, rb, inv_b);
    F fx, fy;
    const auto hit = both(pair_push(f.ax, f.ay, f.bx, f.by, ra + rb, collide_k, fx, fy), live);
    // Where the pair pushes that end: a hit, and the end moving (the sign
    // bit of its inverse mass clear).
    const auto push_a = and_sign_clear(hit, inv_a);
    const auto push_b = and_sign_clear(hit, inv_b);
    inv_a = magnitude(inv_a);
    inv_b = magnitude(inv_b);
    f.nax = select(push_a, f.ax - fx * inv_a, f.ax);
    f.nay = select(push_a, f.ay - fy * inv_a, f.ay);
    f.nbx = select(push_b, f.bx + fx * inv_b, f.bx);
    f.nby = select(push_b, f.by + fy * inv_b, f.by);
    return f;
}

// Stores the pairs' centres. `moved` adds up, per lane, how far the pushes
// of its current cell have moved particles; a lane whose total goes past
// the allowance stops: its later pairs change nothing, and stop[l] records
// the pair it stopped after.
template <class F>
inline void store_lane_pairs(WaveCentre* centre, const LanePairs<F>& f, int i, F allowed, F& moved,
                             typename F::Mask& live, int* stop)
{
    store_pairs(centre, f.a, f.nax, f.nay);
    store_pairs(centre, f.b, f.nbx, f.nby);
    moved = zero_where(f.first, moved) + ((magnitude(f.nax - f.ax) + magnitude(f.nay - f.ay)) +
                                          (magnitude(f.nbx - f.bx) + magnitude(f.nby - f.by)));
    // Written so that a NaN total stops the lane as well.
    const auto over = and_not(moved <= allowed, live);
    const int stopped = bits_of(over);
    if (stopped != 0) {
        for (int l = 0; l < F::width; ++l)
            if (stopped & (1 << l)) stop[l] = i;
        live = and_not(over, live);
    }
}

// Pairs 0 ... length - 1 of every lane, the eight side by side. The tables'
// addresses are taken once, into registers: the pairs' stores could
// otherwise be taken to change them.
template <class F>
inline void run_pairs(CollisionWaves& waves, int length, float collide_k, float allowed, int* stop)
{
    static_assert(F::width == wave_lanes, "a lane in each element");
    WaveCentre* const centre = waves.centres.data();
    const WaveBody* const body = waves.bodies.data();
    const WavePair* const lane0 = waves.lane_pairs.data();
    const std::uint8_t* const lane_first = waves.lane_first.data();
    const F k(collide_k);
    const F most(allowed);
    F moved(0.0f);
    typename F::Mask live = F::all();
    for (int i = 0; i < length; ++i) {
        const LanePairs<F> f = collide_lane_pairs(centre, body, lane0, i, lane_first[i], k, live);
        store_lane_pairs(centre, f, i, most, moved, live, stop);
    }
}

// The lanes in two vectors of four, or in one of eight, where the loop's
// instructions bind it.
FLAT_KERNEL void run_pairs_four_wide(CollisionWaves& waves, int length, float collide_k,
                                     float allowed, int* stop)
{
    run_pairs<F4x2>(waves, length, collide_k, allowed, stop);
}

AVX2_TARGET FLAT_KERNEL void run_pairs_eight_wide(CollisionWaves& waves, int length,
                                                  float collide_k, float allowed, int* stop)
{
    run_pairs<F8>(waves, length, collide_k, allowed, stop);
}

// Fills every lane with padding pairs up to the longest lane's length, and
// returns it: a block of fixed size, which the compiler writes as a few
// vector stores, and beyond it, only where a lane is that much shorter, the
// rest (a fill of each lane's exact length would be a loop of varying length
// per lane, whose exit the processor mispredicts).
int pad_lanes(Lanes& lanes)
{
    int length = 0;
    for (const int n : lanes.count) length = std::max(length, n);
    const WavePair padding{padding_slot, padding_slot};
    for (int l = 0; l < wave_lanes; ++l) {
        WavePair* const tail = lanes.pairs[l] + lanes.count[l];
        std::fill(tail, tail + padding_block, padding);
        if (length - lanes.count[l] > padding_block)
            std::fill(tail + padding_block, lanes.pairs[l] + length, padding);
    }
    return length;
}

// A stopped lane: the rest of the cell it stopped in after pair `stop`, then
// its later cells, pair by pair. The lanes' cells are apart, so this may
// come after every lane has run.
void finish_stopped_lane(CollisionWaves& waves, const SpatialGrid& grid, const Lanes& lanes, int l,
                         int stop, float collide_k)
{
    ++waves.lanes_stopped;
    int k = 0;
    while (k + 1 < lanes.cell_count[l] && lanes.cells[l][k + 1].first_pair <= stop) ++k;
    const HomeCell h = home_cell(waves, grid, lanes.cells[l][k].cell);
    const WavePair& p = lanes.pairs[l][stop];
    collide_cell(waves, h, pair_order(h, p.a, p.b) + 1, collide_k);
    for (++k; k < lanes.cell_count[l]; ++k)
        collide_cell(waves, home_cell(waves, grid, lanes.cells[l][k].cell), 0, collide_k);
}

// Runs every lane's pairs, in vectors of vector_width lanes, then finishes
// each stopped lane pair by pair; leaves the lanes empty.
void run_lanes(CollisionWaves& waves, const SpatialGrid& grid, Lanes& lanes, float collide_k,
               float allowed, int vector_width)
{
    const int length = pad_lanes(lanes);
    int stop[wave_lanes];
    std::fill(stop, stop + wave_lanes, -1);
    if (vector_width == F8::width)
        run_pairs_eight_wide(waves, length, collide_k, allowed, stop);
    else
        run_pairs_four_wide(waves, length, collide_k, allowed, stop);
    for (int l = 0; l < wave_lanes; ++l) {
        if (stop[l] >= 0) finish_stopped_lane(waves, grid, lanes, l, stop[l], collide_k);
        lanes.count[l] = 0;
        lanes.cell_count[l] = 0;
    }
    std::fill(waves.lane_first.begin(), waves.lane_first.begin() + length, 0);
}

// The lane a cell of `pairs` pairs goes to: the shortest, the first of
// equals, after running the lanes if that one would grow past lane_flush.
int lane_for(CollisionWaves& waves, const SpatialGrid& grid, Lanes& lanes, int pairs,
             float collide_k, float allowed, int vector_width)
{
    // The least of count x 8 + lane, taken with conditional moves (a loop
    // over the lanes compiles to a branch per lane, often mispredicted).
    static_assert(wave_lanes == 8, "the least of eight keys");
    int key[wave_lanes];
    for (int m = 0; m < wave_lanes; ++m) key[m] = lanes.count[m] * wave_lanes + m;
    const int k01 = std::min(key[0], key[1]);
    const int k23 = std::min(key[2], key[3]);
    const int k45 = std::min(key[4], key[5]);
    const int k67 = std::min(key[6], key[7]);
    const int l = std::min(std::min(k01, k23), std::min(k45, k67)) & (wave_lanes - 1);
    if (lanes.count[l] == 0 || lanes.count[l] + pairs <= lane_flush) return l;
    run_lanes(waves, grid, lanes, collide_k, allowed, vector_width);
    return 0;
}

}  // namespace

Lanes empty_lanes(CollisionWaves& waves, const SpatialGrid& grid)
{
    Lanes lanes{};
    for (int l = 0; l < wave_lanes; ++l) {
        lanes.pairs[l] = waves.lane_pairs.data() + static_cast<std::size_t>(l) * lane_capacity;
        lanes.cells[l] = waves.lane_cells.data() + static_cast<std::size_t>(l) * grid.grid_cols;
    }
    return lanes;
}

void collide_wave(CollisionWaves& waves, const World& world, Lanes& lanes, int begin, int end,
                  float allowed)
{
    const SpatialGrid& grid = world.grid;
    const float collide_k = world.settings.collide_k;
    const int width = world.vector_width;
    if (end - begin == 1) {
        collide_cell(waves, home_cell(waves, grid, waves.cells[begin]), 0, collide_k);
        return;
    }
    // Called, not inlined: inlined, the pair tests crowd the loop over the
    // cells out of registers.
    int (*const keep)(const CollisionWaves&, const HomeCell&, WavePair*) =
        width == F8::width ? keep_near_pairs_four_at_a_time : keep_near_pairs;
    for (int k = begin; k < end; ++k) {
        const HomeCell h = home_cell(waves, grid, waves.cells[k]);
        const int pairs = pair_count(h);
        if (pairs == 0) continue;
        if (pairs > most_lane_pairs) {
            collide_cell(waves, h, 0, collide_k);
            continue;
        }
        const int l = lane_for(waves, grid, lanes, pairs, collide_k, allowed, width);
        lanes.cells[l][lanes.cell_count[l]++] = LaneCell{waves.cells[k], lanes.count[l]};
        const int kept = keep(waves, h, lanes.pairs[l] + lanes.count[l]);
        if (kept > 0) waves.lane_first[lanes.count[l]] |= static_cast<std::uint8_t>(1u << l);
        lanes.count[l] += kept;
    }
    run_lanes(waves, grid, lanes, collide_k, allowed, width);
}

#endif
