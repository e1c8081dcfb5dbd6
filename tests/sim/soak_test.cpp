// A long, deterministic run of random editing and stepping over thousands of
// particles: a mixed phase, one that fills the joint and particle tables and
// works on them full, and one that piles hundreds of particles into one cell.
// After every operation and every step the world's invariants hold and the
// counts and tables changed only as that operation allows.
#include <gtest/gtest.h>

#include <algorithm>
#include <cfloat>
#include <limits>
#include <random>
#include <string>
#include <vector>

#include "sim/world.h"
#include "test_support.h"

namespace {

constexpr unsigned soak_seed = 20240611u;

enum class Op { add_fixed, add_moving, toggle, drag, unjoin, remove, step };

const char* op_name(Op op)
{
    switch (op) {
    case Op::add_fixed: return "add fixed";
    case Op::add_moving: return "add moving";
    case Op::toggle: return "toggle";
    case Op::drag: return "drag";
    case Op::unjoin: return "unjoin";
    case Op::remove: return "delete";
    case Op::step: return "step";
    }
    return "?";
}

// The joints expected after removing those of p, renumbered when p is deleted.
std::vector<Joint> joints_without(const std::vector<Joint>& joints, int p, bool renumber)
{
    std::vector<Joint> kept;
    for (Joint j : joints) {
        if (j.a == p || j.b == p) continue;
        if (renumber) {
            if (j.a > p) --j.a;
            if (j.b > p) --j.b;
        }
        kept.push_back(j);
    }
    return kept;
}

bool same_joints(const World& world, const std::vector<Joint>& want)
{
    if (world.joint_count != static_cast<int>(want.size())) return false;
    for (int j = 0; j < world.joint_count; ++j) {
        const Joint& got = world.joints[j];
        if (got.a != want[j].a || got.b != want[j].b || got.rest_sq != want[j].rest_sq)
            return false;
    }
    return true;
}

// Identity of a particle apart from its grid filing, which a delete keeps and
// an edit of another particle never touches.
bool same_particle(const Particle& a, const Particle& b)
{
    return a.radius == b.radius && a.mass == b.mass && a.moving == b.moving && a.x == b.x &&
           a.y == b.y && a.prev_x == b.prev_x && a.prev_y == b.prev_y &&
           a.cell_col == b.cell_col && a.cell_row == b.cell_row;
}

struct Soak {
    World& world;
    std::mt19937 rng{soak_seed};
    long operations = 0;
    long steps = 0;
    long added = 0;    // particles added
    long deleted = 0;  // particles deleted
    // Copies taken before an operation; reused so a call allocates rarely.
    std::vector<Particle> particles_before;
    std::vector<Joint> joints_before;

    explicit Soak(World& w) : world(w) {}

    float unit() { return static_cast<float>(rng() >> 8) * (1.0f / 16777216.0f); }
    int below(int n) { return static_cast<int>(rng() % static_cast<unsigned>(n)); }

    // A pointer position: mostly on or near a particle, so the operations
    // under the pointer find one; otherwise anywhere in the window, on the
    // field's edges, or far outside it (the pointer dragged off the window).
    void point(float& x, float& y)
    {
        const float fw = static_cast<float>(world.settings.field_w);
        const float fh = static_cast<float>(world.settings.field_h);
        const int mode = below(20);
        if (mode < 10 && world.particle_count > 0) {
            const Particle& p = world.particles[below(world.particle_count)];
            x = p.x + (unit() * 2.0f - 1.0f) * p.radius;
            y = p.y + (unit() * 2.0f - 1.0f) * p.radius;
        } else if (mode < 16) {
            x = unit() * (fw + 1.0f);
            y = unit() * (fh + 1.0f);
        } else if (mode < 18) {
            const float xs[] = {0.0f, 1.0f, fw, fw + 1.0f};
            const float ys[] = {0.0f, 1.0f, fh, fh + 1.0f};
            x = mode == 16 ? xs[below(4)] : unit() * fw;
            y = mode == 17 ? ys[below(4)] : unit() * fh;
        } else {
            const float inf = std::numeric_limits<float>::infinity();
            const float far[] = {-1e6f, 1e6f, -1e30f, 1e30f, -FLT_MAX, FLT_MAX, -inf, inf};
            x = below(2) ? far[below(8)] : unit() * fw;
            y = below(2) ? far[below(8)] : unit() * fh;
        }
    }

