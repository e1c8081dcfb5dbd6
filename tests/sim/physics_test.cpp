#include <gtest/gtest.h>

#include <climits>
#include <cmath>
#include <cstdlib>
#include <limits>
#include <new>
#include <vector>

#include "alloc_count.h"
#include "sim/sim_fixture.h"
#include "sim/world.h"
#include "test_support.h"

namespace {

float distance(const Particle& a, const Particle& b)
{
    return std::hypot(a.x - b.x, a.y - b.y);
}

}  // namespace

TEST(PhysicsStep, EmptyWorldChangesNothing)
{
    auto world = make_world(default_settings());
    auto before = snapshot(*world);
    physics_step(*world);
    EXPECT_EQ(state_difference(*world, *before), "");
    for (const GridCell& cell : world->grid.cells) EXPECT_EQ(cell.count, 0);
    EXPECT_EQ(check_world(*world), "");
}

// A step is the joint pass, then the collision pass, then integration, on a
// scene where every other order of the three gives another result.
TEST(PhysicsStep, PassesRunJointsThenCollisionsThenIntegration)
{
    const auto scene = [] {
        auto world = make_world(default_settings());
        place_particle(*world, 40.0f, 30.0f, 1.5f, 1);
        place_particle(*world, 42.0f, 30.5f, 1.2f, 1);
        place_particle(*world, 38.5f, 33.0f, 1.8f, 1);
        world->particles[0].prev_x = 39.9f;
        world->particles[2].prev_y = 33.2f;
        join(*world, 0, 1, 9.0f);
        join(*world, 2, 0, 1.0f);
        return world;
    };
    using Pass = void (*)(World&);
    const Pass relax = relax_joints, collide = resolve_collisions, move = integrate_and_regrid;
    const Pass orders[6][3] = {{relax, collide, move}, {relax, move, collide},
                               {collide, relax, move}, {collide, move, relax},
                               {move, relax, collide}, {move, collide, relax}};
    auto stepped = scene();
    physics_step(*stepped);
    ASSERT_EQ(check_world(*stepped), "");
    for (int k = 0; k < 6; ++k) {
        SCOPED_TRACE(k);
        auto world = scene();
        for (const Pass pass : orders[k]) pass(*world);
        if (k == 0)
            EXPECT_EQ(state_difference(*world, *stepped), "");
        else
            EXPECT_NE(state_difference(*world, *stepped), "");
    }
}

// Released at rest, the n-th step moves the particle down by
// gravity x (1 - damping^n) / (1 - damping); on the floor it stays put.
TEST(PhysicsStep, FallingParticleAcceleratesThenRestsOnFloor)
{
    const Settings s = default_settings();
    auto world = make_world(s);
    const float radius = 1.5f;
    ASSERT_EQ(place_particle(*world, 40.0f, 30.0f, radius, 1), 0);
    const Particle& p = world->particles[0];

    physics_step(*world);
    ASSERT_EQ(check_world(*world), "");
    EXPECT_NEAR(p.y, 29.999f, 1e-6);
    EXPECT_EQ(p.x, 40.0f);

    const float floor_y = radius + 1.0f;
    int step = 1;
    float last_y = p.y;
    while (p.y > floor_y && step < 1000) {
        physics_step(*world);
        ASSERT_EQ(check_world(*world), "");
        ++step;
        if (p.y > floor_y) {
            const double expected =
                s.gravity * (1.0 - std::pow(double{s.damping}, step)) / (1.0 - s.damping);
            // Single precision near y = 30 resolves 0.001 per step to about
            // 0.1%; the drift it causes stays below that share.
            EXPECT_NEAR(last_y - p.y, expected, 1e-3 * expected + 4e-6) << "step " << step;
        }
        last_y = p.y;
    }
    ASSERT_EQ(p.y, floor_y) << "never reached the floor";
    // Held on the floor, without rebounding, on every later step.
    for (int i = 0; i < 50; ++i) {
        physics_step(*world);
        ASSERT_EQ(check_world(*world), "");
        ASSERT_EQ(p.y, floor_y) << "step " << i << " after landing";
        ASSERT_EQ(p.x, 40.0f);
    }
}

struct WallCase {
    const char* name;
    int field_w, field_h;
    float radius;
    float x, y;
    float want_x, want_y;
};

