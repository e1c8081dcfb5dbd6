// What the settings panel does that needs no window: settings changed while
// the world runs, the list of scene files beside the program's scene file,
// and the names Save As takes. The panel (panel.h) draws it with ImGui.
#pragma once

#include <cstddef>
#include <string>
#include <vector>

#include "app/frame.h"
#include "app/world_changes.h"
#include "sim/history.h"
#include "sim/threaded_step.h"
#include "sim/world.h"

// ---- Settings changed while the world runs ----

// Keys the panel shows; the config reader's table is no longer.
constexpr std::size_t panel_max_keys = 32;

// Every key's config.ini value for s, in setting_key order; a key with none
// (a constant set by code) keeps what `values` held.
void setting_values_of(const Settings& s, int* values);

// The settings key values give, by config.ini's rules and replacements
// (settings_from_config on the text "[section] key=value ..."); the lines of
// values replaced or read otherwise go into `notes`, empty when there were none.
Settings settings_from_values(const int* values, std::string& notes);

// Why key k cannot change while the world runs, for a setting fixed at
// start-up (the window, the field, the collision grid); "" for the others.
// Allocates nothing: the panel asks every frame.
const char* setting_needs_restart(std::size_t k);

// Puts the settings `to` into the world, except those that need a restart,
// which keep the world's: one edit through apply_world_edit.
void change_world_settings(WorldChanges& changes, World& world, const Settings& to);

// One undo step for a settings change already made: the world as it is now
// with the settings it had before the change.
void record_settings_step(History& history, World& world, const Settings& before);

// Makes the program's copy of the settings, the frame loop, the frame
// limiter and the physics threads follow world.settings, which the physics,
// the editing, scene files and undo all keep; each only where it changed.
// The window size stays the program's.
void follow_world_settings(const World& world, Settings& settings, FrameLoop& loop,
                           FrameLimiter& limiter, ThreadedStep& threads);

// ---- Scene files ----

// The list shows at most this many files; a folder is searched through at
// most this many entries, so a huge one cannot hold the window up.
constexpr std::size_t scene_list_most = 200;
constexpr std::size_t scene_list_scan_most = 20000;

struct SceneFileEntry {
    std::string name;   // as the folder holds it (any bytes)
    std::string shown;  // valid UTF-8: bytes that are not shown as \xNN
    long long mtime_ns;
};

struct SceneFileList {
    std::vector<SceneFileEntry> files;  // newest first, then by name
    std::string note;                   // what the list leaves out or could not read; "" if nothing
};

// The files in folder `dir` whose first line is a scene header, newest first.
SceneFileList scene_files_in(const std::string& dir);

// Why Save As cannot write the scene file `path`: no name, a folder's name,
// a folder that does not exist; "" when it can try.
std::string scene_name_problem(const std::string& path);
