#include <gtest/gtest.h>

#include <algorithm>
#include <climits>
#include <cmath>
#include <cstring>
#include <limits>
#include <ostream>
#include <string>
#include <utility>
#include <vector>

#include "sim/sim_fixture.h"
#include "sim/world.h"
#include "test_support.h"

namespace {

using Ends = std::vector<std::pair<int, int>>;

// Settings where every radius is exactly r.
Settings fixed_radius(int r)
{
    Settings s = default_settings();
    s.min_radius = r;
    s.max_radius = r;
    return s;
}

// Drags the particle under `from` to `to` the way a pointer does it: in
// steps of 0.5 units, one drag per step. check_world after every drag.
void drag_along(World& world, float from_x, float from_y, float to_x, float to_y)
{
    const float dx = to_x - from_x;
    const float dy = to_y - from_y;
    const int steps = static_cast<int>(std::ceil(std::hypot(dx, dy) / 0.5f));
    for (int k = 1; k <= steps; ++k) {
        const float t = static_cast<float>(k) / static_cast<float>(steps);
        drag_particle_to(world, from_x + dx * t, from_y + dy * t);
        ASSERT_EQ(check_world(world), "") << "drag step " << k;
    }
}

// True when every particle is filed under the cell of its own position.
bool all_filed_at_their_position(const World& world)
{
    for (int i = 0; i < world.particle_count; ++i) {
        const Particle& p = world.particles[i];
        const Cell c = cell_of(world, p.x, p.y);
        if (c.col != p.cell_col || c.row != p.cell_row) return false;
    }
    return true;
}

}  // namespace

// ---- add_particle ----

TEST(AddParticle, EmptyWorldGetsOneParticleAtRestWithoutJoints)
{
    auto world = make_world(default_settings());
    add_particle(*world, 40.0f, 30.0f, 1);
    ASSERT_EQ(check_world(*world), "");
    ASSERT_EQ(world->particle_count, 1);
    EXPECT_EQ(world->joint_count, 0);
    const Particle& p = world->particles[0];
    EXPECT_EQ(p.x, 40.0f);
    EXPECT_EQ(p.y, 30.0f);
    EXPECT_EQ(p.prev_x, 40.0f);
    EXPECT_EQ(p.prev_y, 30.0f);
    EXPECT_EQ(p.moving, 1);
    EXPECT_EQ(p.mass, p.radius * p.radius);
    const Cell c = cell_of(*world, 40.0f, 30.0f);
    EXPECT_EQ(cell_entries(*world, c), std::vector<int>{0});

    add_particle(*world, 60.0f, 30.0f, 0);
    ASSERT_EQ(check_world(*world), "");
    ASSERT_EQ(world->particle_count, 2);
    EXPECT_EQ(world->particles[1].moving, 0);
}

// With the defaults (max_radius 2, max_joint 7) against one particle at
// (40, 30): closer than 4 adds nothing, closer than 7 adds a joint.
TEST(AddParticle, SpacingAndJointDistance)
{
    struct Case {
        float dx, dy;
        int want_particles;
        int want_joints;
    };
    const Case cases[] = {
        {5.0f, 0.0f, 2, 1},  {3.0f, 4.0f, 2, 1},  {3.9f, 0.0f, 1, 0}, {0.0f, 0.0f, 1, 0},
        {4.0f, 0.0f, 2, 1},  {0.0f, -6.99f, 2, 1}, {7.0f, 0.0f, 2, 0}, {0.0f, 7.0f, 2, 0},
        {-20.0f, 0.0f, 2, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << "offset (" << c.dx << ", " << c.dy << ")");
        auto world = make_world(default_settings());
        add_particle(*world, 40.0f, 30.0f, 0);
        ASSERT_EQ(check_world(*world), "");
        add_particle(*world, 40.0f + c.dx, 30.0f + c.dy, 1);
        ASSERT_EQ(check_world(*world), "");
        EXPECT_EQ(world->particle_count, c.want_particles);
        ASSERT_EQ(world->joint_count, c.want_joints);
        if (c.want_joints == 1) {
            EXPECT_EQ(joint_ends(*world), (Ends{{0, 1}}));
            EXPECT_NEAR(world->joints[0].rest_sq, c.dx * c.dx + c.dy * c.dy, 1e-4);
        }
    }
}

// The new particle (at (40, 30)) is jointed to the second-nearest candidate
// first, then to the nearest; ties go to the lower index; a third candidate
// gets nothing.
TEST(AddParticle, CandidateRanking)
{
    struct Case {
        const char* name;
        std::vector<std::pair<float, float>> existing;
        Ends want;
    };
    const Case cases[] = {
        {"distances 6, 5, 6.5", {{46.0f, 30.0f}, {40.0f, 35.0f}, {33.5f, 30.0f}}, {{0, 3}, {1, 3}}},
        {"distances 5, 6, 6.5", {{45.0f, 30.0f}, {40.0f, 24.0f}, {33.5f, 30.0f}}, {{1, 3}, {0, 3}}},
        {"distances 6.5, 6, 5", {{46.5f, 30.0f}, {40.0f, 24.0f}, {35.0f, 30.0f}}, {{1, 3}, {2, 3}}},
        {"a tie at 5", {{45.0f, 30.0f}, {35.0f, 30.0f}}, {{1, 2}, {0, 2}}},
        {"one candidate of two", {{45.0f, 30.0f}, {40.0f, 40.0f}}, {{0, 2}}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        auto world = make_world(default_settings());
        for (const auto& [x, y] : c.existing) {
            add_particle(*world, x, y, 0);
            ASSERT_EQ(check_world(*world), "");
        }
        ASSERT_EQ(world->particle_count, static_cast<int>(c.existing.size()));
        ASSERT_EQ(world->joint_count, 0) << "the existing particles must not be jointed";
        add_particle(*world, 40.0f, 30.0f, 1);
        ASSERT_EQ(check_world(*world), "");
        EXPECT_EQ(joint_ends(*world), c.want);
    }
}

// max_joint <= 2 x max_radius: any candidate is also too close, so a trail
// laid at every spacing from 4 upwards never gets a joint.
TEST(AddParticle, NoJointWhenMaxJointIsWithinTheSpacing)
{
    for (const int max_joint : {3, 4}) {
        SCOPED_TRACE(testing::Message() << "max_joint " << max_joint);
        Settings s = default_settings();
        s.max_joint = max_joint;
        auto world = make_world(s);
        float x = 3.0f;
        for (int i = 0; i < 40; ++i) {
            add_particle(*world, x, 30.0f, 0);
            ASSERT_EQ(check_world(*world), "");
            add_particle(*world, x, 34.5f, 0);
            ASSERT_EQ(check_world(*world), "");
            x += 3.9f + 0.01f * static_cast<float>(i);
        }
        EXPECT_GT(world->particle_count, 20);
        EXPECT_EQ(world->joint_count, 0);
    }
}

// A point in the margin goes onto the field's edge, then onto the walls
// (radius 2: walls at 3, 78 and 3, 58). Where the walls cross, the upper wins.
TEST(AddParticle, PointIsClampedOntoTheFieldThenTheWalls)
{
    const float nan = std::numeric_limits<float>::quiet_NaN();
    struct Case {
        int field_w, field_h;
        float px, py;
        float want_x, want_y;
    };
    const Case cases[] = {
        {80, 60, 40.0f, 30.0f, 40.0f, 30.0f},   {80, 60, -5.0f, 30.0f, 3.0f, 30.0f},
        {80, 60, 0.5f, 30.0f, 3.0f, 30.0f},     {80, 60, 2.0f, 30.0f, 3.0f, 30.0f},
        {80, 60, 85.0f, 30.0f, 78.0f, 30.0f},   {80, 60, 79.0f, 30.0f, 78.0f, 30.0f},
        {80, 60, 40.0f, -3.0f, 40.0f, 3.0f},    {80, 60, 40.0f, 65.0f, 40.0f, 58.0f},
        {80, 60, 0.5f, 0.5f, 3.0f, 3.0f},       {80, 60, 80.9f, 60.9f, 78.0f, 58.0f},
        {80, 60, -1e30f, 1e30f, 3.0f, 58.0f},   {4, 60, 0.0f, 30.0f, 2.0f, 30.0f},
        {4, 60, 3.5f, 30.0f, 2.0f, 30.0f},      {80, 4, 40.0f, 0.0f, 40.0f, 2.0f},
        // A point that is not a number goes to the lower edges, never into the table.
        {80, 60, nan, 30.0f, 3.0f, 30.0f},      {80, 60, 40.0f, nan, 40.0f, 3.0f},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << "field " << c.field_w << " x " << c.field_h
                                        << ", point (" << c.px << ", " << c.py << ")");
        Settings s = fixed_radius(2);
        s.field_w = c.field_w;
        s.field_h = c.field_h;
        auto world = make_world(s);
        add_particle(*world, c.px, c.py, 1);
        ASSERT_EQ(check_world(*world), "");
        ASSERT_EQ(world->particle_count, 1);
        const Particle& p = world->particles[0];
        EXPECT_EQ(p.radius, 2.0f);
        EXPECT_EQ(p.x, c.want_x);
        EXPECT_EQ(p.y, c.want_y);
        EXPECT_EQ(p.prev_x, c.want_x);
        EXPECT_EQ(p.prev_y, c.want_y);
    }
}

