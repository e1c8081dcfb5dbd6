#include "sim/collision_waves.h"

#include <algorithm>
#include <climits>
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <limits>

#if defined(__SSE2__)
#include <immintrin.h>
#endif

#include "sim/avx2_target.h"
#include "sim/collision_rule.h"
#include "sim/grid_walk.h"
#include "sim/world.h"

#if defined(__SSE2__)

namespace {

constexpr int padding_slot = max_particles;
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

// A pair further apart than this many contact distances is left out.
constexpr float left_out_beyond = 1.5f;
// How far, in smallest radii, a cell's pushes may move its particles in
// all while every pair left out stays apart. A left-out pair starts at
// least 1.5 contact distances apart, and a contact distance is at least
// two smallest radii: moving its two ends by 0.9 smallest radii in all
// leaves them more than 1.05 contact distances apart, with room to spare
// for rounding.
constexpr float push_allowance = 0.9f;

constexpr int vector_lanes = 4;
static_assert(sizeof(WavePair) == sizeof(std::uint64_t), "emit_pairs writes a pair as 8 bytes");
static_assert(wave_lanes == 2 * vector_lanes, "the 4-wide lanes are two vectors, the 8-wide one");
static_assert(padding_block >= vector_lanes, "room for the pairs written past a lane's last");
static_assert(wave_lanes <= 8, "lane_first holds a bit per lane");

// A home cell's candidates as two runs of slots, in the walk's order: the
// home cell and the cell above it, then the left column's three cells.
struct HomeCell {
    int first, count;  // the home cell's own slots
    int own_end;       // end of the first run, which starts at `first`
    int left_first, left_end;
};

// Inlined where it is called: the call cost the loop over a wave's cells more
// than the work.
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

int pair_count(const HomeCell& h)
{
    return h.count * (h.own_end - h.first - 1 + h.left_end - h.left_first);
}

// The four centres (or bodies) of slots s0 ... s3 as two vectors, x (or
// radius) and y (or inverse mass), from one 8-byte load each.
template <class Slot>
inline void load_four(const Slot* table, int s0, int s1, int s2, int s3, __m128& first,
                      __m128& second)
{
    const auto load = [&](int s) {
        return _mm_castpd_ps(_mm_load_sd(reinterpret_cast<const double*>(table + s)));
    };
    const __m128 low = _mm_unpacklo_ps(load(s0), load(s1));   // f0 f1 g0 g1
    const __m128 high = _mm_unpacklo_ps(load(s2), load(s3));  // f2 f3 g2 g3
    first = _mm_movelh_ps(low, high);
    second = _mm_movehl_ps(high, low);
}

// A home cell's entry as the pair tests take it: its slot, and its centre
// and radius in every element.
struct Entry {
    int slot;
    __m128 x, y, radius;
};

inline Entry entry(const WaveCentre* centre, const WaveBody* body, int a)
{
    return Entry{a, _mm_set1_ps(centre[a].x), _mm_set1_ps(centre[a].y), _mm_set1_ps(body[a].radius)};
}

// The pairs an entry keeps of candidates j ... j + 3, of a run of slots
// that ends at `end`: bit k set where slot j + k is in the run, is not
// `self` (the entry's slot in its own column's run, otherwise -1), and lies
// within left_out_beyond contact distances of the entry.
//
// The candidates are read straight from the tables, which have room for the
// slots read past a table's last. A centre is read with one 8-byte load,
// which the lanes' 8-byte store of it can forward to while it is still in
// the store buffer (a 16-byte load over two such stores would wait for both
// to leave); the radii are never written here. (The callers keep the tables'
// addresses in registers: the pairs' stores could otherwise be taken to
// change them.)
inline int near_four(const WaveCentre* centre, const WaveBody* body, const Entry& e, int j,
                     int end, int self)
{
    __m128 bx, by;
    load_four(centre, j, j + 1, j + 2, j + 3, bx, by);
    const __m128 b01 = _mm_loadu_ps(&body[j].radius);
    const __m128 b23 = _mm_loadu_ps(&body[j + 2].radius);
    const __m128 rb = _mm_shuffle_ps(b01, b23, _MM_SHUFFLE(2, 0, 2, 0));
    const __m128 r = _mm_add_ps(e.radius, rb);
    const __m128 dx = _mm_sub_ps(e.x, bx);
    const __m128 dy = _mm_sub_ps(e.y, by);
    const __m128 d_sq = _mm_add_ps(_mm_mul_ps(dx, dx), _mm_mul_ps(dy, dy));
    const __m128 reach = _mm_set1_ps(left_out_beyond * left_out_beyond);
    int near = _mm_movemask_ps(_mm_cmple_ps(d_sq, _mm_mul_ps(reach, _mm_mul_ps(r, r))));
    const __m128i inside = _mm_cmplt_epi32(_mm_set_epi32(3, 2, 1, 0), _mm_set1_epi32(end - j));
    near &= _mm_movemask_ps(_mm_castsi128_ps(inside));
    if (self >= j && self < j + vector_lanes) near &= ~(1 << (self - j));
    return near;
}

// Writes the cell's pairs that are not left out, in the walk's order, to
// out (room for pair_count + 1: a pair left out is written, then
// overwritten), and returns how many.
int emit_pairs(const CollisionWaves& waves, const HomeCell& h, WavePair* out)
{
    const WaveCentre* const centre = waves.centres.data();
    const WaveBody* const body = waves.bodies.data();
    int n = 0;
    const auto run = [&](const Entry& e, int begin, int end, int self) {
        for (int j = begin; j < end; j += vector_lanes) {
            const int near = near_four(centre, body, e, j, end, self);
            // Pair (a, j + k) as the 8 bytes of a WavePair: a in the low half
            // (x86 is little-endian), the next candidate one up in the high.
            std::uint64_t pair = static_cast<std::uint32_t>(e.slot) |
                                 static_cast<std::uint64_t>(static_cast<std::uint32_t>(j)) << 32;
            for (int k = 0; k < vector_lanes; ++k) {
                std::memcpy(out + n, &pair, sizeof pair);
                pair += std::uint64_t{1} << 32;
                n += (near >> k) & 1;
            }
        }
    };
    for (int a = h.first; a < h.first + h.count; ++a) {
        const Entry e = entry(centre, body, a);
        run(e, h.first, h.own_end, a);
        run(e, h.left_first, h.left_end, -1);
    }
    return n;
}

// The place of pair (a, b) in the cell's full sequence of pairs.
int pair_order(const HomeCell& h, int a, int b)
{
    const int ia = a - h.first;
    const int own = h.own_end - h.first;
    const int j = b >= h.first && b < h.own_end ? b - h.first : own + (b - h.left_first);
    const int per_entry = own - 1 + h.left_end - h.left_first;
    return ia * per_entry + (j > ia ? j - 1 : j);
}

// The pairs of a home cell from `from` in its full sequence on, none left
// out, as the walk takes them.
void collide_cell(CollisionWaves& waves, const HomeCell& h, int from, float collide_k)
{
    WaveCentre* const centre = waves.centres.data();
    const WaveBody* const body = waves.bodies.data();
    int order = 0;
    for (int a = h.first; a < h.first + h.count; ++a) {
        WaveCentre pa = centre[a];
        const WaveBody ba = body[a];
        const auto collide = [&](int b) {
            if (order++ < from) return;
            WaveCentre& pb = centre[b];
            const WaveBody bb = body[b];
            float fx, fy;
            if (!pair_push(pa.x, pa.y, pb.x, pb.y, ba.radius + bb.radius, collide_k, fx, fy)) return;
            if (!std::signbit(ba.inv_mass)) {
                pa.x -= fx * ba.inv_mass;
                pa.y -= fy * ba.inv_mass;
            }
            if (!std::signbit(bb.inv_mass)) {
                pb.x += fx * bb.inv_mass;
                pb.y += fy * bb.inv_mass;
            }
        };
        for (int b = h.first; b < a; ++b) collide(b);
        for (int b = a + 1; b < h.own_end; ++b) collide(b);
        for (int b = h.left_first; b < h.left_end; ++b) collide(b);
        centre[a] = pa;
    }
}

struct Lanes {
    // Lane l's pairs: lane_pairs from l x lane_capacity on (run_eight
    // addresses every lane from lane 0's by that stride).
    WavePair* pairs[wave_lanes];
    int count[wave_lanes];
    LaneCell* cells[wave_lanes];
    int cell_count[wave_lanes];
};

inline void store_four(WaveCentre* centre, int s0, int s1, int s2, int s3, __m128 x, __m128 y)
{
    const __m128 low = _mm_unpacklo_ps(x, y);   // x0 y0 x1 y1
    const __m128 high = _mm_unpackhi_ps(x, y);  // x2 y2 x3 y3
    _mm_storel_pi(reinterpret_cast<__m64*>(centre + s0), low);
    _mm_storeh_pi(reinterpret_cast<__m64*>(centre + s1), low);
    _mm_storel_pi(reinterpret_cast<__m64*>(centre + s2), high);
    _mm_storeh_pi(reinterpret_cast<__m64*>(centre + s3), high);
}

inline __m128 select(__m128 mask, __m128 yes, __m128 no)
{
    return _mm_or_ps(_mm_and_ps(mask, yes), _mm_andnot_ps(mask, no));
}

struct LaneConstants {
    __m128 collide_k, close_push, ratio, one, sign, allowed;
};

// Pair i of four lanes, computed side by side in the walk's arithmetic.
struct FourPairs {
    int a[vector_lanes], b[vector_lanes];
    __m128 first;  // lanes whose pair is the first of a cell
    __m128 ax, ay, bx, by;      // centres before the pair
    __m128 nax, nay, nbx, nby;  // and after it
};

__attribute__((always_inline)) inline FourPairs collide_four(const CollisionWaves& waves,
                                                             WavePair* const* lane, int i,
                                                             int first_bits,
                                                             const LaneConstants& c,
                                                             __m128 live)
{
    const WaveCentre* const centre = waves.centres.data();
    const WaveBody* const body = waves.bodies.data();
    FourPairs f;
    for (int l = 0; l < vector_lanes; ++l) {
        const WavePair p = lane[l][i];
        f.a[l] = p.a;
        f.b[l] = p.b;
    }
    const __m128i lane_bit = _mm_set_epi32(8, 4, 2, 1);
    f.first = _mm_castsi128_ps(
        _mm_cmpeq_epi32(_mm_and_si128(_mm_set1_epi32(first_bits), lane_bit), lane_bit));
    __m128 ra, rb, inv_a, inv_b;
    load_four(centre, f.a[0], f.a[1], f.a[2], f.a[3], f.ax, f.ay);
    load_four(centre, f.b[0], f.b[1], f.b[2], f.b[3], f.bx, f.by);
    load_four(body, f.a[0], f.a[1], f.a[2], f.a[3], ra, inv_a);
    load_four(body, f.b[0], f.b[1], f.b[2], f.b[3], rb, inv_b);
    // Sign bit clear: moving.
    const __m128 moving_a =
        _mm_castsi128_ps(_mm_cmpgt_epi32(_mm_castps_si128(inv_a), _mm_set1_epi32(-1)));
    const __m128 moving_b =
        _mm_castsi128_ps(_mm_cmpgt_epi32(_mm_castps_si128(inv_b), _mm_set1_epi32(-1)));
    inv_a = _mm_andnot_ps(c.sign, inv_a);
    inv_b = _mm_andnot_ps(c.sign, inv_b);

    const __m128 r = _mm_add_ps(ra, rb);
    const __m128 dx = _mm_sub_ps(f.ax, f.bx);
    const __m128 dy = _mm_sub_ps(f.ay, f.by);
    const __m128 d_sq = _mm_add_ps(_mm_mul_ps(dx, dx), _mm_mul_ps(dy, dy));
    const __m128 r_sq = _mm_mul_ps(r, r);
    // As in the walk: a NaN distance is no overlap.
    const __m128 hit = _mm_and_ps(_mm_cmple_ps(d_sq, r_sq), live);
    const __m128 close = _mm_cmplt_ps(d_sq, _mm_mul_ps(c.ratio, r_sq));
    const __m128 far_push = _mm_mul_ps(c.collide_k, _mm_sub_ps(c.one, _mm_div_ps(r_sq, d_sq)));
    const __m128 s = select(close, c.close_push, far_push);
    const __m128 fx = _mm_mul_ps(dx, s);
    const __m128 fy = _mm_mul_ps(dy, s);
    const __m128 push_a = _mm_and_ps(hit, moving_a);
    const __m128 push_b = _mm_and_ps(hit, moving_b);
    f.nax = select(push_a, _mm_sub_ps(f.ax, _mm_mul_ps(fx, inv_a)), f.ax);
    f.nay = select(push_a, _mm_sub_ps(f.ay, _mm_mul_ps(fy, inv_a)), f.ay);
    f.nbx = select(push_b, _mm_add_ps(f.bx, _mm_mul_ps(fx, inv_b)), f.bx);
    f.nby = select(push_b, _mm_add_ps(f.by, _mm_mul_ps(fy, inv_b)), f.by);
    return f;
}

// Stores the four pairs' centres. `moved` adds up, per lane, how far the
// pushes of its current cell have moved particles; a lane whose total goes
// past the allowance stops: its later pairs change nothing, and stop[l]
// records the pair it stopped after.
__attribute__((always_inline)) inline void store_pairs(CollisionWaves& waves, const FourPairs& f,
                                                       int i, const LaneConstants& c,
                                                       __m128& moved, __m128& live, int* stop)
{
    WaveCentre* const centre = waves.centres.data();
    store_four(centre, f.a[0], f.a[1], f.a[2], f.a[3], f.nax, f.nay);
    store_four(centre, f.b[0], f.b[1], f.b[2], f.b[3], f.nbx, f.nby);
    const auto size = [&](__m128 v) { return _mm_andnot_ps(c.sign, v); };
    const __m128 start = _mm_andnot_ps(f.first, moved);
    moved = _mm_add_ps(start, _mm_add_ps(_mm_add_ps(size(_mm_sub_ps(f.nax, f.ax)),
                                                    size(_mm_sub_ps(f.nay, f.ay))),
                                         _mm_add_ps(size(_mm_sub_ps(f.nbx, f.bx)),
                                                    size(_mm_sub_ps(f.nby, f.by)))));
    // Written so that a NaN total stops the lane as well.
    const __m128 over = _mm_andnot_ps(_mm_cmple_ps(moved, c.allowed), live);
    const int stopped = _mm_movemask_ps(over);
    if (stopped != 0) {
        for (int l = 0; l < vector_lanes; ++l)
            if (stopped & (1 << l)) stop[l] = i;
        live = _mm_andnot_ps(over, live);
    }
}

// ---- Where the processor has AVX2: the pairs written four at a time, and
// the eight lanes in one 256-bit vector ----
//
// The loop over the lanes' pairs is bound by the number of its instructions:
// in one vector of eight it takes about a third of those of two vectors of
// four. Its operations are those of collide_four and store_pairs, element
// for element and none fused, so the results are the same bit for bit.

// For each mask of four candidates, the order in which a permute moves the
// kept ones' pairs (two ints each) to the front, and how many there are.
struct KeptFour {
    alignas(32) int order[16][2 * vector_lanes];
    int count[16];
};

constexpr KeptFour make_kept_four()
{
    KeptFour t{};
    for (int mask = 0; mask < 16; ++mask) {
        int n = 0;
        for (int k = 0; k < vector_lanes; ++k) {
            if (mask & (1 << k)) {
                t.order[mask][2 * n] = 2 * k;
                t.order[mask][2 * n + 1] = 2 * k + 1;
                ++n;
            }
        }
        t.count[mask] = n;
    }
    return t;
}

constexpr KeptFour kept_four = make_kept_four();

// As emit_pairs, with room for pair_count + 4: the pairs of four candidates
// are written as one 32-byte store, the kept ones first. (Writing each
// candidate's pair in turn took twice the instructions.)
AVX2_TARGET int emit_pairs_four_at_a_time(const CollisionWaves& waves, const HomeCell& h,
                                          WavePair* out)
{
    const WaveCentre* const centre = waves.centres.data();
    const WaveBody* const body = waves.bodies.data();
    const __m256i candidate = _mm256_setr_epi32(0, 0, 0, 1, 0, 2, 0, 3);
    int n = 0;
    const auto run = [&](const Entry& e, __m256i a, int begin, int end, int self) AVX2_TARGET {
        for (int j = begin; j < end; j += vector_lanes) {
            const int near = near_four(centre, body, e, j, end, self);
            // Pairs (a, j) ... (a, j + 3), a in the even elements.
            const __m256i pairs =
                _mm256_blend_epi32(a, _mm256_add_epi32(candidate, _mm256_set1_epi32(j)), 0xAA);
            const __m256i order =
                _mm256_load_si256(reinterpret_cast<const __m256i*>(kept_four.order[near]));
            _mm256_storeu_si256(reinterpret_cast<__m256i*>(out + n),
                                _mm256_permutevar8x32_epi32(pairs, order));
            n += kept_four.count[near];
        }
    };
    for (int a = h.first; a < h.first + h.count; ++a) {
        const Entry e = entry(centre, body, a);
        const __m256i slot = _mm256_set1_epi32(a);
        run(e, slot, h.first, h.own_end, a);
        run(e, slot, h.left_first, h.left_end, -1);
    }
    return n;
}

// The eight centres (or bodies) of slots s[0] ... s[7] as two vectors, x
// (or radius) and y (or inverse mass), from one 8-byte load each.
template <class Slot>
AVX2_TARGET __attribute__((always_inline)) inline void load_eight(const Slot* table,
                                                               const unsigned* s, __m256& first,
                                                               __m256& second)
{
    __m256 t[4];  // slots j and j + 4: f g . . | f g . .
    const auto load = [&](unsigned slot) {
        return _mm_castpd_ps(_mm_load_sd(reinterpret_cast<const double*>(table + slot)));
    };
    for (int j = 0; j < 4; ++j)
        t[j] = _mm256_insertf128_ps(_mm256_castps128_ps256(load(s[j])), load(s[j + 4]), 1);
    const __m256 t01 = _mm256_unpacklo_ps(t[0], t[1]);  // f0 f1 g0 g1 | f4 f5 g4 g5
    const __m256 t23 = _mm256_unpacklo_ps(t[2], t[3]);  // f2 f3 g2 g3 | f6 f7 g6 g7
    first = _mm256_shuffle_ps(t01, t23, _MM_SHUFFLE(1, 0, 1, 0));
    second = _mm256_shuffle_ps(t01, t23, _MM_SHUFFLE(3, 2, 3, 2));
}

AVX2_TARGET __attribute__((always_inline)) inline void store_eight(WaveCentre* centre,
                                                                const unsigned* s, __m256 x,
                                                                __m256 y)
{
    const __m256 low = _mm256_unpacklo_ps(x, y);   // x0 y0 x1 y1 | x4 y4 x5 y5
    const __m256 high = _mm256_unpackhi_ps(x, y);  // x2 y2 x3 y3 | x6 y6 x7 y7
    const __m128 half[4] = {_mm256_castps256_ps128(low), _mm256_castps256_ps128(high),
                            _mm256_extractf128_ps(low, 1), _mm256_extractf128_ps(high, 1)};
    for (int j = 0; j < 4; ++j) {
        _mm_storel_pi(reinterpret_cast<__m64*>(centre + s[2 * j]), half[j]);
        _mm_storeh_pi(reinterpret_cast<__m64*>(centre + s[2 * j + 1]), half[j]);
    }
}

// Pairs 0 ... length - 1 of the eight lanes, as the 4-lane loop of run_lanes
// takes them. The lanes lie lane_capacity pairs apart from lane 0 on, so
// that one register addresses every lane's pair i. The slots are unsigned
// so that they serve as indices with no widening.
AVX2_TARGET void run_eight(CollisionWaves& waves, int length, float collide_k, float allowed,
                           int* stop)
{
    const WavePair* const lane0 = waves.lane_pairs.data();
    const std::uint8_t* const lane_first = waves.lane_first.data();
    WaveCentre* const centre = waves.centres.data();
    const WaveBody* const body = waves.bodies.data();
    const __m256 k = _mm256_set1_ps(collide_k);
    const __m256 close_push = _mm256_set1_ps(collision_push(0.0f, 1.0f, collide_k));
    const __m256 ratio = _mm256_set1_ps(min_overlap_ratio);
    const __m256 one = _mm256_set1_ps(1.0f);
    const __m256 sign = _mm256_set1_ps(-0.0f);
    const __m256 most = _mm256_set1_ps(allowed);
    __m256 moved = _mm256_setzero_ps();
    __m256 live = _mm256_castsi256_ps(_mm256_set1_epi32(-1));
    const __m256i lane_bit = _mm256_setr_epi32(1, 2, 4, 8, 16, 32, 64, 128);
    for (int i = 0; i < length; ++i) {
        unsigned a[wave_lanes], b[wave_lanes];
        for (int l = 0; l < wave_lanes; ++l) {
            const WavePair p = lane0[static_cast<std::size_t>(l) * lane_capacity + i];
            a[l] = static_cast<unsigned>(p.a);
            b[l] = static_cast<unsigned>(p.b);
        }
        // All bits set in lanes whose pair is the first of a cell.
        const __m256 first = _mm256_castsi256_ps(_mm256_cmpeq_epi32(
            _mm256_and_si256(_mm256_set1_epi32(lane_first[i]), lane_bit), lane_bit));
        __m256 ax, ay, bx, by, ra, rb, inv_a, inv_b;
        load_eight(centre, a, ax, ay);
        load_eight(centre, b, bx, by);
        load_eight(body, a, ra, inv_a);
        load_eight(body, b, rb, inv_b);
        const __m256 r = _mm256_add_ps(ra, rb);
        const __m256 dx = _mm256_sub_ps(ax, bx);
        const __m256 dy = _mm256_sub_ps(ay, by);
        const __m256 d_sq = _mm256_add_ps(_mm256_mul_ps(dx, dx), _mm256_mul_ps(dy, dy));
        const __m256 r_sq = _mm256_mul_ps(r, r);
        // Ordered compares: a NaN distance is no overlap, as in the walk.
        const __m256 hit = _mm256_and_ps(_mm256_cmp_ps(d_sq, r_sq, _CMP_LE_OQ), live);
        const __m256 close = _mm256_cmp_ps(d_sq, _mm256_mul_ps(ratio, r_sq), _CMP_LT_OQ);
        const __m256 far_push = _mm256_mul_ps(k, _mm256_sub_ps(one, _mm256_div_ps(r_sq, d_sq)));
        const __m256 s = _mm256_blendv_ps(far_push, close_push, close);
        const __m256 fx = _mm256_mul_ps(dx, s);
        const __m256 fy = _mm256_mul_ps(dy, s);
        // Sign bit set where the pair pushes that end: a hit, and the end moving.
        const __m256 push_a = _mm256_andnot_ps(inv_a, hit);
        const __m256 push_b = _mm256_andnot_ps(inv_b, hit);
        inv_a = _mm256_andnot_ps(sign, inv_a);
        inv_b = _mm256_andnot_ps(sign, inv_b);
        const __m256 pax = _mm256_sub_ps(ax, _mm256_mul_ps(fx, inv_a));
        const __m256 pay = _mm256_sub_ps(ay, _mm256_mul_ps(fy, inv_a));
        const __m256 pbx = _mm256_add_ps(bx, _mm256_mul_ps(fx, inv_b));
        const __m256 pby = _mm256_add_ps(by, _mm256_mul_ps(fy, inv_b));
        const __m256 nax = _mm256_blendv_ps(ax, pax, push_a);
        const __m256 nay = _mm256_blendv_ps(ay, pay, push_a);
        const __m256 nbx = _mm256_blendv_ps(bx, pbx, push_b);
        const __m256 nby = _mm256_blendv_ps(by, pby, push_b);
        store_eight(centre, a, nax, nay);
        store_eight(centre, b, nbx, nby);
        // As in store_pairs: what the pushes of each lane's cell have moved
        // in all, and a NaN total stops the lane as well.
        const __m256 moved_a = _mm256_add_ps(_mm256_andnot_ps(sign, _mm256_sub_ps(nax, ax)),
                                             _mm256_andnot_ps(sign, _mm256_sub_ps(nay, ay)));
        const __m256 moved_b = _mm256_add_ps(_mm256_andnot_ps(sign, _mm256_sub_ps(nbx, bx)),
                                             _mm256_andnot_ps(sign, _mm256_sub_ps(nby, by)));
        moved = _mm256_add_ps(_mm256_andnot_ps(first, moved), _mm256_add_ps(moved_a, moved_b));
        const __m256 over = _mm256_andnot_ps(_mm256_cmp_ps(moved, most, _CMP_LE_OQ), live);
        const int stopped = _mm256_movemask_ps(over);
        if (stopped != 0) {
            for (int l = 0; l < wave_lanes; ++l)
                if (stopped & (1 << l)) stop[l] = i;
            live = _mm256_andnot_ps(over, live);
        }
    }
}

void run_lanes(CollisionWaves& waves, const SpatialGrid& grid, Lanes& lanes, float collide_k,
               float allowed)
{
    int length = 0;
    for (const int n : lanes.count) length = std::max(length, n);
    // Padding up to the longest lane: a block of fixed size, which the
    // compiler writes as a few vector stores, and beyond it, only where a
    // lane is that much shorter, the rest. (Filling each lane to the exact
    // length took a loop of varying length per lane, whose exit the
    // processor mispredicted: about 5 % of the pass.)
    const WavePair padding{padding_slot, padding_slot};
    for (int l = 0; l < wave_lanes; ++l) {
        WavePair* const tail = lanes.pairs[l] + lanes.count[l];
        std::fill(tail, tail + padding_block, padding);
        if (length - lanes.count[l] > padding_block)
            std::fill(tail + padding_block, lanes.pairs[l] + length, padding);
    }
    int stop[wave_lanes];
    std::fill(stop, stop + wave_lanes, -1);
    if (waves.lanes_per_vector == 2 * vector_lanes) {
        run_eight(waves, length, collide_k, allowed, stop);
    } else {
        const LaneConstants c{_mm_set1_ps(collide_k),
                              _mm_set1_ps(collision_push(0.0f, 1.0f, collide_k)),
                              _mm_set1_ps(min_overlap_ratio),
                              _mm_set1_ps(1.0f),
                              _mm_set1_ps(-0.0f),
                              _mm_set1_ps(allowed)};
        __m128 moved0 = _mm_setzero_ps(), moved1 = _mm_setzero_ps();
        __m128 live0 = _mm_castsi128_ps(_mm_set1_epi32(-1)), live1 = live0;
        WavePair* const* const group0 = lanes.pairs;
        WavePair* const* const group1 = lanes.pairs + vector_lanes;
        // Both vectors' pairs are loaded before either is stored, so that no
        // load of the one waits behind the other's stores.
        for (int i = 0; i < length; ++i) {
            const int first_bits = waves.lane_first[i];
            const FourPairs f0 = collide_four(waves, group0, i, first_bits & 15, c, live0);
            const FourPairs f1 = collide_four(waves, group1, i, first_bits >> 4, c, live1);
            store_pairs(waves, f0, i, c, moved0, live0, stop);
            store_pairs(waves, f1, i, c, moved1, live1, stop + vector_lanes);
        }
    }

    // A stopped lane: the rest of the cell it stopped in, then its later
    // cells, pair by pair. The lanes' cells are apart, so this may come last.
    for (int l = 0; l < wave_lanes; ++l) {
        if (stop[l] >= 0) {
            ++waves.lanes_stopped;
            int k = 0;
            while (k + 1 < lanes.cell_count[l] && lanes.cells[l][k + 1].first_pair <= stop[l]) ++k;
            const HomeCell h = home_cell(waves, grid, lanes.cells[l][k].cell);
            const WavePair& p = lanes.pairs[l][stop[l]];
            collide_cell(waves, h, pair_order(h, p.a, p.b) + 1, collide_k);
            for (++k; k < lanes.cell_count[l]; ++k)
                collide_cell(waves, home_cell(waves, grid, lanes.cells[l][k].cell), 0, collide_k);
        }
        lanes.count[l] = 0;
        lanes.cell_count[l] = 0;
    }
    std::fill(waves.lane_first.begin(), waves.lane_first.begin() + length, 0);
}

// Calls visit(c, cell) for every filled cell, in the walk's order; the
// column is worked out anew only where the walk enters a new one.
template <class Visit>
void for_each_filled_home(const SpatialGrid& grid, Visit visit)
{
    const std::size_t rows = static_cast<std::size_t>(grid.grid_rows);
    std::size_t col = 0;
    std::size_t base = 0;  // column col holds cells base + 1 ... base + rows
    for_each_filled_cell(grid, first_walked_cell(grid), last_walked_cell(grid), [&](std::size_t c) {
        if (c > base + rows) {
            col = (c - 1) / rows;
            base = col * rows;
        }
        visit(c, Cell{static_cast<int>(col), static_cast<int>(c - base)});
    });
}

int wave_of(Cell cell)
{
    return cell.row + 2 * cell.col;
}

}  // namespace

