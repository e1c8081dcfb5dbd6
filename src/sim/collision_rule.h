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

// The push (fx, fy) between A at (ax, ay) and B at (bx, by), r their radii
// added: A moves by -(fx, fy) / its mass and B by (fx, fy) / its mass. False,
// and nothing pushed, when they do not overlap; a NaN distance is no overlap.
inline bool pair_push(float ax, float ay, float bx, float by, float r, float collide_k, float& fx,
                      float& fy)
{
    const float dx = ax - bx;
    const float dy = ay - by;
    const float d_sq = dx * dx + dy * dy;
    const float r_sq = r * r;
    if (!(d_sq <= r_sq)) return false;
    const float s = collision_push(d_sq, r_sq, collide_k);
    fx = dx * s;
    fy = dy * s;
    return true;
}
