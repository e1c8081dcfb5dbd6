// The push between two overlapping particles, shared by every form of the
// collision pass so that all of them compute it alike.
#pragma once

// Below this share of the squared contact distance the collision push stops
// growing and shrinks with the distance instead.
constexpr float min_overlap_ratio = 0.3f;

// The push factor s for a pair at squared distance d_sq <= r_sq, the squared
// contact distance: collide_k x (1 - 1/q) with q = d²/R² held at 0.3 or more,
// in the form that puts one division, not two, on the chain through A's
// position. The pair's push is (dx, dy) x s.
inline float collision_push(float d_sq, float r_sq, float collide_k)
{
    return d_sq < min_overlap_ratio * r_sq ? collide_k * (1.0f - 1.0f / min_overlap_ratio)
                                           : collide_k * (1.0f - r_sq / d_sq);
}
