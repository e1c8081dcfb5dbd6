// The simulation: particle and joint tables, the spatial grid that files every
// particle under the cell of its centre, the physics step and the editing
// operations. Everything works on a World passed explicitly; the application
// owns the single instance.
#pragma once

#include <array>
#include <cstdint>
#include <string>
#include <vector>

#include "config/settings.h"
#include "sim/cell.h"
#include "sim/collision_waves.h"
#include "sim/joint_order.h"

// Table capacities, fixed at start-up; nothing grows afterwards.
constexpr int max_particles = 10000;
constexpr int max_joints = 10000;
constexpr int cell_capacity = 99;  // entries per grid cell

struct Particle {
    float radius;              // field units, min_radius <= radius <= max_radius
    float mass;                // radius squared
    int moving;                // 0: fixed in place (drawn red); 1: moving (green)
    float x, y;                // centre, field units
    float prev_x, prev_y;      // centre one step ago; x - prev_x is the velocity per step
    int cell_col, cell_row;    // the grid cell this particle is filed under
};

struct Joint {
    int a;          // first particle (at creation: the existing neighbour)
    int b;          // second particle (at creation: the new one)
    float rest_sq;  // squared centre distance when the joint was made, field units²
};

struct GridCell {
    int count;
    int entries[cell_capacity];  // particle indices, in the order they were filed
};

struct SpatialGrid {
    long long cell_size = 0;   // 2 x max_radius, field units (64 bits: max_radius may be huge)
    double inv_cell_size = 0;  // 1 / cell_size, taken once so every cell_of computes alike
    int grid_cols = 0;         // columns 1 ... grid_cols hold particles
    int grid_rows = 0;         // rows 1 ... grid_rows hold particles
    std::vector<GridCell> cells;  // (grid_cols + 1) x (grid_rows + 1), index col * grid_rows + row
    // One bit per cell of `cells`, set while the cell lists a particle, so a
    // walk over the grid skips empty cells 64 at a time. grid_insert and
    // grid_remove keep it.
    std::vector<std::uint64_t> filled;
    int filled_cells = 0;  // the bits set in `filled`, kept alongside them
};

// What a world is: what a scene file holds and an undo snapshot keeps
// (sim/scene_file.h, sim/history.h), and what two worlds must share to be
// the same (state_difference). Only the first particle_count and
// joint_count records are part of it.
struct WorldState {
    Settings settings{};
    std::array<Particle, max_particles> particles{};
    int particle_count = 0;
    std::array<Joint, max_joints> joints{};
    int joint_count = 0;
    SpatialGrid grid;
    std::uint64_t random_state = 0;
};

// What the physics step keeps for itself between and within its passes,
// sized for the grid by world_init. No part of the world's state: whatever
// it holds, the step's results are the same.
struct StepScratch {
    // Floats per vector in the step's fast paths, the collision pass's lanes
    // and the integration's moves: widest_vector_width() unless set
    // otherwise (tests run both).
    int vector_width = 4;
    CollisionWaves waves;    // the collision pass in waves
    JointOrder joint_order;  // the joint pass in levels
};

// A world: its state, and beside it the scratch its step works in.
struct World : WorldState, StepScratch {};

// ---- World store and grid (world.cpp) ----

// Allocates the grid for the settings and empties the tables; seeds the
// random source from the calendar time, or from `seed` for repeatable runs.
void world_init(World& world, const Settings& settings);
void world_init(World& world, const Settings& settings, unsigned seed);
// Next draw of the world's random source, uniform over 0 ... 32767.
int random_draw(World& world);
// 8 where the processor runs 256-bit vectors (AVX2), otherwise 4: the
// widest vector_width this processor runs.
int widest_vector_width();

// The grid cell of a point; points outside the grid (or not finite) are held
// to the nearest cell of the grid, so the result is always a valid cell.
// Inline: the integration pass asks it for every particle on every step.
inline Cell cell_of(const World& world, float x, float y)
{
    // trunc(v) + 1 held to 1 ... hi; NaN goes to 1. The range is tested first,
    // so the conversion to int, which truncates as std::trunc does at a
    // fraction of its cost, only meets values it represents exactly.
    const auto clamped_index = [](double v, int hi) {
        if (!(v >= 0.0)) return 1;
        if (v >= hi) return hi;
        return static_cast<int>(v) + 1;
    };
    // Reciprocal and product in double precision, never rounded to float.
    const double inv = world.grid.inv_cell_size;
    return Cell{clamped_index(static_cast<double>(x) * inv, world.grid.grid_cols),
                clamped_index(static_cast<double>(y) * inv, world.grid.grid_rows)};
}
inline GridCell& grid_cell(World& world, int col, int row)
{
    return world.grid.cells[static_cast<std::size_t>(col) * world.grid.grid_rows + row];
}
inline const GridCell& grid_cell(const World& world, int col, int row)
{
    return world.grid.cells[static_cast<std::size_t>(col) * world.grid.grid_rows + row];
}
// Files particle i last in the cell; false, and nothing changed, when the cell is full.
bool grid_insert(World& world, int col, int row, int i);
// Takes particle i out of the cell: the cell's last entry moves into its place.
void grid_remove(World& world, int col, int row, int i);
// Sets a cell's count, and its filled bit with it, for code that refills
// cells whole (restoring a snapshot, loading a scene, clearing the field).
void grid_set_count(World& world, int col, int row, int count);
// Files particle i last in cell c, out of the cell it was filed under (its
// own cell too, which puts it last there). Into another cell that is full it
// stays filed where it was, for a later step to refile once there is room.
void refile_particle(World& world, int i, Cell c);

