#include "app/world_changes.h"

void world_changes_init(WorldChanges& changes, const World& world)
{
    changes.seconds = world.settings.rewind_seconds;
    timeline_init(changes.timeline, changes.seconds, world.settings.max_fps);
    timeline_reset(changes.timeline, world);
}

void world_changes_follow_settings(WorldChanges& changes, const World& world)
{
    if (world.settings.rewind_seconds != changes.seconds) world_changes_init(changes, world);
}

bool apply_world_edit(WorldChanges& changes, World& world, const WorldEdit& edit)
{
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
