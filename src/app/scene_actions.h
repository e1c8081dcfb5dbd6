// The program's scene file: which one, opening it at start-up, and the save
// and load actions. Each action reports one line: what was written or read,
// where, and the counts on `out` (standard output), or why it failed on `err`
// (standard error).
#pragma once

#include <iostream>
#include <string>

#include "app/frame.h"
#include "app/world_changes.h"
#include "sim/history.h"
#include "sim/world.h"

// The scene file when the command line names none, in the current directory.
constexpr const char* default_scene_path = "brennic-scene.txt";

// The first argument glutInit left in argv, or default_scene_path.
std::string scene_path_from_args(int argc, char** argv);

enum class StartupScene {
    absent,   // no such file: the usual empty field (a save creates it)
    loaded,   // the world holds the scene, its settings included
    refused,  // unreadable or invalid: one line on err, the world untouched
};

// At start-up, before the window exists (the scene's settings size it).
StartupScene open_startup_scene(World& world, const std::string& path,
                                std::ostream& err = std::cerr);
// The report of a scene opened at start-up; printed after the banner.
void report_scene_loaded(const World& world, const std::string& path,
                         std::ostream& out = std::cout);

// Writes the world to path.
bool save_scene_action(const World& world, const std::string& path,
                       std::ostream& out = std::cout, std::ostream& err = std::cerr);

// Replaces the running world with the scene at path and sets the step
// interval to its max_fps. The projection, the grid's size and the pointer
// mapping are fixed at start-up, so a scene whose field_w, field_h or
// max_radius differs from the running world's is refused, naming them (start
// the program with that scene to open it); its window size is not applied.
// A load is one undo step: recorded in history just before the world is
// replaced, and only then; the new state is kept in the past
// (world_state_replaced).
bool load_scene_action(WorldChanges& changes, World& world, FrameLoop& loop, History& history,
                       const std::string& path, std::ostream& out = std::cout,
                       std::ostream& err = std::cerr);
