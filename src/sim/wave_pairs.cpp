// The pair tests of a home cell: which of its candidate pairs go into its
// lane, and the cell taken pair by pair where a lane cannot take it.
#include "sim/wave_steps.h"

#if defined(__SSE2__)

#include <cmath>
#include <cstring>

#include <immintrin.h>

#include "sim/avx2_target.h"
#include "sim/collision_rule.h"

namespace {

// A pair further apart than this many contact distances is left out.
constexpr float left_out_beyond = 1.5f;

static_assert(sizeof(WavePair) == sizeof(std::uint64_t), "keep_near_pairs writes a pair as 8 bytes");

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
    const int slots[candidates_per_test] = {j, j + 1, j + 2, j + 3};
    F4 bx, by;
    load_pairs(centre, slots, bx, by);
    const __m128 b01 = _mm_loadu_ps(&body[j].radius);
    const __m128 b23 = _mm_loadu_ps(&body[j + 2].radius);
    const __m128 rb = _mm_shuffle_ps(b01, b23, _MM_SHUFFLE(2, 0, 2, 0));
    const __m128 r = _mm_add_ps(e.radius, rb);
    const __m128 dx = _mm_sub_ps(e.x, bx.v);
    const __m128 dy = _mm_sub_ps(e.y, by.v);
    const __m128 d_sq = _mm_add_ps(_mm_mul_ps(dx, dx), _mm_mul_ps(dy, dy));
    const __m128 reach = _mm_set1_ps(left_out_beyond * left_out_beyond);
    int near = _mm_movemask_ps(_mm_cmple_ps(d_sq, _mm_mul_ps(reach, _mm_mul_ps(r, r))));
    const __m128i inside = _mm_cmplt_epi32(_mm_set_epi32(3, 2, 1, 0), _mm_set1_epi32(end - j));
    near &= _mm_movemask_ps(_mm_castsi128_ps(inside));
    if (self >= j && self < j + candidates_per_test) near &= ~(1 << (self - j));
    return near;
}

// For each mask of four candidates, the order in which a permute moves the
// kept ones' pairs (two ints each) to the front, and how many there are.
struct KeptFour {
    alignas(32) int order[16][2 * candidates_per_test];
    int count[16];
};

constexpr KeptFour make_kept_four()
{
    KeptFour t{};
    for (int mask = 0; mask < 16; ++mask) {
        int n = 0;
        for (int k = 0; k < candidates_per_test; ++k) {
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

}  // namespace

int keep_near_pairs(const CollisionWaves& waves, const HomeCell& h, WavePair* out)
{
    const WaveCentre* const centre = waves.centres.data();
    const WaveBody* const body = waves.bodies.data();
    int n = 0;
    const auto run = [&](const Entry& e, int begin, int end, int self) {
        for (int j = begin; j < end; j += candidates_per_test) {
            const int near = near_four(centre, body, e, j, end, self);
            // Pair (a, j + k) as the 8 bytes of a WavePair: a in the low half
            // (x86 is little-endian), the next candidate one up in the high.
            std::uint64_t pair = static_cast<std::uint32_t>(e.slot) |
                                 static_cast<std::uint64_t>(static_cast<std::uint32_t>(j)) << 32;
            for (int k = 0; k < candidates_per_test; ++k) {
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

// The pairs of four candidates are written as one 32-byte store, the kept
// ones first, in half the instructions of writing each in turn.
AVX2_TARGET int keep_near_pairs_four_at_a_time(const CollisionWaves& waves, const HomeCell& h,
                                               WavePair* out)
{
    const WaveCentre* const centre = waves.centres.data();
    const WaveBody* const body = waves.bodies.data();
    const __m256i candidate = _mm256_setr_epi32(0, 0, 0, 1, 0, 2, 0, 3);
    int n = 0;
    const auto run = [&](const Entry& e, __m256i a, int begin, int end, int self) AVX2_TARGET {
        for (int j = begin; j < end; j += candidates_per_test) {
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

int pair_order(const HomeCell& h, int a, int b)
{
    const int ia = a - h.first;
    const int own = h.own_end - h.first;
    const int j = b >= h.first && b < h.own_end ? b - h.first : own + (b - h.left_first);
    const int per_entry = own - 1 + h.left_end - h.left_first;
    return ia * per_entry + (j > ia ? j - 1 : j);
}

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

#endif
