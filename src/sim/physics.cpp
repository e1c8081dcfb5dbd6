#include <cmath>

#include "sim/world.h"

namespace {

// Below this share of the squared contact distance the collision push stops
// growing and shrinks with the distance instead.
constexpr float min_overlap_ratio = 0.3f;

// inv_mass_a: 1 / a.mass, taken once for all of A's neighbours.
void collide_pair(Particle& a, float inv_mass_a, Particle& b, float collide_k)
{
    const float r = a.radius + b.radius;
    const float dx = a.x - b.x;
    const float dy = a.y - b.y;
    const float d_sq = dx * dx + dy * dy;
    const float r_sq = r * r;
    // Written so that a NaN distance also leaves: nothing is pushed by it.
    if (!(d_sq <= r_sq)) return;
    // collide_k x (1 - 1/q) with q = d²/R² held at 0.3 or more, in the form that
    // puts one division, not two, on the chain through A's position.
    const float s = d_sq < min_overlap_ratio * r_sq ? collide_k * (1.0f - 1.0f / min_overlap_ratio)
                                                    : collide_k * (1.0f - r_sq / d_sq);
    const float fx = dx * s;
    const float fy = dy * s;
    if (a.moving) {
        a.x -= fx * inv_mass_a;
        a.y -= fy * inv_mass_a;
    }
    if (b.moving) {
        const float inv_mass_b = 1.0f / b.mass;
        b.x += fx * inv_mass_b;
        b.y += fy * inv_mass_b;
    }
}

}  // namespace

void relax_joints(World& world)
{
    const float joint_k = world.settings.joint_k;
    for (int j = 0; j < world.joint_count; ++j) {
        const Joint& joint = world.joints[j];
        Particle& a = world.particles[joint.a];
        Particle& b = world.particles[joint.b];
        const float dx = a.x - b.x;
        const float dy = a.y - b.y;
        // Squared lengths compared: a stretched joint gives f < 0.
        const float f = joint_k * (joint.rest_sq - (dx * dx + dy * dy));
        if (a.moving) {
            a.x += dx * f * a.mass;
            a.y += dy * f * a.mass;
        }
        if (b.moving) {
            b.x -= dx * f * b.mass;
            b.y -= dy * f * b.mass;
        }
    }
}

void resolve_collisions(World& world)
{
    const int cols = world.grid.grid_cols;
    const int rows = world.grid.grid_rows;
    const float collide_k = world.settings.collide_k;
    // The home cell and the half of its neighbours not visited from their side.
    static constexpr int offsets[5][2] = {{0, 0}, {0, 1}, {-1, -1}, {-1, 0}, {-1, 1}};

    for (int col = 1; col <= cols; ++col) {
        for (int row = 1; row <= rows; ++row) {
            const GridCell& home = grid_cell(world, col, row);
            if (home.count == 0) continue;
            // The neighbours inside the grid, looked up once for all entries.
            const GridCell* near[5];
            int near_count = 0;
            for (const auto& off : offsets) {
                const int ncol = col + off[0];
                const int nrow = row + off[1];
                if (ncol < 1 || ncol > cols || nrow < 1 || nrow > rows) continue;
                near[near_count++] = &grid_cell(world, ncol, nrow);
            }
            for (int ia = home.count - 1; ia >= 0; --ia) {
                const int a = home.entries[ia];
                // Particle a works on a copy, which the compiler can keep in
                // registers: no pair of this loop touches a in the table (b != a).
                Particle pa = world.particles[a];
                const float inv_mass_a = 1.0f / pa.mass;
                for (int k = 0; k < near_count; ++k) {
                    const GridCell& cell = *near[k];
                    for (int ib = cell.count - 1; ib >= 0; --ib) {
                        const int b = cell.entries[ib];
                        if (b != a) collide_pair(pa, inv_mass_a, world.particles[b], collide_k);
                    }
                }
                world.particles[a] = pa;
            }
        }
    }
}

void integrate_and_regrid(World& world)
{
    const Settings& s = world.settings;
    const float field_w = static_cast<float>(s.field_w);
    const float field_h = static_cast<float>(s.field_h);
    for (int i = 0; i < world.particle_count; ++i) {
        Particle& p = world.particles[i];
        bool stopped = false;
        if (p.moving) {
            const float nx = p.x + (p.x - p.prev_x) * s.damping;
            const float ny = p.y + (p.y - p.prev_y) * s.damping - s.gravity;
            if (std::isfinite(nx) && std::isfinite(ny)) {
                p.prev_x = p.x;
                p.prev_y = p.y;
                p.x = nx;
                p.y = ny;
            } else {
                // Stiff settings can overflow a correction within a step. The
                // particle goes back to where it was one step ago and stops
                // there (below, once the walls hold it), so no infinity or NaN
                // outlives the step or spreads to its neighbours.
                p.x = p.prev_x;
                p.y = p.prev_y;
                stopped = true;
            }
        }
        // Walls set the position only: the next velocity is measured from here.
        // The tests are written so that a NaN would go to the lower wall.
        const float lo = p.radius + 1.0f;
        if (!(p.x >= lo))
            p.x = lo;
        else if (p.x > field_w - p.radius)
            p.x = field_w - p.radius;
        if (!(p.y >= lo))
            p.y = lo;
        else if (p.y > field_h - p.radius)
            p.y = field_h - p.radius;
        if (stopped) {
            p.prev_x = p.x;
            p.prev_y = p.y;
        }

        const Cell c = cell_of(world, p.x, p.y);
        if (c.col == p.cell_col && c.row == p.cell_row) continue;
        // A full target cell keeps the particle filed where it was until there is room.
        if (grid_cell(world, c.col, c.row).count >= cell_capacity) continue;
        grid_remove(world, p.cell_col, p.cell_row, i);
        grid_insert(world, c.col, c.row, i);
        p.cell_col = c.col;
        p.cell_row = c.row;
    }
}

void physics_step(World& world)
{
    relax_joints(world);
    resolve_collisions(world);
    integrate_and_regrid(world);
}
