#include "sim/world.h"

#include <cmath>

namespace {

// add_particle's steps, with the joints to the nearest neighbours made only
// when `joined`; the spacing rule, the radius draw and the placement are the
// same either way.
void add_particle_joined(World& world, float px, float py, int moving, bool joined)
{
    if (world.particle_count >= max_particles) return;
    const Settings& s = world.settings;
    const float field_w = static_cast<float>(s.field_w);
    const float field_h = static_cast<float>(s.field_h);

    // Written so that a NaN point goes to the corner, not into the table.
    if (!(px >= 1.0f)) px = 1.0f;
    if (!(py >= 1.0f)) py = 1.0f;
    if (px > field_w) px = field_w;
    if (py > field_h) py = field_h;

    // (2 x max_radius)² as an exact 64-bit integer: max_radius may be near the
    // 32-bit limit, where the square of an int would overflow.
    const unsigned long long spacing = 2ULL * static_cast<unsigned>(s.max_radius);
    const double spacing_sq = static_cast<double>(spacing * spacing);
    const double joint_sq = static_cast<double>(s.max_joint) * s.max_joint;

    int best = -1;
    int second = -1;
    double best_sq = joint_sq;
    double second_sq = joint_sq;
    for (int i = 0; i < world.particle_count; ++i) {
        const Particle& p = world.particles[i];
        const float dx = px - p.x;
        const float dy = py - p.y;
        const double d_sq = dx * dx + dy * dy;
        if (d_sq < spacing_sq) return;
        if (d_sq < best_sq) {
            second = best;
            second_sq = best_sq;
            best = i;
            best_sq = d_sq;
        } else if (d_sq < second_sq) {
            second = i;
            second_sq = d_sq;
        }
    }

    // Drawn before the target cell is known to have room; a refused attempt
    // puts the generator back, so an attempt that adds nothing draws nothing.
    const std::uint64_t rng_before = world.random_state;
    const int k = random_draw(world);
    const long long spread = static_cast<long long>(s.max_radius) - s.min_radius;
    const float radius = static_cast<float>(k) * (1.0f / 32768.0f) * static_cast<float>(spread) +
                         static_cast<float>(s.min_radius);

    // Start inside the walls; the upper bound wins where the two cross.
    const float lo = radius + 1.0f;
    float x = px < lo ? lo : px;
    float y = py < lo ? lo : py;
    if (x > field_w - radius) x = field_w - radius;
    if (y > field_h - radius) y = field_h - radius;

    const Cell c = cell_of(world, x, y);
    const int n = world.particle_count;
    if (!grid_insert(world, c.col, c.row, n)) {
        world.random_state = rng_before;
        return;
    }
    world.particles[n] = Particle{radius, radius * radius, moving, x, y, x, y, c.col, c.row};

    // The second-nearest joint is appended before the nearest; a full joint
    // table takes what fits in that order.
    for (const int other : {second, best}) {
        if (!joined || other < 0 || world.joint_count >= max_joints) continue;
        const Particle& o = world.particles[other];
        const float dx = o.x - x;
        const float dy = o.y - y;
        world.joints[world.joint_count++] = Joint{other, n, dx * dx + dy * dy};
    }
    world.particle_count = n + 1;
}

}  // namespace

void add_particle(World& world, float px, float py, int moving)
{
    add_particle_joined(world, px, py, moving, true);
}

void add_loose_particle(World& world, float px, float py, int moving)
{
    add_particle_joined(world, px, py, moving, false);
}

JoinResult join_check(const World& world, int a, int b)
{
    const int n = world.particle_count;
    if (a < 0 || a >= n || b < 0 || b >= n) return JoinResult::no_particle;
    if (a == b) return JoinResult::same_particle;
    for (int j = 0; j < world.joint_count; ++j) {
        const Joint& joint = world.joints[j];
        if ((joint.a == a && joint.b == b) || (joint.a == b && joint.b == a))
            return JoinResult::already_joined;
    }
    if (world.joint_count >= max_joints) return JoinResult::table_full;
    return JoinResult::joined;
}

JoinResult join_particles(World& world, int a, int b)
{
    const JoinResult result = join_check(world, a, b);
    if (result != JoinResult::joined) return result;
    const Particle& pa = world.particles[a];
    const Particle& pb = world.particles[b];
    // The squared centre distance in single precision, as add_particle rests its joints.
    const float dx = pa.x - pb.x;
    const float dy = pa.y - pb.y;
    world.joints[world.joint_count++] = Joint{a, b, dx * dx + dy * dy};
    return result;
}

int hit_test(const World& world, float px, float py)
{
    for (int i = 0; i < world.particle_count; ++i) {
        const Particle& p = world.particles[i];
        const float dx = px - p.x;
        const float dy = py - p.y;
        if (dx * dx + dy * dy < p.mass) return i;
    }
    return -1;
}