int widest_lanes_per_vector()
{
    __builtin_cpu_init();
    return __builtin_cpu_supports("avx2") ? 2 * vector_lanes : vector_lanes;
}

void collision_waves_init(CollisionWaves& waves, const SpatialGrid& grid)
{
    // The padding slot, after the particles' slots: fixed, and paired only
    // with itself. Then room for the slots emit_pairs reads past it.
    waves.centres.assign(max_particles + 1 + vector_lanes, WaveCentre{0.0f, 0.0f});
    waves.bodies.assign(max_particles + 1 + vector_lanes, WaveBody{0.0f, -1.0f});
    waves.lanes_per_vector = widest_lanes_per_vector();
    waves.slot_of.assign(max_particles, -1);
    waves.cell_begin.assign(grid.cells.size(), 0);
    waves.cell_count.assign(grid.cells.size(), 0);
    waves.wave_end.assign(static_cast<std::size_t>(last_wave(grid.grid_cols, grid.grid_rows)) + 1, 0);
    waves.cells.assign(static_cast<std::size_t>(grid.grid_cols) * grid.grid_rows, Cell{0, 0});
    waves.lane_pairs.assign(static_cast<std::size_t>(wave_lanes) * lane_capacity, WavePair{0, 0});
    // A wave holds at most one cell per column.
    waves.lane_cells.assign(static_cast<std::size_t>(wave_lanes) * grid.grid_cols,
                            LaneCell{Cell{0, 0}, 0});
    waves.lane_first.assign(lane_capacity, 0);
}

