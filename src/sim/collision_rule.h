// The push between two overlapping particles, written once for every form of
// the collision pass: the scalar walk and the pair-by-pair fallback take it
// with F = float, the lanes with the vectors of sim/float_vector.h, so that
// all of them compute it alike, bit for bit.
#pragma once

#include <type_traits>

#include "sim/float_vector.h"

// Below this share of the squared contact distance the collision push stops
// growing and shrinks with the distance instead.
constexpr float min_overlap_ratio = 0.3f;

// The push (fx, fy) between A at (ax, ay) and B at (bx, by), r their radii
// added: A moves by -(fx, fy) / its mass and B by (fx, fy) / its mass, where
// the result holds (they overlap; a NaN distance is no overlap). The factor
// is collide_k x (1 - 1/q) with q = d²/R² held at min_overlap_ratio or more,
// in the form that puts one division, not two, on the chain through A's
// position. The scalar form computes no push for a pair apart, and leaves
// fx and fy as they were.
template <class F>
inline auto pair_push(F ax, F ay, F bx, F by, F r, F collide_k, F& fx, F& fy)
{
    const F dx = ax - bx;
    const F dy = ay - by;
    const F d_sq = dx * dx + dy * dy;
    const F r_sq = r * r;
    const auto hit = d_sq <= r_sq;
    if constexpr (std::is_same_v<F, float>) {
        if (!hit) return hit;
    }
    const F close_push = collide_k * F(1.0f - 1.0f / min_overlap_ratio);
    const F s = select(d_sq < F(min_overlap_ratio) * r_sq, close_push,
                       collide_k * (F(1.0f) - r_sq / d_sq));
    fx = dx * s;
    fy = dy * s;
    return hit;
}