// Held beyond any edge, the pointer adds one particle on the wall and no
// more: the spacing test sees the point clamped onto the field, 2 units from
// the particle on the wall, not the pointer 5 or more units out.
TEST(AddParticle, HeldBeyondAnEdgeAddsOnce)
{
    struct Case {
        const char* edge;
        float px, py;
    };
    const Case cases[] = {
        {"left", -5.0f, 30.0f}, {"right", 85.0f, 30.0f}, {"bottom", 40.0f, -5.0f},
        {"top", 40.0f, 65.0f},  {"corner", 85.0f, 65.0f},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.edge);
        auto world = make_world(fixed_radius(2));
        for (int frame = 0; frame < 3; ++frame) add_particle(*world, c.px, c.py, 0);
        EXPECT_EQ(world->particle_count, 1);
    }
}

// The spacing and candidate tests use the clamped pointer point; the joint's
// rest length is measured to where the particle ends up.
TEST(AddParticle, SpacingUsesThePointRestLengthUsesTheFinalPosition)
{
    auto world = make_world(fixed_radius(2));
    add_particle(*world, 3.0f, 30.0f, 0);
    ASSERT_EQ(check_world(*world), "");

    // From (1, 33.5) the old centre is sqrt(4 + 12.25) > 4 away, so the
    // particle is added, though the wall then puts it 3.5 from that centre.
    add_particle(*world, -2.0f, 33.5f, 1);
    ASSERT_EQ(check_world(*world), "");
    ASSERT_EQ(world->particle_count, 2);
    EXPECT_EQ(world->particles[1].x, 3.0f);
    EXPECT_EQ(world->particles[1].y, 33.5f);
    ASSERT_EQ(world->joint_count, 1);
    EXPECT_EQ(world->joints[0].rest_sq, 3.5f * 3.5f);

    // (1, 24) is a candidate (40 < 49); the particle lands at (3, 24), 6 away.
    add_particle(*world, -5.0f, 24.0f, 1);
    ASSERT_EQ(check_world(*world), "");
    ASSERT_EQ(world->particle_count, 3);
    ASSERT_EQ(world->joint_count, 2);
    EXPECT_EQ(joint_ends(*world)[1], std::make_pair(0, 2));
    EXPECT_EQ(world->joints[1].rest_sq, 36.0f);
}

// One draw per added particle: radius = k / 32768 x (max - min) + min, in
// [min, max) and exactly min when the two are equal.
TEST(AddParticle, RadiusComesFromOneDrawPerParticle)
{
    struct Case {
        int min_radius, max_radius;
    };
    for (const Case& c : {Case{1, 2}, Case{1, 5}, Case{3, 3}}) {
        SCOPED_TRACE(testing::Message() << "radii " << c.min_radius << " ... " << c.max_radius);
        Settings s = default_settings();
        s.field_w = 1000;
        s.field_h = 1000;
        s.min_radius = c.min_radius;
        s.max_radius = c.max_radius;
        auto world = make_world(s, 7);
        auto draws = make_world(s, 7);  // a second source in the same state
        float lowest = static_cast<float>(c.max_radius);
        float highest = 0.0f;
        const float spacing = 2.0f * static_cast<float>(c.max_radius);
        for (int i = 0; i < 600; ++i) {
            const float x = 20.0f + spacing * static_cast<float>(i % 24);
            const float y = 20.0f + spacing * static_cast<float>(i / 24);
            const int k = random_draw(*draws);
            add_particle(*world, x, y, 1);
            ASSERT_EQ(check_world(*world), "");
            ASSERT_EQ(world->particle_count, i + 1);
            ASSERT_EQ(world->random_state, draws->random_state);
            const Particle& p = world->particles[i];
            const float want = static_cast<float>(k) / 32768.0f *
                                   static_cast<float>(c.max_radius - c.min_radius) +
                               static_cast<float>(c.min_radius);
            EXPECT_NEAR(p.radius, want, 1e-5);
            EXPECT_EQ(p.mass, p.radius * p.radius);
            ASSERT_GE(p.radius, static_cast<float>(c.min_radius));
            if (c.max_radius > c.min_radius) {
                ASSERT_LT(p.radius, static_cast<float>(c.max_radius));
            } else {
                ASSERT_EQ(p.radius, static_cast<float>(c.min_radius));
            }
            lowest = std::min(lowest, p.radius);
            highest = std::max(highest, p.radius);
        }
        // The draws cover the range.
        const float spread = static_cast<float>(c.max_radius - c.min_radius);
        EXPECT_LE(lowest, c.min_radius + 0.05f * spread);
        EXPECT_GE(highest, c.max_radius - 0.05f * spread);
    }
}