bool resolve_collisions_in_waves(World& world, bool only_where_it_pays)
{
    CollisionWaves& waves = world.waves;
    const SpatialGrid& grid = world.grid;

    // Where cells hold few particles, the walk's branches predict well;
    // where waves hold few cells, the lanes run mostly empty. The walk
    // does better on both, and on a scene too small to matter. Measured on
    // piles (falling and settled) and hanging chains of 1,000 to 10,000
    // particles: the waves gain from about 1.3 particles a filled cell.
    // The grid keeps its count of filled cells, so a scene the walk takes
    // pays next to nothing for the choice.
    const int filled = grid.filled_cells;
    if (filled == 0) return false;
    if (only_where_it_pays && (filled < 1024 || 10 * world.particle_count < 13 * filled))
        return false;

    // Counting sort of the filled cells by wave.
    int lo = INT_MAX;
    int hi = -1;
    for_each_filled_home(grid, [&](std::size_t, Cell cell) {
        const int w = wave_of(cell);
        ++waves.wave_end[w];
        lo = std::min(lo, w);
        hi = std::max(hi, w);
    });
    if (only_where_it_pays && filled < 4 * (hi - lo + 1)) {
        for_each_filled_home(grid, [&](std::size_t, Cell cell) { waves.wave_end[wave_of(cell)] = 0; });
        return false;
    }
    int sum = 0;
    for (int w = lo; w <= hi; ++w) {
        const int n = waves.wave_end[w];
        waves.wave_end[w] = sum;
        sum += n;
    }
    // The slots, in the walk's order, with the cells' places among them,
    // and each slot's particle copied in as its slot is given. (One pass
    // over the grid does both: a second, over the particles in their
    // order, cost more than reading them in the grid's order.)
    int slot = 0;
    float smallest_radius = std::numeric_limits<float>::infinity();
    bool positive_masses = true;
    bool filed_once = true;
    const unsigned particles = static_cast<unsigned>(world.particle_count);
    for_each_filled_home(grid, [&](std::size_t c, Cell home) {
        waves.cells[waves.wave_end[wave_of(home)]++] = home;
        const GridCell& cell = grid.cells[c];
        waves.cell_begin[c] = slot;
        waves.cell_count[c] = cell.count;
        for (int k = cell.count - 1; k >= 0; --k, ++slot) {
            const int i = cell.entries[k];
            if (static_cast<unsigned>(i) >= particles || waves.slot_of[i] >= 0) {
                filed_once = false;
                continue;
            }
            const Particle& p = world.particles[i];
            waves.slot_of[i] = slot;
            waves.centres[slot] = WaveCentre{p.x, p.y};
            const float inv_mass = 1.0f / p.mass;
            waves.bodies[slot] = WaveBody{p.radius, p.moving ? inv_mass : -inv_mass};
            positive_masses = positive_masses && p.mass > 0.0f;
            // A NaN or a radius of 0 or less gives 0: then any push stops its lane.
            smallest_radius = std::min(smallest_radius, p.radius > 0.0f ? p.radius : 0.0f);
        }
    });
    const float allowed = push_allowance * smallest_radius;
    // The sign of the inverse mass tells fixed from moving only when every
    // mass is above 0, as every particle's is unless planted otherwise; and
    // every particle has a slot of its own only when each is filed once, as
    // it is unless planted otherwise: no entry outside the table or given a
    // slot before, and as many slots as particles.
    if (!positive_masses || !filed_once || slot != world.particle_count) {
        std::fill(waves.wave_end.begin() + lo, waves.wave_end.begin() + hi + 1, 0);
        for_each_filled_home(grid, [&](std::size_t c, Cell) {
            waves.cell_count[c] = 0;
            const GridCell& cell = grid.cells[c];
            for (int k = 0; k < cell.count; ++k)
                if (static_cast<unsigned>(cell.entries[k]) < particles)
                    waves.slot_of[cell.entries[k]] = -1;
        });
        return false;
    }

    const float collide_k = world.settings.collide_k;
    waves.lanes_stopped = 0;
    Lanes lanes{};
    for (int l = 0; l < wave_lanes; ++l) {
        lanes.pairs[l] = waves.lane_pairs.data() + static_cast<std::size_t>(l) * lane_capacity;
        lanes.cells[l] = waves.lane_cells.data() + static_cast<std::size_t>(l) * grid.grid_cols;
    }
    // Called, not inlined: inlined, the pair tests crowd the loop over the
    // cells out of registers.
    int (*const emit)(const CollisionWaves&, const HomeCell&, WavePair*) =
        waves.lanes_per_vector == 2 * vector_lanes ? emit_pairs_four_at_a_time : emit_pairs;
    int begin = 0;
    for (int w = lo; w <= hi; ++w) {
        const int end = waves.wave_end[w];
        waves.wave_end[w] = 0;
        if (end - begin == 1) {
            collide_cell(waves, home_cell(waves, grid, waves.cells[begin]), 0, collide_k);
        } else {
            for (int k = begin; k < end; ++k) {
                const HomeCell h = home_cell(waves, grid, waves.cells[k]);
                const int pairs = pair_count(h);
                if (pairs == 0) continue;
                if (pairs > most_lane_pairs) {
                    collide_cell(waves, h, 0, collide_k);
                    continue;
                }
                // The shortest lane, the first of equals: the least of count x 8
                // + lane, taken with conditional moves. (A loop over the lanes
                // compiled to a branch per lane, often mispredicted.)
                static_assert(wave_lanes == 8, "the least of eight keys");
                int key[wave_lanes];
                for (int m = 0; m < wave_lanes; ++m) key[m] = lanes.count[m] * wave_lanes + m;
                const int k01 = std::min(key[0], key[1]);
                const int k23 = std::min(key[2], key[3]);
                const int k45 = std::min(key[4], key[5]);
                const int k67 = std::min(key[6], key[7]);
                int l = std::min(std::min(k01, k23), std::min(k45, k67)) & (wave_lanes - 1);
                if (lanes.count[l] > 0 && lanes.count[l] + pairs > lane_flush) {
                    run_lanes(waves, grid, lanes, collide_k, allowed);
                    l = 0;
                }
                lanes.cells[l][lanes.cell_count[l]++] = LaneCell{waves.cells[k], lanes.count[l]};
                const int kept = emit(waves, h, lanes.pairs[l] + lanes.count[l]);
                if (kept > 0) waves.lane_first[lanes.count[l]] |= static_cast<std::uint8_t>(1u << l);
                lanes.count[l] += kept;
            }
            run_lanes(waves, grid, lanes, collide_k, allowed);
        }
        begin = end;
    }

    for (int i = 0; i < world.particle_count; ++i) {
        Particle& p = world.particles[i];
        const WaveCentre& centre = waves.centres[waves.slot_of[i]];
        waves.slot_of[i] = -1;
        p.x = centre.x;
        p.y = centre.y;
    }
    for_each_filled_home(grid, [&](std::size_t c, Cell) { waves.cell_count[c] = 0; });
    return true;
}

#else

int widest_lanes_per_vector()
{
    return 4;
}

void collision_waves_init(CollisionWaves&, const SpatialGrid&) {}

bool resolve_collisions_in_waves(World&, bool)
{
    return false;
}

#endif
