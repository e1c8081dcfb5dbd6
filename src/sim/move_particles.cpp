#include "sim/move_particles.h"

#include <cmath>
#include <cstddef>

#include "sim/float_vector.h"
#include "sim/world.h"

namespace {

// A particle's centre and last centre, or those of a vector of particles.
template <class F>
struct Motion {
    F x, y, prev_x, prev_y;
};

// One step of motion for moving particles (damping, gravity), then the
// walls, written once for one particle (F = float) and for eight (F8): the
// same operations, none fused, with selects for the branches. Walls set the
// position only: the next velocity is measured from there. A NaN goes to
// the lower wall.
template <class F, class Mask>
inline Motion<F> moved(const Motion<F>& m, Mask moving, F radius, const Settings& s, float field_w,
                       float field_h)
{
    const F nx = m.x + (m.x - m.prev_x) * F(s.damping);
    const F ny = m.y + (m.y - m.prev_y) * F(s.damping) - F(s.gravity);
    // Stiff settings can overflow a correction within a step. The particle
    // then goes back to where it was one step ago and stops there, once the
    // walls hold it, so no infinity or NaN outlives the step or spreads to
    // its neighbours. Finite: the size below infinity, which an ordered
    // compare denies a NaN.
    const F inf(INFINITY);
    const Mask finite = both(magnitude(nx) < inf, magnitude(ny) < inf);
    const Mask went = both(moving, finite);
    const Mask stopped = and_not(finite, moving);
    Motion<F> r;
    r.x = select(went, nx, select(stopped, m.prev_x, m.x));
    r.y = select(went, ny, select(stopped, m.prev_y, m.y));
    const F lo = radius + F(1.0f);
    const F top_x = F(field_w) - radius;
    const F top_y = F(field_h) - radius;
    r.x = select(r.x >= lo, select(r.x > top_x, top_x, r.x), lo);
    r.y = select(r.y >= lo, select(r.y > top_y, top_y, r.y), lo);
    r.prev_x = select(stopped, r.x, select(went, m.x, m.prev_x));
    r.prev_y = select(stopped, r.y, select(went, m.y, m.prev_y));
    return r;
}

}  // namespace

void move_particle(Particle& p, const Settings& s, float field_w, float field_h)
{
    const Motion<float> m =
        moved(Motion<float>{p.x, p.y, p.prev_x, p.prev_y}, p.moving != 0, p.radius, s, field_w, field_h);
    p.x = m.x;
    p.y = m.y;
    p.prev_x = m.prev_x;
    p.prev_y = m.prev_y;
}

