// Float vectors for the step's fast paths, so that each kernel is written once
// as a template over its float type: F4, four floats in an SSE register, F4x2,
// eight as two of those, and F8, eight in an AVX2 register, offer the same
// operations, and float with bool masks is the scalar form. Each operation is
// the one instruction (or fixed few) its name says, none fused, so a kernel
// gives the same results bit for bit at every width.
//
// F8's operations are compiled for AVX2 (AVX2_TARGET), and a plain inline
// function cannot inline them into itself: a kernel instantiated with F8 is
// called from an AVX2_TARGET function marked `flatten` (FLAT_KERNEL), which
// inlines the kernel and its operations into AVX2 code. Such functions run
// only where widest_vector_width (sim/world.h) gives 8.
#pragma once

#include <cmath>

// The scalar forms of the operations kernels use.
inline float select(bool mask, float yes, float no)
{
    return mask ? yes : no;
}
inline bool both(bool a, bool b)
{
    return a && b;
}
inline bool and_not(bool a, bool b)
{
    return !a && b;
}
inline float magnitude(float v)
{
    return std::fabs(v);
}

#if defined(__SSE2__)

#include <immintrin.h>

#include "sim/avx2_target.h"

// The entry points of the vector paths: everything they call is inlined.
#define FLAT_KERNEL __attribute__((flatten))

// ---- Four floats, SSE2 ----

// A mask: all bits of an element set where it holds, clear elsewhere.
struct M4 {
    __m128 v;
};

struct F4 {
    static constexpr int width = 4;
    using Mask = M4;
    __m128 v;
    F4() = default;
    explicit F4(__m128 x) : v(x) {}
    // Every element `x`.
    explicit F4(float x) : v(_mm_set1_ps(x)) {}
    // Element k holds where bit k of `bits` is set.
    static Mask of_bits(int bits)
    {
        const __m128i bit = _mm_set_epi32(8, 4, 2, 1);
        return Mask{_mm_castsi128_ps(_mm_cmpeq_epi32(_mm_and_si128(_mm_set1_epi32(bits), bit), bit))};
    }
    static Mask all() { return Mask{_mm_castsi128_ps(_mm_set1_epi32(-1))}; }
};

inline F4 operator+(F4 a, F4 b) { return F4(_mm_add_ps(a.v, b.v)); }
inline F4 operator-(F4 a, F4 b) { return F4(_mm_sub_ps(a.v, b.v)); }
inline F4 operator*(F4 a, F4 b) { return F4(_mm_mul_ps(a.v, b.v)); }
inline F4 operator/(F4 a, F4 b) { return F4(_mm_div_ps(a.v, b.v)); }
// Ordered compares: false where either side is NaN, as in scalar code.
inline M4 operator<(F4 a, F4 b) { return M4{_mm_cmplt_ps(a.v, b.v)}; }
inline M4 operator<=(F4 a, F4 b) { return M4{_mm_cmple_ps(a.v, b.v)}; }
// Where a and b hold.
inline M4 both(M4 a, M4 b) { return M4{_mm_and_ps(a.v, b.v)}; }
// b where a does not hold.
inline M4 and_not(M4 a, M4 b) { return M4{_mm_andnot_ps(a.v, b.v)}; }
inline F4 select(M4 mask, F4 yes, F4 no)
{
    return F4(_mm_or_ps(_mm_and_ps(mask.v, yes.v), _mm_andnot_ps(mask.v, no.v)));
}
// v where the mask does not hold, 0 where it does.
inline F4 zero_where(M4 mask, F4 v) { return F4(_mm_andnot_ps(mask.v, v.v)); }
// The size: the sign bit cleared.
inline F4 magnitude(F4 v) { return F4(_mm_andnot_ps(_mm_set1_ps(-0.0f), v.v)); }
// Where `mask` holds and v's sign bit is clear.
inline M4 and_sign_clear(M4 mask, F4 v)
{
    return M4{_mm_and_ps(mask.v, _mm_castsi128_ps(_mm_cmpgt_epi32(_mm_castps_si128(v.v),
                                                                    _mm_set1_epi32(-1))))};
}
// Bit k set where element k holds.
inline int bits_of(M4 mask) { return _mm_movemask_ps(mask.v); }