// An attempt that adds nothing changes nothing, the random source included.
TEST(AddParticle, RefusedAttemptChangesNothing)
{
    auto world = make_world(default_settings());
    add_particle(*world, 40.0f, 30.0f, 1);
    ASSERT_EQ(check_world(*world), "");
    add_particle(*world, 45.0f, 30.0f, 1);
    ASSERT_EQ(check_world(*world), "");
    for (const auto& [x, y] : {std::pair{40.0f, 30.0f}, std::pair{42.0f, 31.0f},
                               std::pair{48.9f, 30.0f}, std::pair{45.0f, 26.01f}}) {
        auto before = snapshot(*world);
        add_particle(*world, x, y, 1);
        ASSERT_EQ(check_world(*world), "");
        EXPECT_EQ(state_difference(*world, *before), "") << "at (" << x << ", " << y << ")";
    }
}

// The pointer held still with a button down tries an add every frame, each
// followed by a step. A fixed particle blocks the point for good; a moving
// one falls away, and once it is 2 x max_radius from the point the next
// frame adds another there, jointed to it.
TEST(AddParticle, HeldAtOnePointEveryFrame)
{
    for (const int moving : {0, 1}) {
        SCOPED_TRACE(moving ? "moving" : "fixed");
        auto world = make_world(default_settings());
        int frame = 0;
        for (; frame < 400 && world->particle_count < 2; ++frame) {
            add_particle(*world, 40.0f, 50.0f, moving);
            ASSERT_EQ(check_world(*world), "");
            physics_step(*world);
            ASSERT_EQ(check_world(*world), "");
        }
        if (moving == 0) {
            EXPECT_EQ(world->particle_count, 1);
            continue;
        }
        ASSERT_EQ(world->particle_count, 2);
        EXPECT_GT(frame, 50);  // the first had to fall 4 units from rest
        EXPECT_EQ(joint_ends(*world), (Ends{{0, 1}}));
        const float rest = std::sqrt(world->joints[0].rest_sq);
        EXPECT_GE(rest, 4.0f);
        EXPECT_LT(rest, 5.0f);
    }
}

// A cell of 99 entries takes no new particle. The pile sits in one corner of
// cell (5, 5) and the point in the opposite one, 5.5 away, so only the full
// cell stands in the way.
TEST(AddParticle, FullTargetCellAddsNothing)
{
    auto world = make_world(default_settings());
    for (int i = 0; i < cell_capacity; ++i)
        ASSERT_EQ(place_particle(*world, 16.01f, 16.01f, 1.0f, 0), i);
    ASSERT_EQ(check_world(*world), "");
    const Cell target = cell_of(*world, 19.9f, 19.9f);
    ASSERT_EQ(target.col, world->particles[0].cell_col);
    ASSERT_EQ(target.row, world->particles[0].cell_row);

    auto before = snapshot(*world);
    add_particle(*world, 19.9f, 19.9f, 1);
    ASSERT_EQ(check_world(*world), "");
    EXPECT_EQ(state_difference(*world, *before), "");

    // With room in the cell the same attempt succeeds, jointed to the two
    // lowest indices of the equally near pile.
    delete_particle_at(*world, 16.01f, 16.01f);
    ASSERT_EQ(check_world(*world), "");
    add_particle(*world, 19.9f, 19.9f, 1);
    ASSERT_EQ(check_world(*world), "");
    EXPECT_EQ(world->particle_count, cell_capacity);
    EXPECT_EQ(grid_cell(*world, target.col, target.row).count, cell_capacity);
    EXPECT_EQ(joint_ends(*world), (Ends{{1, cell_capacity - 1}, {0, cell_capacity - 1}}));
}

// A full joint table still takes the particle; of its two joints the one to
// the second-nearest candidate comes first, so with one slot left that is
// the one kept.
TEST(AddParticle, FullJointTableKeepsParticleAndTheJointsThatFit)
{
    auto world = make_world(default_settings());
    add_particle(*world, 46.0f, 30.0f, 0);  // 6 from (40, 30): second-nearest
    add_particle(*world, 40.0f, 35.0f, 0);  // 5 from (40, 30): nearest
    add_particle(*world, 60.0f, 50.0f, 0);
    ASSERT_EQ(world->particle_count, 3);
    ASSERT_EQ(world->joint_count, 0);
    while (world->joint_count < max_joints - 1) join(*world, 2, 0);
    ASSERT_EQ(check_world(*world), "");

    add_particle(*world, 40.0f, 30.0f, 1);
    ASSERT_EQ(check_world(*world), "");
    ASSERT_EQ(world->particle_count, 4);
    ASSERT_EQ(world->joint_count, max_joints);
    EXPECT_EQ(world->joints[max_joints - 1].a, 0);
    EXPECT_EQ(world->joints[max_joints - 1].b, 3);
    EXPECT_EQ(world->joints[max_joints - 1].rest_sq, 36.0f);

    add_particle(*world, 36.0f, 35.0f, 1);
    ASSERT_EQ(check_world(*world), "");
    EXPECT_EQ(world->particle_count, 5);
    EXPECT_EQ(world->joint_count, max_joints);
}

// (2 x max_radius)² exceeds 32 bits from max_radius 23171 on; with every
// radius that large, any point of an 80 x 60 field is too close to the first
// particle, wherever the walls put it.
TEST(AddParticle, HugeMaxRadiusSpacingDoesNotOverflow)
{
    for (const int r : {23171, 1 << 20, INT_MAX}) {
        SCOPED_TRACE(testing::Message() << "max_radius " << r);
        Settings s = default_settings();
        s.min_radius = r;
        s.max_radius = r;
        auto world = make_world(s);
        EXPECT_EQ(world->grid.cell_size, 2LL * r);
        add_particle(*world, 40.0f, 30.0f, 1);
        ASSERT_EQ(check_world(*world), "");
        ASSERT_EQ(world->particle_count, 1);
        for (const auto& [x, y] : {std::pair{1.0f, 1.0f}, std::pair{80.0f, 60.0f},
                                   std::pair{10.0f, 50.0f}}) {
            add_particle(*world, x, y, 1);
            ASSERT_EQ(check_world(*world), "");
            EXPECT_EQ(world->particle_count, 1) << "at (" << x << ", " << y << ")";
        }
    }
}