    // Runs one operation at (x, y) and checks what it left.
    ::testing::AssertionResult apply(Op op, float x, float y)
    {
        const int n = world.particle_count;
        const int joints = world.joint_count;
        particles_before.assign(world.particles.begin(), world.particles.begin() + n);
        joints_before.assign(world.joints.begin(), world.joints.begin() + joints);
        int hit = -1;
        switch (op) {
        case Op::add_fixed: add_particle(world, x, y, 0); break;
        case Op::add_moving: add_particle(world, x, y, 1); break;
        case Op::toggle:
            hit = hit_test(world, x, y);
            toggle_moving_at(world, x, y);
            break;
        case Op::drag:
            hit = hit_test(world, x, y);
            drag_particle_to(world, x, y);
            break;
        case Op::unjoin:
            hit = hit_test(world, x, y);
            unjoin_particle_at(world, x, y);
            break;
        case Op::remove:
            hit = hit_test(world, x, y);
            delete_particle_at(world, x, y);
            break;
        case Op::step: physics_step(world); break;
        }
        (op == Op::step ? steps : operations) += 1;

        const auto fail = [&](const std::string& what) {
            return ::testing::AssertionFailure()
                   << op_name(op) << " at (" << x << ", " << y << ") after " << operations
                   << " operations and " << steps << " steps: " << what;
        };
        const std::string broken = check_world(world);
        if (!broken.empty()) return fail(broken);

        const int dp = world.particle_count - n;
        const int dj = world.joint_count - joints;
        added += dp > 0 ? dp : 0;
        deleted += dp < 0 ? -dp : 0;
        switch (op) {
        case Op::add_fixed:
        case Op::add_moving:
            if (dp == 0 && dj == 0) break;
            if (dp != 1 || dj < 0 || dj > 2)
                return fail("particles changed by " + std::to_string(dp) + ", joints by " +
                            std::to_string(dj));
            for (int i = 0; i < n; ++i)
                if (!same_particle(world.particles[i], particles_before[i]))
                    return fail("changed particle " + std::to_string(i));
            for (int j = joints; j < world.joint_count; ++j)
                if (world.joints[j].b != n) return fail("new joint not to the new particle");
            if (!std::equal(joints_before.begin(), joints_before.end(), world.joints.begin(),
                            [](const Joint& a, const Joint& b) {
                                return a.a == b.a && a.b == b.b && a.rest_sq == b.rest_sq;
                            }))
                return fail("changed an existing joint");
            break;
        case Op::remove:
            if (hit < 0) {
                if (dp != 0 || dj != 0) return fail("nothing hit, yet the counts changed");
                break;
            }
            if (dp != -1) return fail("particles changed by " + std::to_string(dp));
            if (!same_joints(world, joints_without(joints_before, hit, true)))
                return fail("joints not removed and renumbered as the delete of " +
                            std::to_string(hit) + " says");
            // Survivors keep their order and their records.
            for (int i = 0; i < world.particle_count; ++i)
                if (!same_particle(world.particles[i], particles_before[i < hit ? i : i + 1]))
                    return fail("survivor " + std::to_string(i) + " changed");
            break;
        case Op::toggle:
        case Op::drag: {
            if (dp != 0 || dj != 0) return fail("counts changed");
            for (int i = 0; i < n; ++i)
                if (i != hit && !same_particle(world.particles[i], particles_before[i]))
                    return fail("changed particle " + std::to_string(i) + ", not the one hit");
            if (hit < 0) break;
            const Particle& p = world.particles[hit];
            const Particle& was = particles_before[hit];
            if (op == Op::toggle && (p.moving != 1 - was.moving || p.x != was.x || p.y != was.y))
                return fail("toggle changed more than the moving flag");
            if (op == Op::drag &&
                (p.x != x || p.y != y || p.prev_x != x || p.prev_y != y || p.moving != was.moving))
                return fail("drag did not leave the particle at rest at the point");
            break;
        }
        case Op::unjoin:
            if (dp != 0) return fail("particle count changed");
            if (!same_joints(world, hit < 0 ? joints_before
                                            : joints_without(joints_before, hit, false)))
                return fail("joints not removed as the unjoin says");
            break;
        default:
            if (dp != 0 || dj != 0)
                return fail("particles changed by " + std::to_string(dp) + ", joints by " +
                            std::to_string(dj));
        }
        return ::testing::AssertionSuccess();
    }

    // One random operation at a random point, or a short run of steps.
    ::testing::AssertionResult random_operation(int add_weight)
    {
        float x = 0.0f, y = 0.0f;
        point(x, y);
        const int r = below(add_weight + 60);
        if (r < add_weight) return apply(below(3) ? Op::add_moving : Op::add_fixed, x, y);
        if (r < add_weight + 8) return apply(Op::toggle, x, y);
        if (r < add_weight + 20) return apply(Op::drag, x, y);
        if (r < add_weight + 26) return apply(Op::unjoin, x, y);
        if (r < add_weight + 36) return apply(Op::remove, x, y);
        const int run = 1 + below(4);
        for (int k = 0; k < run; ++k) {
            const ::testing::AssertionResult ok = apply(Op::step, x, y);
            if (!ok) return ok;
        }
        return ::testing::AssertionSuccess();
    }
};

// The largest count of any cell.
int fullest_cell(const World& world)
{
    int most = 0;
    for (const GridCell& c : world.grid.cells) most = std::max(most, c.count);
    return most;
}

// Particles lying in another cell than the one they are filed under: their
// own cell was full when they reached it.
int waiting_for_room(const World& world)
{
    int waiting = 0;
    for (int i = 0; i < world.particle_count; ++i) {
        const Particle& p = world.particles[i];
        const Cell c = cell_of(world, p.x, p.y);
        if (c.col != p.cell_col || c.row != p.cell_row) ++waiting;
    }
    return waiting;
}

}  // namespace

