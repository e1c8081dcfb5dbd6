// Undo and redo of whole world states. A snapshot keeps the records in use,
// the counts, the random source and the grid's entry order, so restoring one
// gives back the world bit for bit. Every slot is allocated by history_init,
// at start-up; recording, undoing and redoing allocate nothing.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <vector>

#include "sim/world.h"

// Undo steps kept by default. Each has room for a full world, allocated at
// start-up, so the ring's size does not depend on the world's.
constexpr int history_steps = 32;

// One world state (WorldState, sim/world.h), kept compact. Only the first
// particle_count and joint_count records are meaningful. The grid is kept as
// each particle's place among its cell's entries: with every particle listed
// once under its own cell, that is the whole cell table.
struct WorldSnapshot {
    Settings settings;  // a scene load may bring other physics and step rates
    int particle_count;
    int joint_count;
    std::uint64_t random_state;
    std::array<Particle, max_particles> particles;
    std::array<Joint, max_joints> joints;
    std::array<std::uint8_t, max_particles> cell_slot;  // index into the particle's cell entries
};
static_assert(cell_capacity <= 256, "a cell slot must fit a byte");

// A ring of snapshots around the world's current state: undo_count states
// before it, redo_count after it, at most the ring's size less one together.
struct History {
    std::vector<WorldSnapshot> ring;  // sized once by history_init
    int current = 0;                  // the slot the current state is saved into
    int undo_count = 0;
    int redo_count = 0;
};

// Allocates room for `steps` undo steps (at least one) and forgets everything.
void history_init(History& history, int steps = history_steps);
// Bytes the ring holds, for the record of what undo costs.
std::size_t history_bytes(const History& history);

// Keeps the world as it is now as an undo step; call it just before a change
// (a mouse stroke, a clear, a scene). Drops every redo step, and the oldest
// undo step when the ring is full.
void history_record(History& history, const World& world);
// The counts before a history_record, so that the step it records can be
// taken back (history_forget_latest).
struct HistoryMark {
    int undo_count;
    int redo_count;
};
HistoryMark history_mark(const History& history);
// Forgets the undo step recorded just after `mark` was taken, as if it had
// never been recorded: the redo steps it dropped, and the oldest undo step it
// pushed out of a full ring, come back. Valid only while nothing else has
// recorded, undone or redone since.
void history_forget_latest(History& history, const HistoryMark& mark);
// Puts the world back to the latest undo step; the state it leaves becomes a
// redo step. False, and nothing changed, when there is nothing to undo.
bool history_undo(History& history, World& world);
// The reverse of history_undo. False when there is nothing to redo.
bool history_redo(History& history, World& world);

// The two halves of every operation above. The world restored into must have
// the field and max_radius (and so the grid) of the world taken; its other
// settings are restored with it.
void snapshot_take(WorldSnapshot& snapshot, const World& world);
void snapshot_restore(const WorldSnapshot& snapshot, World& world);
