// The physics stage's steps, either way: forward (through the kept past while
// behind the present, then the playing recording's steps, then new physics
// steps) and back through the kept past (Backspace). And the playback of a
// recording given as the scene argument: it plays at the recorded step
// rate, pauses and steps as the world does, ends paused on the recorded end,
// and ends at once where the user makes a change of their own.
// Window-free; the frame calls these.
#pragma once

#include <iostream>
#include <string>

#include "app/controls.h"
#include "app/world_changes.h"
#include "sim/replay_file.h"
#include "sim/threaded_step.h"
#include "sim/world.h"

struct Playback {
    Replay replay;
    bool playing = false;  // the recording's steps are the world's forward steps
    std::string path;      // the file, as the argument named it
    long long made = 0;    // WorldChanges::made when it started playing
};

// At start-up, before the window exists (the recording's settings size it):
// when the file at path is a recording, reads it into the world and the
// playback and returns true; a recording that cannot be read gives one line
// on err, the world untouched, and returns true too (the file is no scene).
// False for any other file, which is then the scene file.
bool open_startup_replay(Playback& playback, World& world, const std::string& path,
                         bool& loaded, std::ostream& err = std::cerr);
// Starts the playback read by open_startup_replay: the kept past begins at
// its start, with the changes recorded before its first step; one line on out.
void playback_start(Playback& playback, WorldChanges& changes, World& world,
                    std::ostream& out = std::cout);

// One step of the world: back through the kept past when `back`, otherwise
// forward. False when none was taken: going back at the oldest state kept,
// or the playback's last call, which applies the changes after its last step.
// After a step across a change the world's tables may be others:
// world_replaced drops the held stroke and J's mark.
bool world_step(Controls& controls, WorldChanges& changes, Playback& playback, World& world,
                ThreadedStep& pool, bool back);

// After the frame's physics stage: a playback that reached the recorded end
// pauses the world and ends, and one the user changed the world during
// (WorldChanges::made moved) ends there; each says so in a line on `out` and
// in the message line.
void playback_follow(Playback& playback, Controls& controls, const WorldChanges& changes,
                     std::ostream& out = std::cout);
