/*
 * Applies edits to the world and passes those that took effect, along with wholesale replacements,
 * to the timeline, raising made for each. The timeline is sized from the settings, and sized again
 * when rewind_seconds changes.
 */
#include "app/world_changes.h"

#include <new>
#include <ostream>

void world_changes_init(WorldChanges& changes, const World& world, std::ostream& err)
{
    changes.seconds = world.settings.rewind_seconds;
    const int rate = world.settings.max_fps;
    try {
        timeline_init(changes.timeline, changes.seconds,
                      rate < kept_steps_per_second_most ? rate : kept_steps_per_second_most);
    } catch (const std::bad_alloc&) {
        // seconds keeps the requested value here, so world_changes_follow_settings does not retry
        // the allocation until the setting changes.
        timeline_init(changes.timeline, 0, 0);
        err << "rewind_seconds=" << changes.seconds
            << " needs more memory than the system gives; keeping no past" << std::endl;
    }
    timeline_reset(changes.timeline, world);
}

void world_changes_follow_settings(WorldChanges& changes, const World& world, std::ostream& err)
{
    if (world.settings.rewind_seconds != changes.seconds) world_changes_init(changes, world, err);
}

bool apply_world_edit(WorldChanges& changes, World& world, const WorldEdit& edit)
{
    // Taken before the edit: for an add or an unjoin, a true from apply_edit is not enough, and an
    // unchanged count shows that nothing happened.
    const int particles = world.particle_count;
    const int joints = world.joint_count;
    if (!apply_edit(world, edit)) return false;
    switch (edit.kind) {
    case EditKind::add_particle:
    case EditKind::add_loose_particle:
        if (world.particle_count == particles) return false;
        break;
    case EditKind::unjoin_particle_at:
        if (world.joint_count == joints) return false;
        break;
    default: break;
    }
    timeline_record_edit(changes.timeline, edit, world);
    ++changes.made;
    return true;
}

void world_state_replaced(WorldChanges& changes, const World& world)
{
    timeline_record_state(changes.timeline, world);
    ++changes.made;
}