// A 404 x 404 field takes 101 x 101 particles 4 apart. Each new particle
// adds up to two joints, so the joint table fills first; particles are still
// added, without joints, until their table is full too; then nothing changes.
TEST(Capacity, ParticleAndJointTablesFill)
{
    Settings s = default_settings();
    s.field_w = 404;
    s.field_h = 404;
    auto world = make_world(s);
    int first_without_joints = -1;
    int refused = 0;
    for (float y = 3.0f; y <= 403.0f; y += 4.0f) {
        for (float x = 3.0f; x <= 403.0f; x += 4.0f) {
            const int n = world->particle_count;
            const int joints = world->joint_count;
            if (n == max_particles) {
                auto before = snapshot(*world);
                add_particle(*world, x, y, 1);
                ASSERT_EQ(check_world(*world), "");
                ASSERT_EQ(state_difference(*world, *before), "");
                ++refused;
                continue;
            }
            add_particle(*world, x, y, 1);
            ASSERT_EQ(check_world(*world), "") << "particle " << n;
            ASSERT_EQ(world->particle_count, n + 1);
            ASSERT_LE(world->joint_count, max_joints);
            if (joints < max_joints - 1 && n > 0) {
                ASSERT_GT(world->joint_count, joints);
            }
            if (joints == max_joints && first_without_joints < 0) first_without_joints = n;
        }
    }
    EXPECT_EQ(world->particle_count, max_particles);
    EXPECT_EQ(world->joint_count, max_joints);
    EXPECT_EQ(refused, 101 * 101 - max_particles);
    EXPECT_GT(first_without_joints, 0);
    EXPECT_LT(first_without_joints, max_particles);

    // The full world still steps and edits consistently.
    physics_step(*world);
    ASSERT_EQ(check_world(*world), "");
    delete_particle_at(*world, world->particles[0].x, world->particles[0].y);
    ASSERT_EQ(check_world(*world), "");
    EXPECT_EQ(world->particle_count, max_particles - 1);
}

// ---- picking ----

TEST(HitTest, StrictlyInsideLowestIndexWins)
{
    auto world = make_world(default_settings());
    EXPECT_EQ(hit_test(*world, 40.0f, 30.0f), -1);
    ASSERT_EQ(place_particle(*world, 40.0f, 30.0f, 2.0f, 1), 0);
    ASSERT_EQ(place_particle(*world, 41.0f, 30.0f, 2.0f, 1), 1);  // overlaps 0
    ASSERT_EQ(place_particle(*world, 60.0f, 30.0f, 1.0f, 0), 2);
    ASSERT_EQ(check_world(*world), "");
    struct Case {
        float x, y;
        int want;
    };
    const Case cases[] = {
        {38.0f, 30.0f, -1},  // on the rim of 0
        {40.0f, 32.0f, -1},  // on the rim of 0, outside 1
        {38.01f, 30.0f, 0},  {40.0f, 30.0f, 0},
        {40.5f, 30.0f, 0},   // inside both
        {41.0f, 30.0f, 0},   // centre of 1, inside 0
        {42.5f, 30.0f, 1},   {43.0f, 30.0f, -1},  // rim of 1
        {60.0f, 30.0f, 2},   {61.0f, 30.0f, -1},  {60.0f, 29.0f, -1},
        {60.7f, 30.7f, 2},   {20.0f, 30.0f, -1},
        {std::numeric_limits<float>::quiet_NaN(), 30.0f, -1},
        {std::numeric_limits<float>::infinity(), 30.0f, -1},
    };
    for (const Case& c : cases)
        EXPECT_EQ(hit_test(*world, c.x, c.y), c.want) << "at (" << c.x << ", " << c.y << ")";
    EXPECT_EQ(check_world(*world), "");
}

// ---- toggling ----

// Set fixed, a moving particle keeps its implied velocity and resumes with it.
// A particle of radius 2 at (40, 30), and paths across and beside it.
struct PathCase {
    const char* name;
    float ax, ay, bx, by;
    double entry;  // share of the path where it comes inside; -1 never
};

void PrintTo(const PathCase& c, std::ostream* os)
{
    *os << c.name;
}

const PathCase path_cases[] = {
    {"across_the_centre", 30.0f, 30.0f, 50.0f, 30.0f, 0.4},
    {"from_inside", 40.5f, 30.0f, 60.0f, 30.0f, 0.0},
    {"ends_inside", 30.0f, 30.0f, 39.0f, 30.0f, 8.0 / 9.0},
    {"stops_short", 30.0f, 30.0f, 37.0f, 30.0f, -1.0},
    {"beside", 30.0f, 33.0f, 50.0f, 33.0f, -1.0},
    {"along_the_rim_only", 30.0f, 32.0f, 50.0f, 32.0f, -1.0},
    {"ends_on_the_rim", 30.0f, 30.0f, 38.0f, 30.0f, -1.0},
    {"backwards", 50.0f, 30.0f, 30.0f, 30.0f, 0.4},
    {"point_inside", 41.0f, 31.0f, 41.0f, 31.0f, 0.0},
    {"point_on_the_rim", 42.0f, 30.0f, 42.0f, 30.0f, -1.0},
    {"long_path_through_it", -1e7f, 30.0f, 1e7f + 80.0f, 30.0f, (1e7 + 38.0) / (2e7 + 80.0)},
    {"long_path_beside_it", -1e7f, 32.5f, 1e7f, 32.5f, -1.0},
};

class PathTable : public ::testing::TestWithParam<PathCase> {};

TEST_P(PathTable, EntersStrictlyInside)
{
    const PathCase& c = GetParam();
    auto world = make_world(default_settings());
    place_particle(*world, 40.0f, 30.0f, 2.0f, 1);
    const double t = path_entry(world->particles[0], c.ax, c.ay, c.bx, c.by);
    if (c.entry < 0.0) {
        EXPECT_LT(t, 0.0);
        EXPECT_EQ(hit_test_path(*world, c.ax, c.ay, c.bx, c.by), -1);
    } else {
        EXPECT_NEAR(t, c.entry, 1e-9);
        EXPECT_EQ(hit_test_path(*world, c.ax, c.ay, c.bx, c.by), 0);
    }
}

INSTANTIATE_TEST_SUITE_P(HitTestPath, PathTable, ::testing::ValuesIn(path_cases),
                         [](const ::testing::TestParamInfo<PathCase>& info) {
                             return std::string(info.param.name);
                         });

// The first particle along the path, whatever the indices; among particles
// entered at the same point (overlapping at its start) the lowest index.
TEST(HitTestPath, FirstAlongThePathLowestIndexOnATie)
{
    auto world = make_world(default_settings());
    place_particle(*world, 50.0f, 30.0f, 1.5f, 0);  // 0: farther along
    place_particle(*world, 35.0f, 30.0f, 1.5f, 0);  // 1: first
    place_particle(*world, 20.0f, 30.0f, 1.0f, 0);  // 2, 3: overlapping at the start
    place_particle(*world, 20.5f, 30.0f, 1.5f, 0);
    EXPECT_EQ(hit_test_path(*world, 25.0f, 30.0f, 60.0f, 30.0f), 1);
    EXPECT_EQ(hit_test_path(*world, 60.0f, 30.0f, 25.0f, 30.0f), 0);
    EXPECT_EQ(hit_test_path(*world, 20.2f, 30.0f, 60.0f, 30.0f), 2);
    EXPECT_EQ(hit_test_path(*world, 20.2f, 30.0f, 20.2f, 30.0f), hit_test(*world, 20.2f, 30.0f));
}