// Fixed particles (put there by a drag) are set onto the walls by the next
// step and then stay.
TEST(Walls, FixedParticlesAreSetOntoTheWalls)
{
    const WallCase cases[] = {
        {"inside", 80, 60, 1.5f, 40.0f, 30.0f, 40.0f, 30.0f},
        {"on the lower walls", 80, 60, 1.5f, 2.5f, 2.5f, 2.5f, 2.5f},
        {"strip left of the wall", 80, 60, 1.5f, 0.5f, 30.0f, 2.5f, 30.0f},
        {"strip right of the wall", 80, 60, 1.5f, 80.7f, 30.0f, 78.5f, 30.0f},
        {"strip below the floor", 80, 60, 1.5f, 40.0f, 0.5f, 40.0f, 2.5f},
        {"strip above the ceiling", 80, 60, 1.5f, 40.0f, 60.9f, 40.0f, 58.5f},
        {"corner", 80, 60, 1.5f, 0.2f, 60.8f, 2.5f, 58.5f},
    };
    for (const WallCase& c : cases) {
        SCOPED_TRACE(c.name);
        auto world = make_world(default_settings());
        ASSERT_EQ(place_particle(*world, c.x, c.y, c.radius, 0), 0);
        const Particle& p = world->particles[0];
        for (int step = 0; step < 3; ++step) {
            physics_step(*world);
            ASSERT_EQ(check_world(*world), "");
            EXPECT_EQ(p.x, c.want_x);
            EXPECT_EQ(p.y, c.want_y);
            // The wall sets the position only.
            EXPECT_EQ(p.prev_x, c.x);
            EXPECT_EQ(p.prev_y, c.y);
            EXPECT_EQ(p.moving, 0);
        }
    }
}

// Narrower than 2 x radius + 1 (field 2, radius 1: walls at 2 and 1): the
// upper wall acts only when the lower one did not. So the first step sets
// the particle onto whichever wall the rule picks, and from then on each step
// sets it onto the other one.
TEST(Walls, ParticleTooWideForTheField)
{
    const WallCase cases[] = {
        {"left of both walls", 2, 60, 1.0f, 0.5f, 30.0f, 2.0f, 30.0f},
        {"between the walls", 2, 60, 1.0f, 1.5f, 30.0f, 2.0f, 30.0f},
        {"right of both walls", 2, 60, 1.0f, 5.0f, 30.0f, 1.0f, 30.0f},
        {"below both walls", 80, 2, 1.0f, 40.0f, 0.5f, 40.0f, 2.0f},
        {"above both walls", 80, 2, 1.0f, 40.0f, 5.0f, 40.0f, 1.0f},
    };
    for (const WallCase& c : cases) {
        SCOPED_TRACE(c.name);
        Settings s = default_settings();
        s.field_w = c.field_w;
        s.field_h = c.field_h;
        auto world = make_world(s);
        ASSERT_EQ(place_particle(*world, c.x, c.y, c.radius, 0), 0);
        const Particle& p = world->particles[0];
        float want_x = c.want_x;
        float want_y = c.want_y;
        for (int step = 0; step < 4; ++step) {
            physics_step(*world);
            ASSERT_EQ(check_world(*world), "");
            EXPECT_EQ(p.x, want_x) << "step " << step;
            EXPECT_EQ(p.y, want_y) << "step " << step;
            if (c.field_w == 2) want_x = 3.0f - want_x;
            if (c.field_h == 2) want_y = 3.0f - want_y;
        }
    }
}

// The wall leaves prev_x alone, so the next step's velocity is measured from
// the clamped position: a moving particle set onto a wall moves off it again.
TEST(Walls, MovingParticleKeepsPreviousPosition)
{
    auto world = make_world(weightless());
    ASSERT_EQ(place_particle(*world, 0.5f, 30.0f, 1.0f, 1), 0);
    const Particle& p = world->particles[0];
    physics_step(*world);
    ASSERT_EQ(check_world(*world), "");
    EXPECT_EQ(p.x, 2.0f);
    EXPECT_EQ(p.prev_x, 0.5f);
    physics_step(*world);
    ASSERT_EQ(check_world(*world), "");
    EXPECT_NEAR(p.x, 2.0f + 1.5f * 0.999f, 1e-6);
    EXPECT_EQ(p.prev_x, 2.0f);
}

struct PairCase {
    const char* name;
    float collide_k;
    float ax, ay, ar;
    int a_moving;
    float bx, by, br;
    int b_moving;
    float want_ax, want_bx;  // after one collision pass; y stays 10
};