// Random editing and steps in a large field with the default physics,
// growing to a few thousand particles.
TEST(Soak, MixedEditingAndSteps)
{
    Settings s = default_settings();
    s.field_w = 400;
    s.field_h = 300;
    auto world = make_world(s, soak_seed);
    Soak soak(*world);
    int most = 0;
    for (int k = 0; k < 24000; ++k) {
        ASSERT_TRUE(soak.random_operation(k < 12000 ? 200 : 40)) << "operation " << k;
        most = std::max(most, world->particle_count);
    }
    EXPECT_GE(most, 2000);
    RecordProperty("most_particles", most);
    RecordProperty("operations", static_cast<int>(soak.operations));
    RecordProperty("steps", static_cast<int>(soak.steps));
}

// Fills the joint table, then the particle table, then edits and steps with
// both full. Radius 1 on a lattice 2.5 apart leaves room for 14400.
TEST(Soak, FullTables)
{
    Settings s = default_settings();
    s.field_w = 300;
    s.field_h = 300;
    s.min_radius = 1;
    s.max_radius = 1;
    auto world = make_world(s, soak_seed + 1);
    Soak soak(*world);

    int particles_when_joints_full = -1;
    for (int k = 0; world->particle_count < max_particles; ++k) {
        ASSERT_LT(k, 120 * 120) << "the lattice ran out before the table filled";
        const float x = 2.0f + 2.5f * static_cast<float>(k % 120);
        const float y = 2.0f + 2.5f * static_cast<float>(k / 120);
        ASSERT_TRUE(soak.apply(k % 4 ? Op::add_fixed : Op::add_moving, x, y));
        if (particles_when_joints_full < 0 && world->joint_count == max_joints)
            particles_when_joints_full = world->particle_count;
    }
    // Each particle brings up to two joints: that table fills first, and
    // additions go on without joints until the particle table is full.
    ASSERT_GT(particles_when_joints_full, 0);
    EXPECT_LT(particles_when_joints_full, max_particles);

    // A full particle table adds nothing, wherever the point.
    for (int k = 0; k < 400; ++k) {
        float x = 0.0f, y = 0.0f;
        soak.point(x, y);
        ASSERT_TRUE(soak.apply(Op::add_moving, x, y));
        ASSERT_EQ(world->particle_count, max_particles);
    }
    // Editing and stepping around the full tables: deletes make room that
    // later additions take again.
    const long added_when_full = soak.added;
    for (int k = 0; k < 3000; ++k) ASSERT_TRUE(soak.random_operation(30)) << "operation " << k;
    EXPECT_GT(soak.deleted, 0);
    EXPECT_GT(soak.added, added_when_full);
    RecordProperty("operations", static_cast<int>(soak.operations));
    RecordProperty("steps", static_cast<int>(soak.steps));
}

// No collisions and a field narrower than a cell: every particle falls onto
// one point on the floor, far more than the floor cell holds. The surplus
// stays filed where it was until deletes make room.
TEST(Soak, PileIntoOneCell)
{
    Settings s = default_settings();
    s.gravity = 0.1f;    // phys_g=10000: the column lands within 150 steps
    s.collide_k = 0.0f;  // phys_obj=0
    s.field_w = 1;
    s.field_h = 600;
    s.min_radius = 1;
    s.max_radius = 1;
    s.max_joint = 0;
    auto world = make_world(s, soak_seed + 2);
    Soak soak(*world);

    for (int round = 0; round < 3; ++round) {
        for (int k = 0; k < 300; ++k)
            ASSERT_TRUE(soak.apply(k % 5 ? Op::add_moving : Op::add_fixed, 0.5f,
                                   2.0f + 2.01f * static_cast<float>(k)));
        for (int k = 0; k < 150; ++k) ASSERT_TRUE(soak.apply(Op::step, 0.0f, 0.0f));
    }
    EXPECT_EQ(fullest_cell(*world), cell_capacity);
    EXPECT_GT(waiting_for_room(*world), 100);

    // Random editing over the pile, then deletes at the floor point until
    // every particle there has been filed at its position again.
    for (int k = 0; k < 2000; ++k) ASSERT_TRUE(soak.random_operation(20)) << "operation " << k;
    // Radius 1 in a field 1 wide: every particle is held at x = 0, the floor at y = 2.
    for (int k = 0; k < 2000 && waiting_for_room(*world) > 0; ++k) {
        ASSERT_TRUE(soak.apply(Op::remove, 0.0f, 2.0f));
        ASSERT_TRUE(soak.apply(Op::step, 0.0f, 0.0f));
    }
    EXPECT_EQ(waiting_for_room(*world), 0);
    RecordProperty("operations", static_cast<int>(soak.operations));
    RecordProperty("steps", static_cast<int>(soak.steps));
}
