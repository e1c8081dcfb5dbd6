// V: recording the world's kept past into a replay file. The first V takes
// the file's name (brennic-YYYYMMDD-HHMMSS.replay, never one that exists) and
// marks the world's place in the kept past; the second writes the recording
// from that mark to the world's place then (sim/replay_file.h). Each reports
// one line: what was started or written on `out`, or why not on `err`.
#pragma once

#include <iostream>
#include <string>

#include "app/world_changes.h"
#include "sim/timeline.h"
#include "sim/world.h"

struct Recording {
    bool on = false;
    std::string path;   // the file it is written to
    TimelineMark from{};  // where in the kept past it starts
};

// Starts a recording into a new file in `folder` ("." for the current one),
// or stops the one under way and writes it. A folder that cannot be written,
// or a kept past of no length (rewind_seconds 0), leaves it off; a failed
// write leaves no file.
bool record_action(Recording& recording, const WorldChanges& changes, const World& world,
                   const std::string& folder, std::ostream& out = std::cout,
                   std::ostream& err = std::cerr);