// Radius-1 pairs at y = 10. Cells are 4 wide: x = 9 and 10.5 share column 3,
// x = 7 and 8.5 lie in columns 2 and 3. A same-cell pair is met twice per
// pass, the second time on the positions the first left; an adjacent-cell
// pair once.
TEST(Collisions, PairRuleAndHowOftenAPairIsMet)
{
    const PairCase cases[] = {
        // 1.5 apart: once leaves them 1.7333 apart, twice 1.8482.
        {"same cell, met twice", 0.1f, 9.0f, 10.0f, 1.0f, 1, 10.5f, 10.0f, 1.0f, 1,
         8.825897f, 10.674103f},
        {"adjacent cells, met once", 0.1f, 7.0f, 10.0f, 1.0f, 1, 8.5f, 10.0f, 1.0f, 1,
         6.883333f, 8.616667f},
        // From 3/14 on the first meeting leaves them touching or apart.
        {"same cell, collide_k 3/14", 3.0f / 14.0f, 9.0f, 10.0f, 1.0f, 1, 10.5f, 10.0f, 1.0f, 1,
         8.75f, 10.75f},
        {"same cell, collide_k 1/4", 0.25f, 9.0f, 10.0f, 1.0f, 1, 10.5f, 10.0f, 1.0f, 1,
         8.708333f, 10.791667f},
        {"adjacent cells, collide_k 1/4", 0.25f, 7.0f, 10.0f, 1.0f, 1, 8.5f, 10.0f, 1.0f, 1,
         6.708333f, 8.791667f},
        // Barely overlapping: collide_k x (R²/d - d) / mass = 0.002005 each.
        {"barely overlapping", 0.1f, 7.0f, 10.0f, 1.0f, 1, 8.99f, 10.0f, 1.0f, 1, 6.997995f,
         8.992005f},
        {"touching", 0.1f, 9.0f, 10.0f, 1.0f, 1, 11.0f, 10.0f, 1.0f, 1, 9.0f, 11.0f},
        {"apart", 0.1f, 9.0f, 10.0f, 1.0f, 1, 11.5f, 10.0f, 1.0f, 1, 9.0f, 11.5f},
        {"same centre", 0.1f, 9.0f, 10.0f, 1.0f, 1, 9.0f, 10.0f, 1.0f, 1, 9.0f, 9.0f},
        // Below sqrt(0.3) x R the push shrinks with the distance:
        // collide_k x (1/0.3 - 1) x d / mass = 0.11667 each at d = 0.5.
        {"deep overlap", 0.1f, 7.8f, 10.0f, 1.0f, 1, 8.3f, 10.0f, 1.0f, 1, 7.683333f,
         8.416667f},
        // Each share is divided by its own mass: radius 2 yields a quarter.
        {"unequal masses", 0.1f, 6.0f, 10.0f, 2.0f, 1, 8.0f, 10.0f, 1.0f, 1, 5.9375f, 8.25f},
        {"fixed and moving", 0.1f, 7.0f, 10.0f, 1.0f, 0, 8.5f, 10.0f, 1.0f, 1, 7.0f, 8.616667f},
        {"both fixed", 0.1f, 7.0f, 10.0f, 1.0f, 0, 8.5f, 10.0f, 1.0f, 0, 7.0f, 8.5f},
    };
    for (const PairCase& c : cases) {
        SCOPED_TRACE(c.name);
        Settings s = weightless();
        s.collide_k = c.collide_k;
        auto world = make_world(s);
        ASSERT_EQ(place_particle(*world, c.ax, c.ay, c.ar, c.a_moving), 0);
        ASSERT_EQ(place_particle(*world, c.bx, c.by, c.br, c.b_moving), 1);
        resolve_collisions(*world);
        ASSERT_EQ(check_world(*world), "");
        const Particle& a = world->particles[0];
        const Particle& b = world->particles[1];
        EXPECT_NEAR(a.x, c.want_ax, 2e-5);
        EXPECT_NEAR(b.x, c.want_bx, 2e-5);
        EXPECT_EQ(a.y, c.ay);
        EXPECT_EQ(b.y, c.by);
        // The pass moves positions only; the grid changes at integration.
        EXPECT_EQ(a.prev_x, c.ax);
        EXPECT_EQ(b.prev_x, c.bx);
    }
}