TEST(ThrowParticle, VelocityAsLastStepsMotionHeldFinite)
{
    const float inf = std::numeric_limits<float>::infinity();
    const float nan = std::numeric_limits<float>::quiet_NaN();
    const struct {
        float vx, vy;
        float want_vx, want_vy;
    } cases[] = {
        {0.5f, -0.25f, 0.5f, -0.25f},
        {0.0f, 0.0f, 0.0f, 0.0f},
        {6.0f, 8.0f, 1.2f, 1.6f},  // speed 10 held to max_radius 2
        {3e38f, 3e38f, std::sqrt(2.0f), std::sqrt(2.0f)},
        {inf, 1.0f, 0.0f, 1.0f},
        {nan, nan, 0.0f, 0.0f},
        {-inf, -inf, 0.0f, 0.0f},
    };
    for (const auto& c : cases) {
        auto world = make_world(default_settings());
        place_particle(*world, 40.0f, 30.0f, 1.5f, 1);
        throw_particle(*world, 0, c.vx, c.vy);
        const Particle& p = world->particles[0];
        EXPECT_EQ(p.x, 40.0f);
        EXPECT_NEAR(p.x - p.prev_x, c.want_vx, 1e-5f) << c.vx << ", " << c.vy;
        EXPECT_NEAR(p.y - p.prev_y, c.want_vy, 1e-5f) << c.vx << ", " << c.vy;
        for (int k = 0; k < 100; ++k) physics_step(*world);
        EXPECT_TRUE(std::isfinite(p.x) && std::isfinite(p.y));
        EXPECT_EQ(check_world(*world), "");
    }
}

TEST(ToggleMoving, KeepsTheVelocity)
{
    auto world = make_world(weightless());
    ASSERT_EQ(place_particle(*world, 40.0f, 30.0f, 1.5f, 1), 0);
    Particle& p = world->particles[0];
    p.prev_x = 39.9f;
    p.prev_y = 30.05f;

    toggle_moving_at(*world, 40.0f, 30.0f);
    ASSERT_EQ(check_world(*world), "");
    EXPECT_EQ(p.moving, 0);
    for (int i = 0; i < 3; ++i) {
        physics_step(*world);
        ASSERT_EQ(check_world(*world), "");
    }
    EXPECT_EQ(p.x, 40.0f);
    EXPECT_EQ(p.y, 30.0f);
    EXPECT_EQ(p.prev_x, 39.9f);
    EXPECT_EQ(p.prev_y, 30.05f);

    toggle_moving_at(*world, 40.5f, 30.0f);
    ASSERT_EQ(check_world(*world), "");
    EXPECT_EQ(p.moving, 1);
    physics_step(*world);
    ASSERT_EQ(check_world(*world), "");
    EXPECT_NEAR(p.x, 40.0f + 0.1f * 0.999f, 1e-5);
    EXPECT_NEAR(p.y, 30.0f - 0.05f * 0.999f, 1e-5);
}

// ---- dragging ----

TEST(Drag, SetsPositionAtRestAndRefiles)
{
    auto world = make_world(weightless());
    ASSERT_EQ(place_particle(*world, 10.0f, 10.0f, 1.5f, 1), 0);
    ASSERT_EQ(place_particle(*world, 15.5f, 11.0f, 1.0f, 0), 1);  // cell (4, 3)
    Particle& p = world->particles[0];
    p.prev_x = 9.8f;
    p.prev_y = 10.3f;

    drag_particle_to(*world, 11.0f, 10.5f);
    ASSERT_EQ(check_world(*world), "");
    EXPECT_EQ(p.x, 11.0f);
    EXPECT_EQ(p.y, 10.5f);
    EXPECT_EQ(p.prev_x, 11.0f);
    EXPECT_EQ(p.prev_y, 10.5f);
    EXPECT_EQ(p.cell_col, 3);

    drag_particle_to(*world, 12.1f, 10.0f);  // over the border at x = 12
    ASSERT_EQ(check_world(*world), "");
    EXPECT_EQ(p.x, 12.1f);
    EXPECT_EQ(p.cell_col, 4);
    EXPECT_EQ(p.cell_row, 3);
    EXPECT_EQ(cell_entries(*world, 3, 3), std::vector<int>{});
    EXPECT_EQ(cell_entries(*world, 4, 3), (std::vector<int>{1, 0}));

    // Released, it starts from rest.
    physics_step(*world);
    ASSERT_EQ(check_world(*world), "");
    EXPECT_EQ(p.y, 10.0f);
}

// A drag within the particle's own cell takes it out and files it again, so
// it becomes the cell's last entry.
TEST(Drag, WithinTheCellMovesTheEntryLast)
{
    auto world = make_world(weightless());
    ASSERT_EQ(place_particle(*world, 16.5f, 16.5f, 1.0f, 1), 0);
    ASSERT_EQ(place_particle(*world, 19.5f, 16.5f, 1.0f, 1), 1);
    ASSERT_EQ(place_particle(*world, 16.5f, 19.5f, 1.0f, 1), 2);
    ASSERT_EQ(cell_entries(*world, 5, 5), (std::vector<int>{0, 1, 2}));
    drag_particle_to(*world, 16.6f, 16.6f);
    ASSERT_EQ(check_world(*world), "");
    EXPECT_EQ(cell_entries(*world, 5, 5), (std::vector<int>{2, 1, 0}));
    drag_particle_to(*world, 16.5f, 19.6f);
    ASSERT_EQ(check_world(*world), "");
    EXPECT_EQ(cell_entries(*world, 5, 5), (std::vector<int>{0, 1, 2}));
}

