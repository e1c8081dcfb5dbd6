// The kept past: the world's last rewind_seconds of physics steps and
// changes, so the world can be stepped and run backwards and forwards again,
// and written out as a recording (sim/replay_file.h). Separate from undo.
//
// The past is a row of positions, one per physics step taken: position n is
// the world just before step n + 1 would be taken, with every change made
// after step n applied. Every change (an edit, or a whole new state: a load,
// undo, redo) is kept tagged with the position it was made at, in the order
// made, and every so many steps a checkpoint of the world is kept: the
// positions, velocities and grid order alone while the tables are those of an
// earlier checkpoint, the tables as well otherwise. Going back restores the
// nearest earlier checkpoint and does the steps and changes from it again;
// the states it passes are kept in a walk buffer, so the steps before are
// each one restore away, and while the buffer is walked the stretch before it
// is done ahead a few steps at a time. Every state reached is bit for bit the
// one the world had, at any thread count.
//
// Everything is allocated by timeline_init; recording, stepping back and
// forward allocate nothing. When the room runs out (a stretch of changes that
// each alter the tables, at full tables; more edits than the event ring
// holds) the oldest past goes first, so the kept past may be shorter than
// rewind_seconds.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>

#include "sim/threaded_step.h"
#include "sim/world.h"
#include "sim/world_edit.h"

// Steps between two checkpoints, at most; chosen by measurement (BENCHMARKS.md).
constexpr int timeline_checkpoint_steps = 48;
// Every so many checkpoints keeps the tables whether they changed or not, so
// dropping the oldest past never takes more than this many checkpoints at once.
constexpr int timeline_tables_every = 8;
// Changes kept, at most, over the whole kept past.
constexpr int timeline_event_capacity = 8192;
// A checkpoint is taken after this many changes in a row, so going back over
// a long run of edits (a paused world painted for a minute) stays bounded.
constexpr int timeline_events_per_checkpoint = 256;
// Positions the walk buffer holds: a stretch between two checkpoints and
// half of the one before, done ahead while the first is walked.
constexpr int timeline_walk_room = timeline_checkpoint_steps + timeline_checkpoint_steps / 2 + 1;

// One change, tagged with its position.
struct TimelineEvent {
    long long step;       // the position it was made at: physics steps taken before it
    long long state;      // a whole new state: the serial of the checkpoint holding it; -1 for an edit
    WorldEdit edit;       // the edit, when state is -1
};

// One checkpoint: the world at `step`, after the first `events` changes.
struct TimelineCheckpoint {
    long long step;
    long long events;      // serial of the first change not yet applied
    long long tables;      // serial of the checkpoint whose tables block this one uses (itself or earlier)
    std::size_t offset;    // where its blocks start in the arena, bytes
    std::size_t bytes;     // its size in the arena
    int particle_count;
    bool wide_cells;       // cells kept as one index each (a grid side beyond 65535), else two uint16
};

struct Timeline {
    long long capacity_steps = 0;  // rewind_seconds x steps per second; 0 keeps nothing

    // Checkpoints by serial, serial % checkpoint_room in `checkpoints`;
    // kept: first_checkpoint ... end_checkpoint - 1.
    std::unique_ptr<TimelineCheckpoint[]> checkpoints;
    long long checkpoint_room = 0;
    long long first_checkpoint = 0;
    long long end_checkpoint = 0;
    // Checkpoint blocks, a ring of bytes written in order.
    std::unique_ptr<std::uint8_t[]> arena;
    std::size_t arena_bytes = 0;
    std::size_t arena_next = 0;  // where the next checkpoint is written

    // Changes by serial, serial % timeline_event_capacity in `events`; kept:
    // first_event ... end_event - 1.
    std::unique_ptr<TimelineEvent[]> events;
    long long first_event = 0;
    long long end_event = 0;

    long long present_step = 0;  // the newest position kept
    long long step = 0;          // the world's position: present_step, or earlier after going back
    long long applied = 0;       // the changes the world at `step` has had: serial of the next
    // Whether a change since the latest checkpoint that holds tables has
    // altered them, so the next checkpoint must hold its own.
    bool tables_changed = false;