TEST(Collisions, DistancesAfterOneAndTwoMeetings)
{
    auto world = make_world(weightless());
    ASSERT_EQ(place_particle(*world, 7.0f, 10.0f, 1.0f, 1), 0);
    ASSERT_EQ(place_particle(*world, 8.5f, 10.0f, 1.0f, 1), 1);
    ASSERT_EQ(place_particle(*world, 29.0f, 10.0f, 1.0f, 1), 2);
    ASSERT_EQ(place_particle(*world, 30.5f, 10.0f, 1.0f, 1), 3);
    ASSERT_NE(world->particles[0].cell_col, world->particles[1].cell_col);
    ASSERT_EQ(world->particles[2].cell_col, world->particles[3].cell_col);
    resolve_collisions(*world);
    ASSERT_EQ(check_world(*world), "");
    EXPECT_NEAR(distance(world->particles[0], world->particles[1]), 1.7333f, 1e-4);
    EXPECT_NEAR(distance(world->particles[2], world->particles[3]), 1.8482f, 1e-4);
    // Equal masses: both ends of each pair moved the same distance outwards.
    EXPECT_NEAR(7.0f - world->particles[0].x, world->particles[1].x - 8.5f, 1e-5);
    EXPECT_NEAR(29.0f - world->particles[2].x, world->particles[3].x - 30.5f, 1e-5);
}