// Into another cell that is full, the particle moves but stays filed where it
// was; a step refiles it once there is room; deleting it meanwhile is safe.
TEST(Drag, IntoAFullCellMovesButKeepsTheFiling)
{
    Settings s = weightless();
    s.collide_k = 0.0f;
    auto world = make_world(s);
    ASSERT_EQ(place_particle(*world, 15.5f, 17.0f, 1.0f, 0), 0);  // cell (4, 5)
    ASSERT_EQ(place_particle(*world, 14.0f, 17.8f, 1.0f, 0), 1);  // cell (4, 5)
    for (int i = 0; i < cell_capacity; ++i)
        ASSERT_EQ(place_particle(*world, 18.0f, 18.5f, 1.0f, 0), i + 2);  // cell (5, 5)

    drag_particle_to(*world, 16.2f, 17.0f);
    ASSERT_EQ(check_world(*world), "");
    const Particle& p = world->particles[0];
    EXPECT_EQ(p.x, 16.2f);
    EXPECT_EQ(p.prev_x, 16.2f);
    EXPECT_EQ(p.cell_col, 4);
    EXPECT_EQ(p.cell_row, 5);
    EXPECT_EQ(grid_cell(*world, 5, 5).count, cell_capacity);
    physics_step(*world);
    ASSERT_EQ(check_world(*world), "");
    EXPECT_EQ(p.cell_col, 4);

    // Particle 1 follows it into the full cell, then particle 0 is deleted.
    drag_along(*world, 14.0f, 17.8f, 16.5f, 18.8f);
    EXPECT_EQ(world->particles[1].x, 16.5f);
    EXPECT_EQ(world->particles[1].cell_col, 4);
    EXPECT_EQ(world->particles[1].cell_row, 5);
    delete_particle_at(*world, 16.2f, 17.0f);
    ASSERT_EQ(check_world(*world), "");
    ASSERT_EQ(world->particle_count, cell_capacity + 1);
    EXPECT_EQ(world->particles[0].x, 16.5f);  // the former particle 1

    delete_particle_at(*world, 18.0f, 18.5f);
    ASSERT_EQ(check_world(*world), "");
    physics_step(*world);
    ASSERT_EQ(check_world(*world), "");
    EXPECT_EQ(world->particles[0].cell_col, 5);
    EXPECT_EQ(world->particles[0].cell_row, 5);
    EXPECT_TRUE(all_filed_at_their_position(*world));
}

// A pointer dragged far beyond the window takes the particle along; it is
// filed under the nearest cell of the grid and the next step sets it onto
// the walls. Radius 1.5: walls at 2.5, 78.5 and 2.5, 58.5.
TEST(Drag, FarOutsideTheFieldIsFiledInsideTheGrid)
{
    struct Case {
        float to_x, to_y;
        float want_x, want_y;
    };
    const Case cases[] = {
        {-60.0f, 30.0f, 2.5f, 30.0f},  {200.0f, 30.0f, 78.5f, 30.0f},
        {40.0f, -60.0f, 40.0f, 2.5f},  {40.0f, 200.0f, 40.0f, 58.5f},
        {-60.0f, -60.0f, 2.5f, 2.5f},  {200.0f, 200.0f, 78.5f, 58.5f},
        {-4.0f, 64.0f, 2.5f, 58.5f},   {84.0f, -4.0f, 78.5f, 2.5f},
    };
    for (const int moving : {0, 1}) {
        for (const Case& c : cases) {
            SCOPED_TRACE(testing::Message() << (moving ? "moving" : "fixed") << " to (" << c.to_x
                                            << ", " << c.to_y << ")");
            auto world = make_world(weightless());
            ASSERT_EQ(place_particle(*world, 40.0f, 30.0f, 1.5f, moving), 0);
            drag_along(*world, 40.0f, 30.0f, c.to_x, c.to_y);
            const Particle& p = world->particles[0];
            ASSERT_EQ(p.x, c.to_x);
            ASSERT_EQ(p.y, c.to_y);
            const int want_col =
                std::clamp(static_cast<int>(std::trunc(c.to_x / 4.0f)) + 1, 1, 21);
            const int want_row =
                std::clamp(static_cast<int>(std::trunc(c.to_y / 4.0f)) + 1, 1, 16);
            EXPECT_EQ(p.cell_col, want_col);
            EXPECT_EQ(p.cell_row, want_row);

            physics_step(*world);
            ASSERT_EQ(check_world(*world), "");
            EXPECT_EQ(p.x, c.want_x);
            EXPECT_EQ(p.y, c.want_y);
            EXPECT_TRUE(all_filed_at_their_position(*world));
        }
    }
}

TEST(Drag, FixedParticleStaysFixedWhereDropped)
{
    auto world = make_world(default_settings());
    add_particle(*world, 40.0f, 30.0f, 0);
    drag_along(*world, 40.0f, 30.0f, 20.0f, 45.0f);
    const Particle& p = world->particles[0];
    EXPECT_EQ(p.moving, 0);
    for (int i = 0; i < 20; ++i) {
        physics_step(*world);
        ASSERT_EQ(check_world(*world), "");
    }
    EXPECT_EQ(p.x, 20.0f);
    EXPECT_EQ(p.y, 45.0f);
}

// ---- cutting joints and deleting ----

// At a point with no particle (the rim counts as outside) no operation
// changes anything.
TEST(Editing, NothingHitNothingChanged)
{
    auto world = make_world(default_settings());
    ASSERT_EQ(place_particle(*world, 40.0f, 30.0f, 2.0f, 1), 0);
    ASSERT_EQ(place_particle(*world, 44.0f, 30.0f, 1.0f, 1), 1);
    ASSERT_EQ(place_particle(*world, 40.0f, 35.0f, 1.0f, 0), 2);
    join(*world, 0, 1);
    join(*world, 1, 2);
    join(*world, 2, 0);
    struct Op {
        const char* name;
        void (*run)(World&, float, float);
    };
    const Op ops[] = {{"toggle_moving_at", toggle_moving_at},
                      {"drag_particle_to", drag_particle_to},
                      {"unjoin_particle_at", unjoin_particle_at},
                      {"delete_particle_at", delete_particle_at}};
    const std::pair<float, float> misses[] = {{20.0f, 20.0f}, {38.0f, 30.0f}, {45.0f, 30.0f},
                                              {40.0f, 36.0f}, {-50.0f, 500.0f}};
    for (const Op& op : ops) {
        for (const auto& [x, y] : misses) {
            auto before = snapshot(*world);
            op.run(*world, x, y);
            ASSERT_EQ(check_world(*world), "");
            EXPECT_EQ(state_difference(*world, *before), "")
                << op.name << " at (" << x << ", " << y << ")";
        }
    }
}

