// Changes to the world that are not physics steps, as plain data: what the
// shell does to the world (each editing operation with its point and the
// values its buttons and modifiers gave, each key action that changes the
// world, each setting changed), so it can be kept, written to a file and done
// again. apply_edit carries an edit out through the same editing operations
// the shell calls, so the result is bit for bit that of calling them
// directly. Changes that replace the world whole (a scene load, undo, redo)
// are no edits: the kept past takes the new state itself (sim/timeline.h).
#pragma once

#include <string>

#include "config/settings.h"
#include "sim/world.h"

enum class EditKind : int {
    add_particle,        // add_particle(x, y, moving)
    add_loose_particle,  // add_loose_particle(x, y, moving)
    toggle_moving,       // toggle_moving(index)
    toggle_moving_at,    // toggle_moving_at(x, y)
    drag_particle,       // drag_particle(index, x, y)
    drag_particle_to,    // drag_particle_to(x, y)
    throw_particle,      // throw_particle(index, x, y): (x, y) is the velocity, field units per step
    unjoin_particle_at,  // unjoin_particle_at(x, y)
    delete_particle,     // delete_particle(index)
    delete_particle_at,  // delete_particle_at(x, y)
    join_particles,      // join_particles(index, other)
    clear_world,         // clear_world
    demo_scene,          // build_demo_scene(index): index is the scene's number
    set_settings,        // world.settings = settings, as the settings panel sets them
};
constexpr int edit_kind_count = static_cast<int>(EditKind::set_settings) + 1;

struct WorldEdit {
    EditKind kind = EditKind::clear_world;
    int index = -1;  // the particle, or the demo scene's number; -1 when unused
    int other = -1;  // join_particles: the second particle
    int moving = 0;  // add_particle, add_loose_particle: 1 moving, 0 fixed
    float x = 0.0f;  // the point, field units (throw_particle: the velocity, per step)
    float y = 0.0f;
    // set_settings only: the whole record the world takes, but for the window
    // size, which stays the world's (the window the program has; the physics
    // never reads it). Its field and max_radius are the world's own (the
    // panel keeps them; they size the grid).
    Settings settings{};
};

// The edits for what the shell does; each names the operation apply_edit calls.
WorldEdit edit_add(float x, float y, int moving, bool loose);
WorldEdit edit_toggle(int i);
WorldEdit edit_toggle_at(float x, float y);
WorldEdit edit_drag(int i, float x, float y);
WorldEdit edit_drag_to(float x, float y);
// The velocity as throw_particle takes it: a part that is not finite counts as
// 0, so the edit holds finite numbers only and gives the same throw.
WorldEdit edit_throw(int i, float vx, float vy);
WorldEdit edit_unjoin_at(float x, float y);
WorldEdit edit_delete(int i);
WorldEdit edit_delete_at(float x, float y);
WorldEdit edit_join(int a, int b);
WorldEdit edit_clear();
WorldEdit edit_demo_scene(int number);
WorldEdit edit_settings(const Settings& settings);

// Whether the edit changes anything but positions and velocities: every kind
// except the drags and the throw. The kept past stores less for a stretch of
// steps and edits that change only those.
bool edit_changes_tables(EditKind kind);

// Empty when the edit can be carried out on this world: an index names a
// particle of the table (join: two different ones), the point is finite, a
// demo scene's number is 1 ... demo_scene_count, `moving` is 0 or 1, and new
// settings keep the world's field and max_radius and pass the
// rules config.ini values are held to. Otherwise why not, in a few words.
std::string edit_problem(const World& world, const WorldEdit& edit);

// Carries the edit out by calling its operation; false, and the world
// unchanged, when edit_problem finds one. An edit recorded as the shell made
// it always applies to the world it was made on.
bool apply_edit(World& world, const WorldEdit& edit);
