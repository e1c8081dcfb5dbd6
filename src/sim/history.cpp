#include "sim/history.h"

#include <algorithm>
#include <cassert>
#include <cstring>

void history_init(History& history, int steps)
{
    // Sized in place: a snapshot is too large for a temporary on the stack.
    history.ring.clear();
    history.ring.resize(static_cast<std::size_t>(std::max(steps, 1)) + 1);
    history.current = 0;
    history.undo_count = 0;
    history.redo_count = 0;
}

std::size_t history_bytes(const History& history)
{
    return history.ring.size() * sizeof(WorldSnapshot);
}

void snapshot_take(WorldSnapshot& snapshot, const World& world)
{
    const int n = world.particle_count;
    snapshot.settings = world.settings;
    snapshot.particle_count = n;
    snapshot.joint_count = world.joint_count;
    snapshot.random_state = world.random_state;
    std::memcpy(snapshot.particles.data(), world.particles.data(), sizeof(Particle) * n);
    std::memcpy(snapshot.joints.data(), world.joints.data(), sizeof(Joint) * world.joint_count);
    // Each non-empty cell is written out once, when its first entry comes up.
    for (int i = 0; i < n; ++i) {
        const Particle& p = world.particles[i];
        const GridCell& cell = grid_cell(world, p.cell_col, p.cell_row);
        if (cell.entries[0] != i) continue;
        for (int k = 0; k < cell.count; ++k)
            snapshot.cell_slot[cell.entries[k]] = static_cast<std::uint8_t>(k);
    }
}

void snapshot_restore(const WorldSnapshot& snapshot, World& world)
{
    // Every non-empty cell holds a particle of the world being replaced.
    for (int i = 0; i < world.particle_count; ++i) {
        const Particle& p = world.particles[i];
        grid_set_count(world, p.cell_col, p.cell_row, 0);
    }
    const int n = snapshot.particle_count;
    world.settings = snapshot.settings;
    world.particle_count = n;
    world.joint_count = snapshot.joint_count;
    world.random_state = snapshot.random_state;
    std::memcpy(world.particles.data(), snapshot.particles.data(), sizeof(Particle) * n);
    std::memcpy(world.joints.data(), snapshot.joints.data(),
                sizeof(Joint) * snapshot.joint_count);
    // A cell's slots are 0 ... count - 1, so the highest one gives its count.
    for (int i = 0; i < n; ++i) {
        const Particle& p = world.particles[i];
        GridCell& cell = grid_cell(world, p.cell_col, p.cell_row);
        const int slot = snapshot.cell_slot[i];
        assert(slot < cell_capacity && "cell slot beyond the cell's room");
        cell.entries[slot] = i;
        if (cell.count <= slot) grid_set_count(world, p.cell_col, p.cell_row, slot + 1);
    }
}

namespace {

int ring_next(const History& history, int slot)
{
    return slot + 1 < static_cast<int>(history.ring.size()) ? slot + 1 : 0;
}

int ring_prev(const History& history, int slot)
{
    return slot > 0 ? slot - 1 : static_cast<int>(history.ring.size()) - 1;
}

}  // namespace

void history_record(History& history, const World& world)
{
    assert(!history.ring.empty() && "history_record before history_init");
    snapshot_take(history.ring[history.current], world);
    history.current = ring_next(history, history.current);
    // The slot now current held the oldest undo step when the ring was full.
    const int most = static_cast<int>(history.ring.size()) - 1;
    history.undo_count = std::min(history.undo_count + 1, most);
    history.redo_count = 0;
}

HistoryMark history_mark(const History& history)
{
    return HistoryMark{history.undo_count, history.redo_count};
}

void history_forget_latest(History& history, const HistoryMark& mark)
{
    // Recording wrote only the slot it left; the redo steps and the oldest
    // undo step still lie in theirs.
    assert(history.undo_count > 0 && "nothing recorded to forget");
    history.current = ring_prev(history, history.current);
    history.undo_count = mark.undo_count;
    history.redo_count = mark.redo_count;
}

bool history_undo(History& history, World& world)
{
    if (history.undo_count == 0) return false;
    snapshot_take(history.ring[history.current], world);
    history.current = ring_prev(history, history.current);
    snapshot_restore(history.ring[history.current], world);
    --history.undo_count;
    ++history.redo_count;
    return true;
}

bool history_redo(History& history, World& world)
{
    if (history.redo_count == 0) return false;
    snapshot_take(history.ring[history.current], world);
    history.current = ring_next(history, history.current);
    snapshot_restore(history.ring[history.current], world);
    ++history.undo_count;
    --history.redo_count;
    return true;
}
