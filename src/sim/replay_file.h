// Recordings: what happened to the world over a stretch of the kept past, as
// text that plays back bit for bit. A recording is the world at its start as
// a scene (sim/scene_file.h), then every change tagged with the step it came
// before, counted from the start, then the number of steps to its end state.
// The format is described in docs/replay-format.md.
#pragma once

#include <cstddef>
#include <string>
#include <vector>

#include "sim/history.h"
#include "sim/threaded_step.h"
#include "sim/timeline.h"
#include "sim/world.h"
#include "sim/world_edit.h"

// First line of every recording; the number is the format's version.
constexpr const char* replay_magic = "brennic-replay";
constexpr int replay_version = 1;
// Files above this size are refused unread.
constexpr long long max_replay_bytes = 256LL * 1024 * 1024;
// Whole new states one recording may hold (each is kept in memory as a
// WorldSnapshot while it plays).
constexpr int max_replay_states = 64;

// One change of a recording.
struct ReplayEvent {
    long long step;  // physics steps from the start before it
    int state;       // a whole new state: its index in Replay::states; -1 for an edit
    WorldEdit edit;  // the edit, when state is -1
};

// A recording read from a file, and how far it has been played.
struct Replay {
    std::vector<ReplayEvent> events;    // in order, steps never decreasing
    std::vector<WorldSnapshot> states;  // the whole new states, each of the start's field and max_radius
    long long end_step = 0;             // steps from the start to the end state, at least the last change's

    long long step = 0;         // steps played
    std::size_t next = 0;       // the next change to apply
    bool finished = false;      // the end state is reached
};

// What a write covered.
struct ReplayWritten {
    long long steps;    // steps from the recording's start to its end
    long long events;   // changes written
    bool cut;           // the start mark was no longer kept: the recording starts at the oldest state kept
};

// The recording of the kept past from `from` to the world's place now, as
// text. `world` is the running world (its field and grid are copied to
// rebuild the start). False, with a reason, when nothing is kept
// (rewind_seconds 0) or the world's place is before `from`.
bool replay_text(const Timeline& timeline, const TimelineMark& from, const World& world,
                 std::string& text, ReplayWritten& written, std::string& error);
// The same, written to path as save_scene writes a scene.
bool save_replay(const Timeline& timeline, const TimelineMark& from, const World& world,
                 const std::string& path, ReplayWritten& written, std::string& error);

// Whether the file at path is a regular file whose first line starts with
// replay_magic; never blocks on a FIFO or device.
bool is_replay_file(const std::string& path);
// Reads a recording, checked whole: on success the world is replaced by its
// start state (settings and grid as a scene load gives them) and `replay`
// holds its changes, ready to play; otherwise false with a one-line reason
// naming the line, and the world and `replay` unchanged.
bool load_replay(World& world, Replay& replay, const std::string& path, std::string& error);
bool replay_from_text(World& world, Replay& replay, const char* text, std::size_t size,
                      std::string& error);

// Starts playing a recording just read into the world: the timeline is
// reset to the start state, the changes recorded before the first step are
// applied, and the playback is at step 0.
void replay_start(Replay& replay, World& world, Timeline& timeline);
// One step of playback. Behind the timeline's present (the user stepped
// back), the kept step forward (timeline_step_forward); otherwise the next
// recorded step (timeline_advance) and then the changes recorded after it,
// each through the timeline (timeline_apply_edit, timeline_record_state;
// a whole new state keeps the running world's settings of how it is run, as
// a scene load does). Between two calls the world is at the playback's step.
// False, and nothing done, once the recorded end state is reached and the
// timeline is at its present, or once a change made after stepping back has
// dropped the recorded steps ahead (the playback is then finished, and the
// user has taken over). A change that does not apply to the world
// when its step comes (only a file written by hand can hold one) is skipped.
bool replay_advance(Replay& replay, World& world, Timeline& timeline,
                    ThreadedStep* pool = nullptr);