// Elements k of `first` and `second` are the two floats of table[slot[k]],
// a record of two floats, read with one 8-byte load.
template <class Pair, class Index>
inline void load_pairs(const Pair* table, const Index* slot, F4& first, F4& second)
{
    static_assert(sizeof(Pair) == 8, "a record of two floats");
    const auto load = [&](Index s) {
        return _mm_castpd_ps(_mm_load_sd(reinterpret_cast<const double*>(table + s)));
    };
    const __m128 low = _mm_unpacklo_ps(load(slot[0]), load(slot[1]));   // f0 f1 g0 g1
    const __m128 high = _mm_unpacklo_ps(load(slot[2]), load(slot[3]));  // f2 f3 g2 g3
    first = F4(_mm_movelh_ps(low, high));
    second = F4(_mm_movehl_ps(high, low));
}
// The reverse: table[slot[k]] becomes element k of first and second.
template <class Pair>
inline void store_pairs(Pair* table, const unsigned* slot, F4 first, F4 second)
{
    static_assert(sizeof(Pair) == 8, "a record of two floats");
    const __m128 low = _mm_unpacklo_ps(first.v, second.v);   // x0 y0 x1 y1
    const __m128 high = _mm_unpackhi_ps(first.v, second.v);  // x2 y2 x3 y3
    _mm_storel_pi(reinterpret_cast<__m64*>(table + slot[0]), low);
    _mm_storeh_pi(reinterpret_cast<__m64*>(table + slot[1]), low);
    _mm_storel_pi(reinterpret_cast<__m64*>(table + slot[2]), high);
    _mm_storeh_pi(reinterpret_cast<__m64*>(table + slot[3]), high);
}

// ---- Eight floats as two vectors of four, SSE2 ----
//
// The lanes' form without AVX2: every operation on both halves, the low one
// first, so that the processor works on one half while the other waits on
// its chain of corrections, and all of a pair's loads come before its stores.

struct M4x2 {
    M4 lo, hi;
};

struct F4x2 {
    static constexpr int width = 8;
    using Mask = M4x2;
    F4 lo, hi;
    F4x2() = default;
    F4x2(F4 l, F4 h) : lo(l), hi(h) {}
    explicit F4x2(float x) : lo(x), hi(x) {}
    static Mask of_bits(int bits) { return Mask{F4::of_bits(bits), F4::of_bits(bits >> 4)}; }
    static Mask all() { return Mask{F4::all(), F4::all()}; }
};

inline F4x2 operator+(F4x2 a, F4x2 b) { return F4x2(a.lo + b.lo, a.hi + b.hi); }
inline F4x2 operator-(F4x2 a, F4x2 b) { return F4x2(a.lo - b.lo, a.hi - b.hi); }
inline F4x2 operator*(F4x2 a, F4x2 b) { return F4x2(a.lo * b.lo, a.hi * b.hi); }
inline F4x2 operator/(F4x2 a, F4x2 b) { return F4x2(a.lo / b.lo, a.hi / b.hi); }
inline M4x2 operator<(F4x2 a, F4x2 b) { return M4x2{a.lo < b.lo, a.hi < b.hi}; }
inline M4x2 operator<=(F4x2 a, F4x2 b) { return M4x2{a.lo <= b.lo, a.hi <= b.hi}; }
inline M4x2 both(M4x2 a, M4x2 b) { return M4x2{both(a.lo, b.lo), both(a.hi, b.hi)}; }
inline M4x2 and_not(M4x2 a, M4x2 b) { return M4x2{and_not(a.lo, b.lo), and_not(a.hi, b.hi)}; }
inline F4x2 select(M4x2 mask, F4x2 yes, F4x2 no)
{
    return F4x2(select(mask.lo, yes.lo, no.lo), select(mask.hi, yes.hi, no.hi));
}
inline F4x2 zero_where(M4x2 mask, F4x2 v)
{
    return F4x2(zero_where(mask.lo, v.lo), zero_where(mask.hi, v.hi));
}
inline F4x2 magnitude(F4x2 v) { return F4x2(magnitude(v.lo), magnitude(v.hi)); }
inline M4x2 and_sign_clear(M4x2 mask, F4x2 v)
{
    return M4x2{and_sign_clear(mask.lo, v.lo), and_sign_clear(mask.hi, v.hi)};
}
inline int bits_of(M4x2 mask) { return bits_of(mask.lo) | bits_of(mask.hi) << 4; }

template <class Pair, class Index>
inline void load_pairs(const Pair* table, const Index* slot, F4x2& first, F4x2& second)
{
    load_pairs(table, slot, first.lo, second.lo);
    load_pairs(table, slot + 4, first.hi, second.hi);
}

template <class Pair>
inline void store_pairs(Pair* table, const unsigned* slot, F4x2 first, F4x2 second)
{
    store_pairs(table, slot, first.lo, second.lo);
    store_pairs(table, slot + 4, first.hi, second.hi);
}

// ---- Eight floats, AVX2 ----

// A mask: the sign bit of an element set where it holds. Where a mask comes
// from a compare its other bits follow the sign bit; where it comes from
// and_sign_clear they may not, and only select reads it.
struct M8 {
    __m256 v;
};