// Empty when every invariant of the tables and the grid holds, otherwise a
// short description of the first violation found. For tests and fuzzers.
std::string check_world(const World& world);

// ---- Comparing and copying states (world_state.cpp) ----

// Empty when the two states are the same bit for bit: the settings, the
// counts, the records in use, the random source, the grid's geometry, every
// cell's entries in use, in their order, and the filled-cell marks.
// Otherwise the first difference found, named, for a test's or a fuzzer's
// report.
std::string state_difference(const WorldState& a, const WorldState& b);
// Makes `to` hold the state of `from`, copying only the records in use
// (state_difference then finds none); the scratch is left as it is.
void copy_state(WorldState& to, const WorldState& from);

// ---- Physics step (physics.cpp) ----

// Advances the world by one fixed step: joints, collisions, integration.
// (The same step on worker threads, with the same results: sim/threaded_step.h.)
void physics_step(World& world);
// Pulls or pushes the ends of every joint towards its rest length, with
// the results of taking the joints in table order (sim/joint_order.h).
void relax_joints(World& world);
// The same pass taken in table order.
void relax_joints_in_table_order(World& world);
// Pushes apart every overlapping pair found through the grid: in waves of
// cells side by side where that pays (sim/collision_waves.h), otherwise by
// the walk below, with the same results either way.
void resolve_collisions(World& world);
// The pass as one walk over the grid, column by column, rows upwards; for
// each home cell its entries last filed first, each against the candidates
// of the home cell and the four neighbours not visited from their side.
void resolve_collisions_by_walk(World& world);
// The walk's work for one home cell: every pair its entries make with the
// home cell and the four neighbours not visited from their own side.
// Touches only the particles filed in columns col - 1 and col, rows
// row - 1 ... row + 1.
void collide_home_cell(World& world, int col, int row);
// Moves moving particles (damping, gravity), applies the walls, refiles.
void integrate_and_regrid(World& world);
// The refiling of the integration pass: files movers[k] under cells[k], for
// k = 0 ... count - 1 in that order, where that cell is another and has room.
void refile_movers(World& world, const int* movers, const Cell* cells, int count);

// ---- Editing (edit.cpp) ----

// Adds one particle at (px, py) jointed to up to two nearest neighbours, or
// nothing when another centre is too close, the table or the target cell is full.
void add_particle(World& world, float px, float py, int moving);
// The same without the joints: a loose particle, placed and drawn as
// add_particle would place it.
void add_loose_particle(World& world, float px, float py, int moving);
// Lowest-indexed particle strictly inside whose circle (px, py) lies, or -1.
int hit_test(const World& world, float px, float py);
// Where the path from (ax, ay) to (bx, by) first comes strictly inside the
// particle's circle, as a share 0 ... 1 of the path; -1 when it never does.
double path_entry(const Particle& p, float ax, float ay, float bx, float by);
// The particle the path enters first (the lowest index among those entered at
// the same point), or -1; a path of no length is hit_test at its point.
int hit_test_path(const World& world, float ax, float ay, float bx, float by);
// Switches the particle under the point, or particle i, between fixed and moving.
void toggle_moving_at(World& world, float px, float py);
void toggle_moving(World& world, int i);
// Moves the particle under the point, or particle i, to the point, at rest.
void drag_particle_to(World& world, float px, float py);
void drag_particle(World& world, int i, float px, float py);
// Gives particle i a velocity, field units per step, as its last step's
// motion: anything not finite counts as 0, and the speed is held to max_radius.
void throw_particle(World& world, int i, float vx, float vy);
// Removes every joint of the particle under the point.
void unjoin_particle_at(World& world, float px, float py);
// Deletes the particle under the point, or particle i; later particles move
// down by one.
void delete_particle_at(World& world, float px, float py);
void delete_particle(World& world, int i);
// Removes every joint with particle p at either end, keeping the others in order.
void remove_joints_of(World& world, int p);
// Removes every particle and joint; the random source is left as it is.
void clear_world(World& world);

// What join_particles did, or why it did nothing.
enum class JoinResult {
    joined,
    no_particle,     // an index outside the particle table
    same_particle,
    already_joined,  // a joint between the two exists, either way round
    table_full,      // max_joints joints already
};
// Whether join_particles(world, a, b) would join them, without changing anything.
JoinResult join_check(const World& world, int a, int b);
// Appends a joint from particle a to particle b at rest at their present
// centre distance, or changes nothing and says why not.
JoinResult join_particles(World& world, int a, int b);