double path_entry(const Particle& p, float ax, float ay, float bx, float by)
{
    // In double precision, relative to the centre; the strict test of
    // hit_test along the whole path.
    const double fx = static_cast<double>(ax) - p.x;
    const double fy = static_cast<double>(ay) - p.y;
    if (fx * fx + fy * fy < p.mass) return 0.0;
    const double dx = static_cast<double>(bx) - ax;
    const double dy = static_cast<double>(by) - ay;
    const double len_sq = dx * dx + dy * dy;
    if (!(len_sq > 0.0)) return -1.0;
    // The point of the line nearest the centre, taken directly rather than
    // from the quadratic's discriminant, which cancels for long paths.
    const double t0 = -(fx * dx + fy * dy) / len_sq;
    const double qx = fx + t0 * dx;
    const double qy = fy + t0 * dy;
    const double gap = p.mass - (qx * qx + qy * qy);
    if (!(gap > 0.0)) return -1.0;
    const double half = std::sqrt(gap / len_sq);
    const double enter = t0 - half;
    // Inside strictly between enter and t0 + half, and within 0 ... 1.
    if (!(enter < 1.0) || !(t0 + half > 0.0)) return -1.0;
    return enter > 0.0 ? enter : 0.0;
}

int hit_test_path(const World& world, float ax, float ay, float bx, float by)
{
    if (ax == bx && ay == by) return hit_test(world, ax, ay);
    int first = -1;
    double first_t = 2.0;
    for (int i = 0; i < world.particle_count; ++i) {
        const double t = path_entry(world.particles[i], ax, ay, bx, by);
        if (t >= 0.0 && t < first_t) {
            first = i;
            first_t = t;
        }
    }
    return first;
}

void toggle_moving(World& world, int i)
{
    Particle& p = world.particles[i];
    p.moving = 1 - p.moving;
}

void toggle_moving_at(World& world, float px, float py)
{
    const int i = hit_test(world, px, py);
    if (i >= 0) toggle_moving(world, i);
}

void drag_particle_to(World& world, float px, float py)
{
    const int i = hit_test(world, px, py);
    if (i >= 0) drag_particle(world, i, px, py);
}

void drag_particle(World& world, int i, float px, float py)
{
    Particle& p = world.particles[i];
    p.x = p.prev_x = px;
    p.y = p.prev_y = py;
    refile_particle(world, i, cell_of(world, px, py));
}

void unjoin_particle_at(World& world, float px, float py)
{
    const int i = hit_test(world, px, py);
    if (i >= 0) remove_joints_of(world, i);
}

void remove_joints_of(World& world, int p)
{
    // One stable compaction: the same order as shifting the table down at
    // every removal, in a single pass.
    int kept = 0;
    for (int j = 0; j < world.joint_count; ++j) {
        const Joint& joint = world.joints[j];
        if (joint.a == p || joint.b == p) continue;
        world.joints[kept++] = joint;
    }
    world.joint_count = kept;
}

void throw_particle(World& world, int i, float vx, float vy)
{
    // A pointer's speed can be anything, the step interval infinite: no more
    // than max_radius per step, so a throw never skips over a grid cell.
    double x = std::isfinite(vx) ? vx : 0.0;
    double y = std::isfinite(vy) ? vy : 0.0;
    const double most = world.settings.max_radius;
    const double speed = std::sqrt(x * x + y * y);
    if (speed > most) {
        x *= most / speed;
        y *= most / speed;
    }
    Particle& p = world.particles[i];
    p.prev_x = static_cast<float>(p.x - x);
    p.prev_y = static_cast<float>(p.y - y);
}

void delete_particle_at(World& world, float px, float py)
{
    const int i = hit_test(world, px, py);
    if (i >= 0) delete_particle(world, i);
}

void delete_particle(World& world, int i)
{
    remove_joints_of(world, i);
    for (int j = 0; j < world.joint_count; ++j) {
        Joint& joint = world.joints[j];
        if (joint.a > i) --joint.a;
        if (joint.b > i) --joint.b;
    }

    const Particle& gone = world.particles[i];
    grid_remove(world, gone.cell_col, gone.cell_row, i);
    --world.particle_count;
    // Each moved particle ends up last in its cell, under its new index.
    for (int k = i; k < world.particle_count; ++k) {
        Particle& p = world.particles[k];
        p = world.particles[k + 1];
        grid_remove(world, p.cell_col, p.cell_row, k + 1);
        grid_insert(world, p.cell_col, p.cell_row, k);
    }
}

void clear_world(World& world)
{
    // Only the cells of particles in use can be non-empty.
    for (int i = 0; i < world.particle_count; ++i) {
        const Particle& p = world.particles[i];
        grid_set_count(world, p.cell_col, p.cell_row, 0);
    }
    world.particle_count = 0;
    world.joint_count = 0;
}
