// The one place the shell changes the world: every edit the mouse, the keys
// and the panel make is applied here and kept in the past (sim/timeline.h),
// and every whole new state (a load, undo, redo) is kept there too, so the
// world can be stepped back over them, forward again, and recorded.
#pragma once

#include <iostream>

#include "sim/timeline.h"
#include "sim/world.h"
#include "sim/world_edit.h"

// The kept past is sized for at most this many steps a second: a max_fps
// above it keeps fewer seconds than rewind_seconds, and its room stays
// within what a machine holds whatever max_fps says.
constexpr int kept_steps_per_second_most = 1000;

struct WorldChanges {
    Timeline timeline;  // the kept past; keeps nothing until timeline_init
    int seconds = 0;    // the rewind_seconds the timeline was sized for
    // Edits and new states the shell has made, so far: a playback is ended
    // by the user's first change.
    long long made = 0;
};

// Sizes the kept past for the world's rewind_seconds and max_fps (at most
// kept_steps_per_second_most), and starts it from the world as it is now.
// Room the system refuses keeps nothing, with a line on err.
void world_changes_init(WorldChanges& changes, const World& world,
                        std::ostream& err = std::cerr);
// After a change of the settings: where rewind_seconds changed, sizes the
// kept past anew and starts it from the world as it is now. (A new max_fps
// keeps the room sized for the old one: the kept past then spans more or
// fewer seconds.)
void world_changes_follow_settings(WorldChanges& changes, const World& world,
                                   std::ostream& err = std::cerr);

// Applies the edit to the world and keeps it in the past. True when it
// changed the world: an add that finds no room and an unjoin that cuts
// nothing leave it as it was and are not kept, nor is an edit that does not
// apply (apply_edit).
bool apply_world_edit(WorldChanges& changes, World& world, const WorldEdit& edit);
// Call after the shell replaced the world whole (a load, an undo, a redo):
// the new state is kept in the past.
void world_state_replaced(WorldChanges& changes, const World& world);
