/*
 * Turns requests to change the world into plain WorldEdit records, and carries such records out.
 * The edit_ builders only fill in fields and check almost nothing. The checking waits until
 * edit_problem sees the record together with the world it is meant for, since an index that is
 * good in one world may name nothing in another. apply_edit runs that check first and then passes
 * the fields to the matching world operation, so a refused edit leaves the world as it was.
 */
#include "sim/world_edit.h"

#include <cmath>

#include "sim/demo_scenes.h"

namespace {

// Fields not set here keep the defaults of WorldEdit, so index and other stay -1 and name no
// particle.
WorldEdit at_point(EditKind kind, float x, float y)
{
    WorldEdit e;
    e.kind = kind;
    e.x = x;
    e.y = y;
    return e;
}

WorldEdit on_particle(EditKind kind, int i)
{
    WorldEdit e;
    e.kind = kind;
    e.index = i;
    return e;
}

// With a particle_count of 3 the indices 0, 1 and 2 pass; 3 and the default -1 do not.
bool names_particle(const World& world, int i)
{
    return i >= 0 && i < world.particle_count;
}

// Which fields each kind reads.
bool uses_point(EditKind kind)
{
    switch (kind) {
    case EditKind::toggle_moving:
    case EditKind::delete_particle:
    case EditKind::join_particles:
    case EditKind::clear_world:
    case EditKind::demo_scene:
    case EditKind::set_settings: return false;
    // A kind not listed above counts as reading the point, so a new kind without one must be added
    // to the list or a non-finite x or y will refuse it.
    default: return true;
    }
}

bool uses_particle(EditKind kind)
{
    switch (kind) {
    case EditKind::toggle_moving:
    case EditKind::drag_particle:
    case EditKind::throw_particle:
    case EditKind::delete_particle:
    case EditKind::join_particles: return true;
    // Here the default is the other way round: a new kind that takes a particle index must be
    // listed, or its index goes unchecked. demo_scene stays out because its index is a scene
    // number.
    default: return false;
    }
}

std::string settings_problem(const World& world, const Settings& s)
{
    const Settings& w = world.settings;
    if (s.field_w != w.field_w || s.field_h != w.field_h || s.max_radius != w.max_radius)
        return "settings with another field or max_radius than the world's";
    // NaN and infinity are turned away here, before settings_are_safe is asked.
    for (const float v : {s.gravity, s.collide_k, s.joint_k, s.damping})
        if (!std::isfinite(v)) return "a physics setting that is not finite";
    std::string why;
    if (!settings_are_safe(s, why)) return why;
    return "";
}

}  // namespace

WorldEdit edit_add(float x, float y, int moving, bool loose)
{
    WorldEdit e = at_point(loose ? EditKind::add_loose_particle : EditKind::add_particle, x, y);
    // The value is stored as given: edit_add(3, 4, 2, false) still builds an edit, and
    // edit_problem then refuses it because moving is 2.
    e.moving = moving;
    return e;
}

WorldEdit edit_toggle(int i)
{
    return on_particle(EditKind::toggle_moving, i);
}

WorldEdit edit_toggle_at(float x, float y)
{
    return at_point(EditKind::toggle_moving_at, x, y);
}

WorldEdit edit_drag(int i, float x, float y)
{
    WorldEdit e = at_point(EditKind::drag_particle, x, y);
    e.index = i;
    return e;
}

WorldEdit edit_drag_to(float x, float y)
{
    return at_point(EditKind::drag_particle_to, x, y);
}

WorldEdit edit_throw(int i, float vx, float vy)
{
    // The velocity travels in x and y, which edit_problem requires to be finite. Replacing each
    // bad part by itself keeps the other: (NaN, 2) becomes (0, 2) and is not refused.
    WorldEdit e = at_point(EditKind::throw_particle, std::isfinite(vx) ? vx : 0.0f,
                           std::isfinite(vy) ? vy : 0.0f);
    e.index = i;
    return e;
}

WorldEdit edit_unjoin_at(float x, float y)
{
    return at_point(EditKind::unjoin_particle_at, x, y);
}

WorldEdit edit_delete(int i)
{
    return on_particle(EditKind::delete_particle, i);
}

WorldEdit edit_delete_at(float x, float y)
{
    return at_point(EditKind::delete_particle_at, x, y);
}