// Every joint touching the particle goes, adjacent ones included; the rest
// keep their order; particles and grid are untouched.
TEST(Editing, RemovingJointsKeepsTheOthersInOrder)
{
    auto world = make_world(default_settings());
    for (int i = 0; i < 5; ++i)
        ASSERT_EQ(place_particle(*world, 10.0f + 5.0f * static_cast<float>(i), 30.0f, 1.0f, 1), i);
    const Ends all = {{0, 1}, {1, 2}, {1, 3}, {2, 3}, {3, 0}, {2, 1}, {4, 2}, {1, 4}};
    for (const auto& [a, b] : all) join(*world, a, b);

    auto before = snapshot(*world);
    remove_joints_of(*world, 0);
    ASSERT_EQ(check_world(*world), "");
    EXPECT_EQ(joint_ends(*world), (Ends{{1, 2}, {1, 3}, {2, 3}, {2, 1}, {4, 2}, {1, 4}}));
    // The rest lengths travel with their joints.
    EXPECT_EQ(world->joints[0].rest_sq, 25.0f);
    EXPECT_EQ(world->joints[1].rest_sq, 100.0f);

    unjoin_particle_at(*world, 15.5f, 30.0f);  // particle 1
    ASSERT_EQ(check_world(*world), "");
    EXPECT_EQ(joint_ends(*world), (Ends{{2, 3}, {4, 2}}));
    EXPECT_EQ(world->joints[0].rest_sq, 25.0f);
    EXPECT_EQ(world->joints[1].rest_sq, 100.0f);

    remove_joints_of(*world, 1);  // has none left
    ASSERT_EQ(check_world(*world), "");
    EXPECT_EQ(joint_ends(*world), (Ends{{2, 3}, {4, 2}}));

    remove_joints_of(*world, 2);
    ASSERT_EQ(check_world(*world), "");
    EXPECT_EQ(world->joint_count, 0);
    // Only the joints changed.
    world->joint_count = before->joint_count;
    world->joints = before->joints;
    EXPECT_EQ(state_difference(*world, *before), "");
}

// Particles 0 ... 3 joined in a ring, plus particle 4 in a cell of its own.
// Before the delete the drag of particle 0 has turned cell (5, 5) into
// [3, 1, 2, 0]. Deleting 1 leaves old 0, 2, 3, 4 as 0, 1, 2, 3, joints
// (1,2), (2,0), and each moved particle last in its cell under its new index:
// (5, 5) goes [3, 0, 2] -> [3, 0, 1] -> [1, 0, 2], and (10, 5) [3].
TEST(Editing, DeleteRenumbersJointsAndGridEntries)
{
    auto world = make_world(weightless());
    ASSERT_EQ(place_particle(*world, 16.5f, 16.5f, 1.0f, 1), 0);
    ASSERT_EQ(place_particle(*world, 19.5f, 16.5f, 1.0f, 1), 1);
    ASSERT_EQ(place_particle(*world, 16.5f, 19.5f, 1.0f, 1), 2);
    ASSERT_EQ(place_particle(*world, 19.5f, 19.5f, 1.0f, 0), 3);
    ASSERT_EQ(place_particle(*world, 38.0f, 18.0f, 1.5f, 1), 4);
    join(*world, 0, 1);
    join(*world, 1, 2);
    join(*world, 2, 3);
    join(*world, 3, 0);
    drag_particle_to(*world, 16.6f, 16.6f);
    ASSERT_EQ(check_world(*world), "");
    ASSERT_EQ(cell_entries(*world, 5, 5), (std::vector<int>{3, 1, 2, 0}));
    auto before = snapshot(*world);

    delete_particle_at(*world, 19.5f, 16.5f);
    ASSERT_EQ(check_world(*world), "");
    ASSERT_EQ(world->particle_count, 4);
    const int old_index[] = {0, 2, 3, 4};
    for (int i = 0; i < 4; ++i)
        EXPECT_EQ(std::memcmp(&world->particles[i], &before->particles[old_index[i]],
                              sizeof(Particle)),
                  0)
            << "particle " << i << " is not the old particle " << old_index[i];
    EXPECT_EQ(joint_ends(*world), (Ends{{1, 2}, {2, 0}}));
    EXPECT_EQ(world->joints[0].rest_sq, before->joints[2].rest_sq);
    EXPECT_EQ(world->joints[1].rest_sq, before->joints[3].rest_sq);
    EXPECT_EQ(cell_entries(*world, 5, 5), (std::vector<int>{1, 0, 2}));
    EXPECT_EQ(cell_entries(*world, 10, 5), (std::vector<int>{3}));
}

// Deleting the last particle moves no record and renumbers nothing.
TEST(Editing, DeletingTheLastParticleMovesNothing)
{
    auto world = make_world(weightless());
    ASSERT_EQ(place_particle(*world, 16.5f, 16.5f, 1.0f, 1), 0);
    ASSERT_EQ(place_particle(*world, 19.5f, 16.5f, 1.0f, 1), 1);
    ASSERT_EQ(place_particle(*world, 16.5f, 19.5f, 1.0f, 1), 2);
    ASSERT_EQ(place_particle(*world, 19.5f, 19.5f, 1.0f, 1), 3);
    join(*world, 0, 1);
    join(*world, 3, 1);
    join(*world, 1, 2);
    join(*world, 2, 3);
    auto before = snapshot(*world);
    delete_particle_at(*world, 19.5f, 19.5f);
    ASSERT_EQ(check_world(*world), "");
    ASSERT_EQ(world->particle_count, 3);
    for (int i = 0; i < 3; ++i)
        EXPECT_EQ(std::memcmp(&world->particles[i], &before->particles[i], sizeof(Particle)), 0);
    EXPECT_EQ(joint_ends(*world), (Ends{{0, 1}, {1, 2}}));
    EXPECT_EQ(cell_entries(*world, 5, 5), (std::vector<int>{0, 1, 2}));
}

// Held over overlapping particles, delete takes one per call, the lowest
// index each time.
TEST(Editing, DeleteTakesTheLowestIndexUnderThePoint)
{
    auto world = make_world(default_settings());
    ASSERT_EQ(place_particle(*world, 30.0f, 30.0f, 1.0f, 1), 0);
    ASSERT_EQ(place_particle(*world, 40.0f, 30.0f, 1.5f, 1), 1);
    ASSERT_EQ(place_particle(*world, 41.0f, 30.0f, 1.5f, 0), 2);
    ASSERT_EQ(place_particle(*world, 50.0f, 30.0f, 1.0f, 1), 3);
    delete_particle_at(*world, 40.5f, 30.0f);
    ASSERT_EQ(check_world(*world), "");
    ASSERT_EQ(world->particle_count, 3);
    EXPECT_EQ(world->particles[1].x, 41.0f);
    delete_particle_at(*world, 40.5f, 30.0f);
    ASSERT_EQ(check_world(*world), "");
    ASSERT_EQ(world->particle_count, 2);
    EXPECT_EQ(world->particles[0].x, 30.0f);
    EXPECT_EQ(world->particles[1].x, 50.0f);
    delete_particle_at(*world, 40.5f, 30.0f);
    ASSERT_EQ(check_world(*world), "");
    EXPECT_EQ(world->particle_count, 2);
}