// Pairs are met in a fixed order and each sees the positions earlier ones
// left. The expected positions come from applying the pair rule in that
// order; first-to-last or reversed orders end 0.005 to 0.06 away.
TEST(Collisions, TraversalOrderIsPinned)
{
    struct Start {
        float x, y, radius;
    };
    struct Case {
        const char* name;
        std::vector<Start> start;
        std::vector<Start> want;  // radius unused
    };
    const Case cases[] = {
        // One cell, filed p, q, r; met as (r,q) (r,p) (q,r) (q,p) (p,r) (p,q).
        {"three in one cell",
         {{16.5f, 17.0f, 1.0f}, {17.7f, 17.4f, 1.0f}, {18.9f, 17.0f, 1.0f}},
         {{16.189666f, 16.840792f, 0}, {17.755564f, 17.644131f, 0}, {19.154769f, 16.915077f, 0}}},
        // a in (5,5) meets b in (5,6) before c in (4,4): (col, row + 1) comes
        // before (col - 1, row - 1); cells of lower columns only reach a from its side.
        {"across neighbour cells",
         {{16.5f, 18.5f, 1.5f}, {16.8f, 20.3f, 1.5f}, {15.5f, 15.8f, 1.5f}},
         {{16.48579f, 18.386063f, 0}, {16.822703f, 20.436216f, 0}, {15.491507f, 15.777721f, 0}}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        auto world = make_world(weightless());
        for (const Start& st : c.start) ASSERT_GE(place_particle(*world, st.x, st.y, st.radius, 1), 0);
        resolve_collisions(*world);
        ASSERT_EQ(check_world(*world), "");
        for (std::size_t i = 0; i < c.want.size(); ++i) {
            EXPECT_NEAR(world->particles[i].x, c.want[i].x, 1e-4) << "particle " << i;
            EXPECT_NEAR(world->particles[i].y, c.want[i].y, 1e-4) << "particle " << i;
        }
    }
}

struct JointCase {
    const char* name;
    int a_moving, b_moving;
    float a_radius, b_radius;
    float rest_sq;
    float want_ax, want_bx;  // A starts at x = 10, B at x = 14, both at y = 30
};

// f = joint_k x (rest_sq - d_sq); each moving end moves by its own mass
// times the shared term dx x f.
TEST(Joints, OneJointMovesOnlyMovingEnds)
{
    const JointCase cases[] = {
        {"at rest", 1, 1, 1.0f, 1.0f, 16.0f, 10.0f, 14.0f},
        {"fixed, moving: stretched", 0, 1, 1.0f, 1.5f, 9.0f, 10.0f, 13.937f},
        {"moving, fixed: stretched", 1, 0, 1.5f, 1.0f, 9.0f, 10.063f, 14.0f},
        {"both moving: compressed, mass 1 and 4", 1, 1, 1.0f, 2.0f, 25.0f, 9.964f, 14.144f},
        {"both fixed", 0, 0, 1.0f, 1.0f, 9.0f, 10.0f, 14.0f},
    };
    for (const JointCase& c : cases) {
        SCOPED_TRACE(c.name);
        Settings s = weightless();
        s.joint_k = 0.001f;
        auto world = make_world(s);
        ASSERT_EQ(place_particle(*world, 10.0f, 30.0f, c.a_radius, c.a_moving), 0);
        ASSERT_EQ(place_particle(*world, 14.0f, 30.0f, c.b_radius, c.b_moving), 1);
        join(*world, 0, 1, c.rest_sq);
        relax_joints(*world);
        ASSERT_EQ(check_world(*world), "");
        EXPECT_NEAR(world->particles[0].x, c.want_ax, 1e-5);
        EXPECT_NEAR(world->particles[1].x, c.want_bx, 1e-5);
        EXPECT_EQ(world->particles[0].y, 30.0f);
        EXPECT_EQ(world->particles[1].y, 30.0f);
    }
}

// A joint made at its rest length exerts nothing through a whole step, and
// a pair jointed at rest without gravity stays exactly where it is.
TEST(Joints, JointAtRestLengthExertsNothing)
{
    auto world = make_world(weightless());
    ASSERT_EQ(place_particle(*world, 10.0f, 10.0f, 1.0f, 1), 0);
    ASSERT_EQ(place_particle(*world, 13.0f, 14.0f, 1.0f, 1), 1);
    join(*world, 0, 1);
    EXPECT_EQ(world->joints[0].rest_sq, 25.0f);
    auto before = snapshot(*world);
    for (int i = 0; i < 10; ++i) {
        physics_step(*world);
        ASSERT_EQ(check_world(*world), "");
    }
    EXPECT_EQ(state_difference(*world, *before), "");
}

// Joints are relaxed in table order, in place: the second joint sees where
// the first put their shared particle. Reversed, particle 1 would end at
// (14.959, 30.043).
TEST(Joints, TableOrderInPlace)
{
    Settings s = weightless();
    s.joint_k = 0.002f;
    auto world = make_world(s);
    ASSERT_EQ(place_particle(*world, 10.0f, 30.0f, 1.0f, 0), 0);
    ASSERT_EQ(place_particle(*world, 15.0f, 30.0f, 1.5f, 1), 1);
    ASSERT_EQ(place_particle(*world, 20.0f, 31.0f, 1.0f, 1), 2);
    join(*world, 0, 1, 16.0f);
    join(*world, 1, 2, 16.0f);
    relax_joints(*world);
    ASSERT_EQ(check_world(*world), "");
    EXPECT_EQ(world->particles[0].x, 10.0f);
    EXPECT_EQ(world->particles[0].y, 30.0f);
    EXPECT_NEAR(world->particles[1].x, 15.07998f, 1e-4);
    EXPECT_NEAR(world->particles[1].y, 30.054297f, 1e-4);
    EXPECT_NEAR(world->particles[2].x, 19.874453f, 1e-4);
    EXPECT_NEAR(world->particles[2].y, 30.975868f, 1e-4);
}

// Crossing a cell border refiles the particle: out of its old cell as
// grid_remove does it (the last entry takes its place), last into the new one.
TEST(Regrid, ParticleCrossingABorderIsRefiled)
{
    auto world = make_world(weightless());
    // Column 1 (x < 4) holds p, q, r; column 2 holds s.
    ASSERT_EQ(place_particle(*world, 3.95f, 30.0f, 1.0f, 1), 0);
    ASSERT_EQ(place_particle(*world, 2.0f, 28.5f, 1.0f, 0), 1);
    ASSERT_EQ(place_particle(*world, 2.0f, 31.5f, 1.0f, 0), 2);
    ASSERT_EQ(place_particle(*world, 6.5f, 29.0f, 1.0f, 0), 3);
    world->particles[0].prev_x = 3.85f;  // moving right by 0.1 per step
    const Cell old_cell{world->particles[0].cell_col, world->particles[0].cell_row};
    ASSERT_EQ(old_cell.col, 1);
    ASSERT_EQ(cell_entries(*world, old_cell), (std::vector<int>{0, 1, 2}));

    physics_step(*world);
    ASSERT_EQ(check_world(*world), "");
    const Particle& p = world->particles[0];
    EXPECT_GT(p.x, 4.0f);
    EXPECT_EQ(p.cell_col, 2);
    EXPECT_EQ(p.cell_row, old_cell.row);
    EXPECT_EQ(cell_entries(*world, old_cell), (std::vector<int>{2, 1}));
    EXPECT_EQ(cell_entries(*world, 2, old_cell.row), (std::vector<int>{3, 0}));

    // A particle that stays within its cell is not touched in the grid.
    physics_step(*world);
    ASSERT_EQ(check_world(*world), "");
    EXPECT_EQ(cell_entries(*world, 2, old_cell.row), (std::vector<int>{3, 0}));
}

// A particle whose new cell is full stays filed where it was, and is refiled
// by a later step once the cell has room.
TEST(Regrid, FullCellKeepsParticleFiledUntilThereIsRoom)
{
    Settings s = weightless();
    s.collide_k = 0.0f;
    auto world = make_world(s);
    ASSERT_EQ(place_particle(*world, 15.95f, 17.0f, 1.0f, 1), 0);  // cell (4, 5)
    world->particles[0].prev_x = 15.85f;                           // heading into (5, 5)
    for (int i = 0; i < cell_capacity; ++i)
        ASSERT_EQ(place_particle(*world, 18.0f, 18.5f, 1.0f, 0), i + 1);
    const Cell full = cell_of(*world, 18.0f, 18.5f);
    ASSERT_EQ(grid_cell(*world, full.col, full.row).count, cell_capacity);
    const Particle& p = world->particles[0];
    ASSERT_EQ(p.cell_col, 4);

    for (int i = 0; i < 3; ++i) {
        physics_step(*world);
        ASSERT_EQ(check_world(*world), "");
        EXPECT_EQ(cell_of(*world, p.x, p.y).col, full.col);
        EXPECT_EQ(p.cell_col, 4);
        EXPECT_EQ(p.cell_row, 5);
        EXPECT_EQ(grid_cell(*world, full.col, full.row).count, cell_capacity);
    }
    delete_particle_at(*world, 18.0f, 18.5f);
    ASSERT_EQ(check_world(*world), "");
    ASSERT_EQ(grid_cell(*world, full.col, full.row).count, cell_capacity - 1);
    EXPECT_EQ(p.cell_col, 4);

    physics_step(*world);
    ASSERT_EQ(check_world(*world), "");
    EXPECT_EQ(p.cell_col, full.col);
    EXPECT_EQ(p.cell_row, full.row);
    EXPECT_EQ(cell_entries(*world, full).back(), 0);
    EXPECT_EQ(grid_cell(*world, 4, 5).count, 0);
}

// Without collisions every particle falls onto the floor row, and waves of
// them pile more than a cell holds into each floor cell. The grid stays
// consistent throughout; the overflow stays filed in the cells above.
TEST(Regrid, FloorPileWithoutCollisionsOverfillsCells)
{
    Settings s = default_settings();
    s.field_w = 16;
    s.collide_k = 0.0f;  // phys_obj = 0
    s.gravity = 0.05f;   // to reach the floor sooner
    auto world = make_world(s);
    for (int wave = 0; wave < 10; ++wave) {
        for (float y = 8.0f; y <= 56.0f; y += 4.0f)
            for (float x = 2.5f; x <= 14.5f; x += 4.0f) {
                add_particle(*world, x, y, 1);
                ASSERT_EQ(check_world(*world), "");
            }
        for (int step = 0; step < 100; ++step) {
            physics_step(*world);
            ASSERT_EQ(check_world(*world), "") << "wave " << wave << " step " << step;
        }
    }
    ASSERT_GT(world->particle_count, 4 * cell_capacity);
    int full_floor_cells = 0;
    int misfiled = 0;
    for (int col = 1; col <= world->grid.grid_cols; ++col)
        if (grid_cell(*world, col, 1).count == cell_capacity) ++full_floor_cells;
    for (int i = 0; i < world->particle_count; ++i) {
        const Particle& p = world->particles[i];
        const Cell c = cell_of(*world, p.x, p.y);
        if (c.col != p.cell_col || c.row != p.cell_row) {
            ++misfiled;
            // Only a full cell turns a particle away.
            EXPECT_EQ(grid_cell(*world, c.col, c.row).count, cell_capacity) << "particle " << i;
        }
    }
    EXPECT_GT(full_floor_cells, 0);
    EXPECT_GT(misfiled, 0);
}

// Every value a step leaves is finite, and check_world finds nothing.
void expect_all_finite(const World& world, int step)
{
    for (int i = 0; i < world.particle_count; ++i) {
        const Particle& p = world.particles[i];
        ASSERT_TRUE(std::isfinite(p.x) && std::isfinite(p.y) && std::isfinite(p.prev_x) &&
                    std::isfinite(p.prev_y))
            << "particle " << i << " after step " << step;
    }
    for (int j = 0; j < world.joint_count; ++j)
        ASSERT_TRUE(std::isfinite(world.joints[j].rest_sq)) << "joint " << j;
    ASSERT_EQ(check_world(world), "") << "step " << step;
}

// The stiffest settings the configuration accepts (joint_force and phys_obj
// at the 32-bit limit, no damping) on a jointed pile: corrections overflow
// within a step, yet after every step each value is finite, and at the end
// every particle can still be hit and deleted at its centre.
TEST(Robustness, StiffSettingsKeepEveryValueFinite)
{
    Settings s = default_settings();
    s.joint_k = static_cast<float>(INT_MAX * 0.0000001);
    s.collide_k = static_cast<float>(INT_MAX * 0.001);
    s.damping = 1.0f;
    auto world = make_world(s);
    for (float y = 10.0f; y <= 50.0f; y += 4.5f)
        for (float x = 10.0f; x <= 70.0f; x += 4.5f) add_particle(*world, x, y, 1);
    add_particle(*world, 5.0f, 55.0f, 0);
    ASSERT_EQ(check_world(*world), "");
    ASSERT_GT(world->joint_count, 100);
    drag_particle_to(*world, 10.5f, 10.0f);
    for (int step = 0; step < 10000; ++step) {
        physics_step(*world);
        expect_all_finite(*world, step);
        if (HasFatalFailure()) return;
    }
    // Each deletion at the last particle's centre takes one particle (the
    // lowest-indexed one there), until none is left.
    while (world->particle_count > 0) {
        const int n = world->particle_count;
        const Particle& last = world->particles[n - 1];
        ASSERT_GE(hit_test(*world, last.x, last.y), 0) << "particle " << n - 1;
        delete_particle_at(*world, last.x, last.y);
        ASSERT_EQ(world->particle_count, n - 1);
    }
    EXPECT_EQ(check_world(*world), "");
}

// A joint correction that overflows: both ends go back to where they were one
// step ago and stop there, with every value finite.
TEST(Robustness, OverflowingJointStopsItsEnds)
{
    Settings s = weightless();
    s.joint_k = static_cast<float>(INT_MAX * 0.0000001);
    s.max_radius = 1000000;
    auto world = make_world(s);
    ASSERT_EQ(place_particle(*world, 30.0f, 30.0f, 100000.0f, 1), 0);
    ASSERT_EQ(place_particle(*world, 50.0f, 30.0f, 100000.0f, 1), 1);
    world->particles[0].prev_x = 29.0f;
    join(*world, 0, 1, 1e30f);
    relax_joints(*world);
    ASSERT_FALSE(std::isfinite(world->particles[0].x) && std::isfinite(world->particles[1].x));
    integrate_and_regrid(*world);
    expect_all_finite(*world, 0);
    // Back where the step began, held by the walls (the field is far
    // narrower than these particles), and at rest.
    for (const Particle& p : {world->particles[0], world->particles[1]}) {
        EXPECT_EQ(p.x, 100001.0f);
        EXPECT_EQ(p.x, p.prev_x);
        EXPECT_EQ(p.y, p.prev_y);
    }
}

// A NaN left by the joint pass meets a neighbour in the collision pass: the
// pair test fails for NaN, so the neighbour is not pushed.
TEST(Robustness, NotANumberPushesNoNeighbour)
{
    auto world = make_world(weightless());
    ASSERT_EQ(place_particle(*world, 40.0f, 30.0f, 1.5f, 1), 0);
    ASSERT_EQ(place_particle(*world, 41.0f, 30.0f, 1.5f, 1), 1);
    ASSERT_EQ(place_particle(*world, 39.0f, 30.0f, 1.5f, 1), 2);
    world->particles[0].x = std::numeric_limits<float>::quiet_NaN();
    const Particle b = world->particles[1];
    const Particle c = world->particles[2];
    resolve_collisions(*world);
    // 1 and 2 still push each other apart, by equal amounts, and no NaN reaches them.
    EXPECT_TRUE(std::isfinite(world->particles[1].x) && std::isfinite(world->particles[2].x));
    EXPECT_FLOAT_EQ(world->particles[1].x - b.x, c.x - world->particles[2].x);
    EXPECT_EQ(world->particles[1].y, b.y);
}

// Integration overflow, and values already non-finite however they came: after
// one step every particle, fixed or moving, is finite, held by the walls.
TEST(Robustness, NonFiniteValuesAreFiniteAfterOneStep)
{
    const float inf = std::numeric_limits<float>::infinity();
    const float nan = std::numeric_limits<float>::quiet_NaN();
    auto world = make_world(default_settings());
    const float xs[] = {nan, inf, -inf, 40.0f, nan, 3e38f, -3e38f};
    const float ys[] = {30.0f, 30.0f, nan, inf, -inf, 3e38f, -3e38f};
    for (int i = 0; i < 7; ++i) {
        ASSERT_EQ(place_particle(*world, xs[i], ys[i], 1.5f, i % 2), i);
        // A fixed particle's previous position is only read once it moves.
        if (i % 2 == 0) world->particles[i].prev_x = world->particles[i].prev_y = 20.0f;
    }
    // Finite, but the next step's velocity overflows.
    world->particles[5].prev_x = -3e38f;
    world->particles[6].prev_y = 3e38f;
    world->particles[5].moving = 1;
    world->particles[6].moving = 1;
    ASSERT_EQ(place_particle(*world, 40.0f, 30.0f, 1.5f, 1), 7);
    ASSERT_EQ(place_particle(*world, 41.0f, 30.0f, 1.5f, 1), 8);
    world->particles[8].prev_x = nan;
    for (int i = 0; i < 7; ++i) join(*world, i, 7, 4.0f);
    join(*world, 8, 7, 4.0f);
    EXPECT_NE(check_world(*world), "") << "non-finite values are reported";
    for (int step = 0; step < 50; ++step) {
        physics_step(*world);
        expect_all_finite(*world, step);
        if (HasFatalFailure()) return;
    }
    for (int i = 0; i < world->particle_count; ++i) {
        const Particle& p = world->particles[i];
        EXPECT_TRUE(p.x >= p.radius + 1.0f && p.x <= 80.0f - p.radius) << i;
        EXPECT_TRUE(p.y >= p.radius + 1.0f && p.y <= 60.0f - p.radius) << i;
    }
}

// physics_step and every editing operation run on the fixed tables alone.
TEST(NoAllocation, PhysicsStepAndEditing)
{
    auto world = make_world(default_settings());
    for (float y = 20.0f; y <= 40.0f; y += 4.5f)
        for (float x = 10.0f; x <= 70.0f; x += 4.5f) {
            add_particle(*world, x, y, 1);
            ASSERT_EQ(check_world(*world), "");
        }
    ASSERT_GT(world->joint_count, 50);
    const float px = world->particles[20].x;
    const float py = world->particles[20].y;

    const std::uint64_t before_probe = allocation_count();
    int* volatile probe = new int(0);  // the counter itself must see allocations
    delete probe;
    ASSERT_EQ(allocation_count() - before_probe, 1u);

    struct Op {
        const char* name;
        void (*run)(World&, float, float);
    };
    const Op ops[] = {
        {"physics_step", [](World& w, float, float) { physics_step(w); }},
        {"add_particle", [](World& w, float, float) { add_particle(w, 40.0f, 55.0f, 1); }},
        {"add_particle refused", [](World& w, float x, float y) { add_particle(w, x, y, 1); }},
        {"hit_test", [](World& w, float x, float y) { (void)hit_test(w, x, y); }},
        {"toggle_moving_at", toggle_moving_at},
        {"drag_particle_to", [](World& w, float x, float y) { drag_particle_to(w, x + 0.5f, y); }},
        {"unjoin_particle_at", unjoin_particle_at},
        {"remove_joints_of", [](World& w, float, float) { remove_joints_of(w, 3); }},
        {"delete_particle_at", delete_particle_at},
    };
    for (const Op& op : ops) {
        for (int i = 0; i < 5; ++i) {
            const std::uint64_t before = allocation_count();
            op.run(*world, px, py);
            EXPECT_EQ(allocation_count() - before, 0u) << op.name;
            ASSERT_EQ(check_world(*world), "") << op.name;
        }
    }
}