WorldEdit edit_join(int a, int b)
{
    WorldEdit e = on_particle(EditKind::join_particles, a);
    e.other = b;
    return e;
}

WorldEdit edit_clear()
{
    // A default WorldEdit already has the kind clear_world, so changing that default in the struct
    // would change what this returns.
    return WorldEdit{};
}

WorldEdit edit_demo_scene(int number)
{
    return on_particle(EditKind::demo_scene, number);
}

WorldEdit edit_settings(const Settings& settings)
{
    WorldEdit e;
    e.kind = EditKind::set_settings;
    e.settings = settings;
    return e;
}

bool edit_changes_tables(EditKind kind)
{
    // Written as a list of exceptions, so a newly added kind counts as changing the tables until
    // it is named here.
    return kind != EditKind::drag_particle && kind != EditKind::drag_particle_to &&
           kind != EditKind::throw_particle;
}

std::string edit_problem(const World& world, const WorldEdit& e)
{
    const int kind = static_cast<int>(e.kind);
    // Must come first: a kind cast from an arbitrary number, say 99, would fall into the default
    // cases below and be reported as no problem.
    if (kind < 0 || kind >= edit_kind_count) return "an unknown kind of edit";
    if (uses_point(e.kind) && (!std::isfinite(e.x) || !std::isfinite(e.y)))
        return "a point that is not finite";
    // Checks index for all particle kinds at once, so the switch below has only the second
    // particle of a join left to look up.
    if (uses_particle(e.kind) && !names_particle(world, e.index))
        return "particle " + std::to_string(e.index) + " is not in the table";
    switch (e.kind) {
    case EditKind::add_particle:
    case EditKind::add_loose_particle:
        if (e.moving != 0 && e.moving != 1) return "moving must be 0 or 1";
        return "";
    case EditKind::join_particles:
        if (!names_particle(world, e.other))
            return "particle " + std::to_string(e.other) + " is not in the table";
        if (e.other == e.index) return "a particle cannot be joined to itself";
        return "";
    case EditKind::demo_scene:
        // Scene numbers start at 1, so 0 and the default -1 are both refused.
        if (e.index < 1 || e.index > demo_scene_count)
            return "demo scene " + std::to_string(e.index) + " does not exist";
        return "";
    case EditKind::set_settings: return settings_problem(world, e.settings);
    default: return "";
    }
}

bool apply_edit(World& world, const WorldEdit& e)
{
    // The world can change between building and applying, so the check is made here against its
    // present state, before anything is touched.
    if (!edit_problem(world, e).empty()) return false;
    switch (e.kind) {
    case EditKind::add_particle: add_particle(world, e.x, e.y, e.moving); break;
    case EditKind::add_loose_particle: add_loose_particle(world, e.x, e.y, e.moving); break;
    case EditKind::toggle_moving: toggle_moving(world, e.index); break;
    case EditKind::toggle_moving_at: toggle_moving_at(world, e.x, e.y); break;
    case EditKind::drag_particle: drag_particle(world, e.index, e.x, e.y); break;
    case EditKind::drag_particle_to: drag_particle_to(world, e.x, e.y); break;
    case EditKind::throw_particle: throw_particle(world, e.index, e.x, e.y); break;
    case EditKind::unjoin_particle_at: unjoin_particle_at(world, e.x, e.y); break;
    case EditKind::delete_particle: delete_particle(world, e.index); break;
    case EditKind::delete_particle_at: delete_particle_at(world, e.x, e.y); break;
    case EditKind::join_particles: join_particles(world, e.index, e.other); break;
    case EditKind::clear_world: clear_world(world); break;
    case EditKind::demo_scene: build_demo_scene(world, e.index); break;
    case EditKind::set_settings: {
        // The window size has to be saved before the whole record is overwritten. If the world has
        // 800 by 600 and the edit carries 1024 by 768, the world still has 800 by 600 afterwards.
        const int window_w = world.settings.window_w;
        const int window_h = world.settings.window_h;
        world.settings = e.settings;
        world.settings.window_w = window_w;
        world.settings.window_h = window_h;
        break;
    }
    }
    // True means that the edit passed the check and its operation was called; whether the
    // operation found anything to change is not reported.
    return true;
}