    // The walk buffer: positions walk_first ... walk_first + walk_count - 1
    // as light blocks, position p in slot p % timeline_walk_room, valid while
    // tables_version is walk_version. walk_from is the checkpoint at
    // walk_first the buffer was filled from, or -1.
    std::unique_ptr<std::uint8_t[]> walk;
    std::size_t walk_block_bytes = 0;
    long long walk_first = 0;
    int walk_count = 0;
    long long walk_version = -1;
    long long walk_from = -1;
    // The stretch before the buffer, done ahead from checkpoint ahead_from:
    // positions ahead_first ... ahead_next - 1 are in their slots, and
    // ahead_events is the next change to apply; ahead_next is -1 when none
    // is under way.
    long long ahead_from = -1;
    long long ahead_first = 0;
    long long ahead_next = -1;
    long long ahead_events = 0;
    long long tables_version = 0;  // goes up whenever the world's tables change through the timeline
};

// Allocates room for `seconds` x `steps_per_second` steps at full tables and
// forgets everything; 0 seconds (or steps) frees everything and keeps nothing.
// Call timeline_reset before recording.
void timeline_init(Timeline& timeline, int seconds, int steps_per_second);
// Whether anything is kept at all.
bool timeline_enabled(const Timeline& timeline);
// Bytes the kept past holds, allocated by timeline_init.
std::size_t timeline_bytes(const Timeline& timeline);

// Forgets the past: the world as it is now is position 0, the only state kept.
// Call it at start-up, once the world is made, and when a recording starts playing.
void timeline_reset(Timeline& timeline, const World& world);

// Call after every physics step taken at the present (not behind it): the
// world as the step left it becomes the newest position.
void timeline_record_step(Timeline& timeline, const World& world);
// Call after an edit was applied to the world (`world` as it left it). Behind
// the present, the later past is dropped first, as a new change after undo
// drops the redo steps.
void timeline_record_edit(Timeline& timeline, const WorldEdit& edit, const World& world);
// apply_edit, and timeline_record_edit when it applied; false when it did not.
bool timeline_apply_edit(Timeline& timeline, World& world, const WorldEdit& edit);
// Call after the world was replaced whole (a load, undo, redo): `world` is
// the new state. Drops the later past as timeline_record_edit does.
void timeline_record_state(Timeline& timeline, const World& world);
// Drops every position and change after the world's, so the world's
// position is the present again.
void timeline_drop_later(Timeline& timeline);

// Whether the world is behind the present (the kept past has later positions).
bool timeline_behind(const Timeline& timeline);
// The world's position, and the oldest and newest kept, in physics steps
// since timeline_reset.
long long timeline_step(const Timeline& timeline);
long long timeline_oldest_step(const Timeline& timeline);
long long timeline_present_step(const Timeline& timeline);

// Puts the world back one position, bit for bit as it was there: the changes
// made at the world's position are undone with the step before them. False,
// and nothing changed, at the oldest position kept. `pool` runs the steps
// done again (nullptr: on this thread).
bool timeline_step_back(Timeline& timeline, World& world, ThreadedStep* pool = nullptr);
// Behind the present: the next kept step and then the changes made after it,
// exactly as they were. False, and nothing changed, at the present.
bool timeline_step_forward(Timeline& timeline, World& world, ThreadedStep* pool = nullptr);
// One step forward: timeline_step_forward behind the present, otherwise a
// new physics step, recorded.
void timeline_advance(Timeline& timeline, World& world, ThreadedStep* pool = nullptr);

// A place in the kept past: a position and the changes made by then.
struct TimelineMark {
    long long step;
    long long applied;
};
// Where the world is now.
TimelineMark timeline_mark(const Timeline& timeline);
// The oldest place kept.
TimelineMark timeline_oldest_mark(const Timeline& timeline);
// Whether the mark is still kept and not after the world's place.
bool timeline_holds(const Timeline& timeline, const TimelineMark& mark);
// Puts `world` (a world of the same field and max_radius) into the state at
// a held mark; for the recording's writer, with a world of its own. `pool`
// as for timeline_step_back.
void timeline_restore_mark(const Timeline& timeline, const TimelineMark& mark, World& world,
                           ThreadedStep* pool = nullptr);
// The change of serial s (first_event <= s < end_event).
const TimelineEvent& timeline_event(const Timeline& timeline, long long serial);
// Puts `world` into the whole new state a state change holds.
void timeline_restore_event_state(const Timeline& timeline, const TimelineEvent& event,
                                  World& world);