struct F8 {
    static constexpr int width = 8;
    using Mask = M8;
    __m256 v;
    F8() = default;
    AVX2_TARGET explicit F8(__m256 x) : v(x) {}
    AVX2_TARGET explicit F8(float x) : v(_mm256_set1_ps(x)) {}
    AVX2_TARGET static Mask of_bits(int bits)
    {
        const __m256i bit = _mm256_setr_epi32(1, 2, 4, 8, 16, 32, 64, 128);
        return Mask{_mm256_castsi256_ps(
            _mm256_cmpeq_epi32(_mm256_and_si256(_mm256_set1_epi32(bits), bit), bit))};
    }
    AVX2_TARGET static Mask all() { return Mask{_mm256_castsi256_ps(_mm256_set1_epi32(-1))}; }
};

AVX2_TARGET inline F8 operator+(F8 a, F8 b) { return F8(_mm256_add_ps(a.v, b.v)); }
AVX2_TARGET inline F8 operator-(F8 a, F8 b) { return F8(_mm256_sub_ps(a.v, b.v)); }
AVX2_TARGET inline F8 operator*(F8 a, F8 b) { return F8(_mm256_mul_ps(a.v, b.v)); }
AVX2_TARGET inline F8 operator/(F8 a, F8 b) { return F8(_mm256_div_ps(a.v, b.v)); }
AVX2_TARGET inline M8 operator<(F8 a, F8 b) { return M8{_mm256_cmp_ps(a.v, b.v, _CMP_LT_OQ)}; }
AVX2_TARGET inline M8 operator<=(F8 a, F8 b) { return M8{_mm256_cmp_ps(a.v, b.v, _CMP_LE_OQ)}; }
AVX2_TARGET inline M8 operator>(F8 a, F8 b) { return M8{_mm256_cmp_ps(a.v, b.v, _CMP_GT_OQ)}; }
AVX2_TARGET inline M8 operator>=(F8 a, F8 b) { return M8{_mm256_cmp_ps(a.v, b.v, _CMP_GE_OQ)}; }
AVX2_TARGET inline M8 both(M8 a, M8 b) { return M8{_mm256_and_ps(a.v, b.v)}; }
AVX2_TARGET inline M8 and_not(M8 a, M8 b) { return M8{_mm256_andnot_ps(a.v, b.v)}; }
AVX2_TARGET inline F8 select(M8 mask, F8 yes, F8 no)
{
    return F8(_mm256_blendv_ps(no.v, yes.v, mask.v));
}
AVX2_TARGET inline F8 zero_where(M8 mask, F8 v) { return F8(_mm256_andnot_ps(mask.v, v.v)); }
AVX2_TARGET inline F8 magnitude(F8 v) { return F8(_mm256_andnot_ps(_mm256_set1_ps(-0.0f), v.v)); }
AVX2_TARGET inline M8 and_sign_clear(M8 mask, F8 v) { return M8{_mm256_andnot_ps(v.v, mask.v)}; }
AVX2_TARGET inline int bits_of(M8 mask) { return _mm256_movemask_ps(mask.v); }

template <class Pair, class Index>
AVX2_TARGET inline void load_pairs(const Pair* table, const Index* slot, F8& first, F8& second)
{
    static_assert(sizeof(Pair) == 8, "a record of two floats");
    const auto load = [&](Index s) AVX2_TARGET {
        return _mm_castpd_ps(_mm_load_sd(reinterpret_cast<const double*>(table + s)));
    };
    __m256 t[4];  // slots j and j + 4: f g . . | f g . .
    for (int j = 0; j < 4; ++j)
        t[j] = _mm256_insertf128_ps(_mm256_castps128_ps256(load(slot[j])), load(slot[j + 4]), 1);
    const __m256 t01 = _mm256_unpacklo_ps(t[0], t[1]);  // f0 f1 g0 g1 | f4 f5 g4 g5
    const __m256 t23 = _mm256_unpacklo_ps(t[2], t[3]);  // f2 f3 g2 g3 | f6 f7 g6 g7
    first = F8(_mm256_shuffle_ps(t01, t23, _MM_SHUFFLE(1, 0, 1, 0)));
    second = F8(_mm256_shuffle_ps(t01, t23, _MM_SHUFFLE(3, 2, 3, 2)));
}

template <class Pair>
AVX2_TARGET inline void store_pairs(Pair* table, const unsigned* slot, F8 first, F8 second)
{
    static_assert(sizeof(Pair) == 8, "a record of two floats");
    const __m256 low = _mm256_unpacklo_ps(first.v, second.v);   // x0 y0 x1 y1 | x4 y4 x5 y5
    const __m256 high = _mm256_unpackhi_ps(first.v, second.v);  // x2 y2 x3 y3 | x6 y6 x7 y7
    const __m128 half[4] = {_mm256_castps256_ps128(low), _mm256_castps256_ps128(high),
                            _mm256_extractf128_ps(low, 1), _mm256_extractf128_ps(high, 1)};
    for (int j = 0; j < 4; ++j) {
        _mm_storel_pi(reinterpret_cast<__m64*>(table + slot[2 * j]), half[j]);
        _mm_storeh_pi(reinterpret_cast<__m64*>(table + slot[2 * j + 1]), half[j]);
    }
}

#endif