// Fixed particles dragged one by one onto one point: the cell there takes
// 99, the rest lie on the point filed under the cells they came from; steps
// keep it so, and deleting from the pile makes room for them to be refiled.
TEST(Capacity, FixedParticlesDraggedOntoOnePoint)
{
    auto world = make_world(fixed_radius(1));
    // Rows from the top down, so every particle below one has a higher index.
    for (float y = 58.0f; y >= 30.0f; y -= 4.0f)
        for (float x = 4.0f; x <= 76.0f; x += 4.0f) {
            add_particle(*world, x, y, 0);
            ASSERT_EQ(check_world(*world), "");
        }
    const int n = world->particle_count;
    ASSERT_GT(n, cell_capacity + 20);

    // Highest index first: the pile always holds higher indices than the
    // particle being dragged, so the pointer keeps it all the way.
    const float px = 40.0f;
    const float py = 10.0f;
    for (int i = n - 1; i >= 0; --i) {
        const float x = world->particles[i].x;
        const float y = world->particles[i].y;
        drag_along(*world, x, y, x, py);
        drag_along(*world, x, py, px, py);
        ASSERT_EQ(world->particles[i].x, px) << "particle " << i;
        ASSERT_EQ(world->particles[i].y, py) << "particle " << i;
    }
    const Cell pile = cell_of(*world, px, py);
    EXPECT_EQ(grid_cell(*world, pile.col, pile.row).count, cell_capacity);
    EXPECT_FALSE(all_filed_at_their_position(*world));

    for (int step = 0; step < 3; ++step) {
        physics_step(*world);
        ASSERT_EQ(check_world(*world), "");
    }
    EXPECT_EQ(grid_cell(*world, pile.col, pile.row).count, cell_capacity);

    while (world->particle_count > cell_capacity) {
        delete_particle_at(*world, px, py);
        ASSERT_EQ(check_world(*world), "");
    }
    physics_step(*world);
    ASSERT_EQ(check_world(*world), "");
    EXPECT_TRUE(all_filed_at_their_position(*world));
    EXPECT_EQ(grid_cell(*world, pile.col, pile.row).count, cell_capacity);
}

// ---- add_loose_particle ----

// Loose painting places every particle where add_particle would, with the
// same radius draws, and makes no joint: the same strokes painted both ways
// differ in the joint table alone.
TEST(AddLooseParticle, SameParticlesAsAddParticleWithoutJoints)
{
    auto joined = make_world(default_settings(), 7);
    auto loose = make_world(default_settings(), 7);
    const float points[][2] = {{40, 30}, {44, 30}, {44, 34}, {40, 30}, {0, 0}, {81, 61}, {42, 33}};
    for (const auto& p : points) {
        add_particle(*joined, p[0], p[1], 1);
        add_loose_particle(*loose, p[0], p[1], 1);
        ASSERT_EQ(check_world(*loose), "");
    }
    ASSERT_GT(joined->joint_count, 0);
    EXPECT_EQ(loose->joint_count, 0);
    joined->joint_count = 0;
    EXPECT_EQ(state_difference(*joined, *loose), "");
}

TEST(AddLooseParticle, FullTablesAndSpacingAddNothing)
{
    auto world = make_world(default_settings());
    add_loose_particle(*world, 40.0f, 30.0f, 0);
    const auto before = snapshot(*world);
    add_loose_particle(*world, 41.0f, 30.0f, 0);  // within twice max_radius
    EXPECT_EQ(state_difference(*world, *before), "");
    world->particle_count = max_particles;
    add_loose_particle(*world, 10.0f, 10.0f, 0);
    EXPECT_EQ(world->particle_count, max_particles);
    EXPECT_EQ(world->random_state, before->random_state);
}

// ---- join_particles ----

TEST(JoinParticles, TableOfCases)
{
    struct Case {
        const char* what;
        int a, b;
        JoinResult want;
    };
    // Particles 0 (10, 10), 1 (13, 14), 2 (30, 20); joint (0, 2) exists.
    const Case cases[] = {
        {"two free particles", 0, 1, JoinResult::joined},
        {"the other way round", 1, 0, JoinResult::joined},
        {"the same particle", 1, 1, JoinResult::same_particle},
        {"an existing joint", 0, 2, JoinResult::already_joined},
        {"an existing joint the other way round", 2, 0, JoinResult::already_joined},
        {"a negative index", -1, 1, JoinResult::no_particle},
        {"an index past the particles", 0, 3, JoinResult::no_particle},
        {"an index past the table", max_particles, 0, JoinResult::no_particle},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        auto world = make_world(weightless());
        place_particle(*world, 10.0f, 10.0f, 1.5f, 1);
        place_particle(*world, 13.0f, 14.0f, 1.5f, 0);
        place_particle(*world, 30.0f, 20.0f, 1.5f, 1);
        join(*world, 0, 2);
        const auto before = snapshot(*world);
        EXPECT_EQ(join_check(*world, c.a, c.b), c.want);
        EXPECT_EQ(state_difference(*world, *before), "") << "join_check changed the world";
        EXPECT_EQ(join_particles(*world, c.a, c.b), c.want);
        ASSERT_EQ(check_world(*world), "");
        if (c.want != JoinResult::joined) {
            EXPECT_EQ(state_difference(*world, *before), "");
            continue;
        }
        ASSERT_EQ(world->joint_count, 2);
        const Joint& j = world->joints[1];
        EXPECT_EQ(j.a, c.a);
        EXPECT_EQ(j.b, c.b);
        EXPECT_EQ(j.rest_sq, 25.0f);  // 3² + 4²
        EXPECT_EQ(world->joints[0].a, 0);
        EXPECT_EQ(world->joints[0].b, 2);
    }
}

// The rest length is the distance at the moment of joining, wherever the
// physics has taken the two since they were painted.
TEST(JoinParticles, RestLengthIsTheDistanceNow)
{
    auto world = make_world(default_settings());
    add_loose_particle(*world, 20.0f, 40.0f, 1);
    add_loose_particle(*world, 30.0f, 40.0f, 0);
    for (int k = 0; k < 200; ++k) physics_step(*world);
    const Particle& a = world->particles[0];
    const Particle& b = world->particles[1];
    ASSERT_NE(a.y, 40.0f);
    const float dx = a.x - b.x;
    const float dy = a.y - b.y;
    ASSERT_EQ(join_particles(*world, 0, 1), JoinResult::joined);
    EXPECT_EQ(world->joints[0].rest_sq, dx * dx + dy * dy);
}

TEST(JoinParticles, FullJointTableChangesNothing)
{
    auto world = make_world(weightless());
    place_particle(*world, 10.0f, 10.0f, 1.0f, 1);
    place_particle(*world, 20.0f, 10.0f, 1.0f, 1);
    place_particle(*world, 30.0f, 10.0f, 1.0f, 1);
    while (world->joint_count < max_joints - 1) join(*world, 0, 1);
    EXPECT_EQ(join_particles(*world, 1, 2), JoinResult::joined);
    ASSERT_EQ(world->joint_count, max_joints);
    const auto before = snapshot(*world);
    EXPECT_EQ(join_particles(*world, 0, 2), JoinResult::table_full);
    EXPECT_EQ(state_difference(*world, *before), "");
    // An existing pair is named as such even in a full table.
    EXPECT_EQ(join_particles(*world, 2, 1), JoinResult::already_joined);
}