namespace {

// Moves particle i, and lists it when its cell changed.
inline int move_one(World& world, int i, float field_w, float field_h, int* movers, Cell* cells,
                    int n)
{
    Particle& p = world.particles[i];
    move_particle(p, world.settings, field_w, field_h);
    const Cell c = cell_of(world, p.x, p.y);
    movers[n] = i;
    cells[n] = c;
    return n + (c.col != p.cell_col || c.row != p.cell_row);
}

#if defined(__SSE2__)

// Eight particles are read as the first 32 bytes of each and turned into one
// vector per field, and their centres and last centres written back as the
// 16 bytes from x on.
static_assert(offsetof(Particle, radius) == 0 && offsetof(Particle, moving) == 8 &&
                  offsetof(Particle, x) == 12 && offsetof(Particle, y) == 16 &&
                  offsetof(Particle, prev_x) == 20 && offsetof(Particle, prev_y) == 24 &&
                  offsetof(Particle, cell_col) == 28 && offsetof(Particle, cell_row) == 32,
              "move_eight reads and writes particles by this layout");

// The low 32 bits of each 64-bit mask, as four 32-bit masks.
AVX2_TARGET inline __m128i narrow_mask(__m256d mask)
{
    const __m256i low_halves =
        _mm256_permutevar8x32_epi32(_mm256_castpd_si256(mask), _mm256_setr_epi32(0, 2, 4, 6, 1, 3, 5, 7));
    return _mm256_castsi256_si128(low_halves);
}

// cell_of's index along one axis for four coordinates: the product with the
// reciprocal in double precision, then trunc + 1 held to 1 ... hi, NaN to 1.
AVX2_TARGET inline __m128i axis_index_four(__m128 v, __m256d inv, int hi)
{
    const __m256d d = _mm256_mul_pd(_mm256_cvtps_pd(v), inv);
    const __m128i at_least_0 = narrow_mask(_mm256_cmp_pd(d, _mm256_setzero_pd(), _CMP_GE_OQ));
    const __m128i at_top = narrow_mask(_mm256_cmp_pd(d, _mm256_set1_pd(hi), _CMP_GE_OQ));
    // The conversion only counts where d is in range; elsewhere the selects replace it.
    __m128i index = _mm_add_epi32(_mm256_cvttpd_epi32(d), _mm_set1_epi32(1));
    index = _mm_blendv_epi8(index, _mm_set1_epi32(hi), at_top);
    return _mm_blendv_epi8(_mm_set1_epi32(1), index, at_least_0);
}

AVX2_TARGET inline __m256i axis_index_eight(__m256 v, __m256d inv, int hi)
{
    return _mm256_set_m128i(axis_index_four(_mm256_extractf128_ps(v, 1), inv, hi),
                            axis_index_four(_mm256_castps256_ps128(v), inv, hi));
}

// Particles first ... first + 7, as move_one takes them one by one.
AVX2_TARGET FLAT_KERNEL int move_eight(World& world, int first, float field_w, float field_h,
                                       int* movers, Cell* cells, int n)
{
    const Settings& s = world.settings;
    Particle* const p = &world.particles[first];
    __m256 row[8];
    for (int k = 0; k < 8; ++k) row[k] = _mm256_loadu_ps(&p[k].radius);
    // 8 x 8 transpose: particles into fields.
    const __m256 t0 = _mm256_unpacklo_ps(row[0], row[1]), t1 = _mm256_unpackhi_ps(row[0], row[1]);
    const __m256 t2 = _mm256_unpacklo_ps(row[2], row[3]), t3 = _mm256_unpackhi_ps(row[2], row[3]);
    const __m256 t4 = _mm256_unpacklo_ps(row[4], row[5]), t5 = _mm256_unpackhi_ps(row[4], row[5]);
    const __m256 t6 = _mm256_unpacklo_ps(row[6], row[7]), t7 = _mm256_unpackhi_ps(row[6], row[7]);
    const __m256 u0 = _mm256_shuffle_ps(t0, t2, 0x44), u1 = _mm256_shuffle_ps(t0, t2, 0xEE);
    const __m256 u2 = _mm256_shuffle_ps(t1, t3, 0x44), u3 = _mm256_shuffle_ps(t1, t3, 0xEE);
    const __m256 u4 = _mm256_shuffle_ps(t4, t6, 0x44), u5 = _mm256_shuffle_ps(t4, t6, 0xEE);
    const __m256 u6 = _mm256_shuffle_ps(t5, t7, 0x44), u7 = _mm256_shuffle_ps(t5, t7, 0xEE);
    const __m256 radius = _mm256_permute2f128_ps(u0, u4, 0x20);
    const __m256 moving_bits = _mm256_permute2f128_ps(u2, u6, 0x20);
    const __m256 x = _mm256_permute2f128_ps(u3, u7, 0x20);
    const __m256 y = _mm256_permute2f128_ps(u0, u4, 0x31);
    const __m256 px = _mm256_permute2f128_ps(u1, u5, 0x31);
    const __m256 py = _mm256_permute2f128_ps(u2, u6, 0x31);
    const __m256i filed_col = _mm256_castps_si256(_mm256_permute2f128_ps(u3, u7, 0x31));

    const M8 moving{_mm256_castsi256_ps(_mm256_xor_si256(
        _mm256_cmpeq_epi32(_mm256_castps_si256(moving_bits), _mm256_setzero_si256()),
        _mm256_set1_epi32(-1)))};
    const Motion<F8> m = moved(Motion<F8>{F8(x), F8(y), F8(px), F8(py)}, moving, F8(radius), s,
                               field_w, field_h);
    const __m256 x1 = m.x.v, y1 = m.y.v, px1 = m.prev_x.v, py1 = m.prev_y.v;

    // Back as x y prev_x prev_y of each particle.
    const __m256 a0 = _mm256_unpacklo_ps(x1, y1), a1 = _mm256_unpackhi_ps(x1, y1);
    const __m256 b0 = _mm256_unpacklo_ps(px1, py1), b1 = _mm256_unpackhi_ps(px1, py1);
    const __m256 q[4] = {_mm256_shuffle_ps(a0, b0, 0x44), _mm256_shuffle_ps(a0, b0, 0xEE),
                         _mm256_shuffle_ps(a1, b1, 0x44), _mm256_shuffle_ps(a1, b1, 0xEE)};
    for (int k = 0; k < 4; ++k) {
        _mm_storeu_ps(&p[k].x, _mm256_castps256_ps128(q[k]));
        _mm_storeu_ps(&p[k + 4].x, _mm256_extractf128_ps(q[k], 1));
    }

    const __m256d inv = _mm256_set1_pd(world.grid.inv_cell_size);
    const __m256i col = axis_index_eight(x1, inv, world.grid.grid_cols);
    const __m256i cell_row = axis_index_eight(y1, inv, world.grid.grid_rows);
    const __m256i filed_row = _mm256_setr_epi32(p[0].cell_row, p[1].cell_row, p[2].cell_row,
                                                p[3].cell_row, p[4].cell_row, p[5].cell_row,
                                                p[6].cell_row, p[7].cell_row);
    const __m256i same = _mm256_and_si256(_mm256_cmpeq_epi32(col, filed_col),
                                          _mm256_cmpeq_epi32(cell_row, filed_row));
    int changed = ~_mm256_movemask_ps(_mm256_castsi256_ps(same)) & 0xFF;
    if (changed != 0) {
        alignas(32) int cols[8], rows[8];
        _mm256_store_si256(reinterpret_cast<__m256i*>(cols), col);
        _mm256_store_si256(reinterpret_cast<__m256i*>(rows), cell_row);
        for (; changed != 0; changed &= changed - 1) {
            const int k = __builtin_ctz(changed);
            movers[n] = first + k;
            cells[n] = Cell{cols[k], rows[k]};
            ++n;
        }
    }
    return n;
}

#endif

}  // namespace

int move_particles(World& world, int first, int end, int* movers, Cell* cells)
{
    const float field_w = static_cast<float>(world.settings.field_w);
    const float field_h = static_cast<float>(world.settings.field_h);
    int n = 0;
    int i = first;
#if defined(__SSE2__)
    if (world.vector_width == F8::width)
        for (; i + 8 <= end; i += 8) n = move_eight(world, i, field_w, field_h, movers, cells, n);
#endif
    for (; i < end; ++i) n = move_one(world, i, field_w, field_h, movers, cells, n);
    return n;
}
