#include "sim/timeline.h"

#include <algorithm>
#include <cassert>
#include <cstring>

namespace {

static_assert(timeline_event_capacity > 2 * timeline_tables_every * timeline_events_per_checkpoint,
              "the event ring must hold two groups of checkpoints' changes");

// The record a tables block starts with.
struct TablesHead {
    Settings settings;
    int particle_count;
    int joint_count;
    std::uint64_t random_state;
};

// A particle's fields a physics step never changes, in a tables block.
struct StillPart {
    float radius;
    float mass;
    int moving;
};

// Bytes of each part of a light block per particle: x, y, prev_x, prev_y;
// the cell; the place among the cell's entries.
constexpr std::size_t position_bytes = 4 * sizeof(float);
std::size_t cell_bytes(bool wide)
{
    return wide ? 2 * sizeof(int) : 2 * sizeof(std::uint16_t);
}

std::size_t light_bytes(int n, bool wide)
{
    return static_cast<std::size_t>(n) * (position_bytes + cell_bytes(wide) + 1);
}

std::size_t tables_bytes(int n, int m)
{
    return sizeof(TablesHead) + static_cast<std::size_t>(n) * sizeof(StillPart) +
           static_cast<std::size_t>(m) * sizeof(Joint);
}

bool wide_grid(const World& world)
{
    return world.grid.grid_cols > 0xFFFF || world.grid.grid_rows > 0xFFFF;
}

void take_light(std::uint8_t* out, const World& world, bool wide)
{
    const int n = world.particle_count;
    std::uint8_t* cells = out + static_cast<std::size_t>(n) * position_bytes;
    std::uint8_t* slots = cells + static_cast<std::size_t>(n) * cell_bytes(wide);
    for (int i = 0; i < n; ++i) {
        const Particle& p = world.particles[i];
        std::memcpy(out + static_cast<std::size_t>(i) * position_bytes, &p.x, position_bytes);
        if (wide) {
            const int cell[2] = {p.cell_col, p.cell_row};
            std::memcpy(cells + static_cast<std::size_t>(i) * sizeof cell, cell, sizeof cell);
        } else {
            const std::uint16_t cell[2] = {static_cast<std::uint16_t>(p.cell_col),
                                           static_cast<std::uint16_t>(p.cell_row)};
            std::memcpy(cells + static_cast<std::size_t>(i) * sizeof cell, cell, sizeof cell);
        }
        // Each non-empty cell is written out once, when its first entry comes up.
        const GridCell& c = grid_cell(world, p.cell_col, p.cell_row);
        if (c.entries[0] != i) continue;
        for (int k = 0; k < c.count; ++k) slots[c.entries[k]] = static_cast<std::uint8_t>(k);
    }
}

// Empties every cell the world's particles are filed under.
void clear_cells(World& world)
{
    for (int i = 0; i < world.particle_count; ++i) {
        const Particle& p = world.particles[i];
        grid_set_count(world, p.cell_col, p.cell_row, 0);
    }
}

// Over a world whose cells clear_cells emptied and whose tables hold n particles.
void restore_light(const std::uint8_t* in, int n, bool wide, World& world)
{
    assert(world.particle_count == n && "a light block for another particle count");
    const std::uint8_t* cells = in + static_cast<std::size_t>(n) * position_bytes;
    const std::uint8_t* slots = cells + static_cast<std::size_t>(n) * cell_bytes(wide);
    for (int i = 0; i < n; ++i) {
        Particle& p = world.particles[i];
        std::memcpy(&p.x, in + static_cast<std::size_t>(i) * position_bytes, position_bytes);
        if (wide) {
            int cell[2];
            std::memcpy(cell, cells + static_cast<std::size_t>(i) * sizeof cell, sizeof cell);
            p.cell_col = cell[0];
            p.cell_row = cell[1];
        } else {
            std::uint16_t cell[2];
            std::memcpy(cell, cells + static_cast<std::size_t>(i) * sizeof cell, sizeof cell);
            p.cell_col = cell[0];
            p.cell_row = cell[1];
        }
        // A cell's slots are 0 ... count - 1, so the highest one gives its count.
        GridCell& c = grid_cell(world, p.cell_col, p.cell_row);
        const int slot = slots[i];
        c.entries[slot] = i;
        if (c.count <= slot) grid_set_count(world, p.cell_col, p.cell_row, slot + 1);
    }
}

void take_tables(std::uint8_t* out, const World& world)
{
    const TablesHead head{world.settings, world.particle_count, world.joint_count,
                          world.random_state};
    std::memcpy(out, &head, sizeof head);
    std::uint8_t* still = out + sizeof head;
    for (int i = 0; i < head.particle_count; ++i) {
        const Particle& p = world.particles[i];
        const StillPart s{p.radius, p.mass, p.moving};
        std::memcpy(still + static_cast<std::size_t>(i) * sizeof s, &s, sizeof s);
    }
    std::memcpy(still + static_cast<std::size_t>(head.particle_count) * sizeof(StillPart),
                world.joints.data(), sizeof(Joint) * head.joint_count);
}

void restore_tables(const std::uint8_t* in, World& world)
{
    TablesHead head;
    std::memcpy(&head, in, sizeof head);
    world.settings = head.settings;
    world.particle_count = head.particle_count;
    world.joint_count = head.joint_count;
    world.random_state = head.random_state;
    const std::uint8_t* still = in + sizeof head;
    for (int i = 0; i < head.particle_count; ++i) {
        StillPart s;
        std::memcpy(&s, still + static_cast<std::size_t>(i) * sizeof s, sizeof s);
        Particle& p = world.particles[i];
        p.radius = s.radius;
        p.mass = s.mass;
        p.moving = s.moving;
    }
    std::memcpy(world.joints.data(),
                still + static_cast<std::size_t>(head.particle_count) * sizeof(StillPart),
                sizeof(Joint) * head.joint_count);
}

TimelineCheckpoint& checkpoint(Timeline& t, long long serial)
{
    return t.checkpoints[static_cast<std::size_t>(serial % t.checkpoint_room)];
}

const TimelineCheckpoint& checkpoint(const Timeline& t, long long serial)
{
    return t.checkpoints[static_cast<std::size_t>(serial % t.checkpoint_room)];
}

TimelineEvent& event_at(Timeline& t, long long serial)
{
    return t.events[static_cast<std::size_t>(serial % timeline_event_capacity)];
}

bool has_tables(const TimelineCheckpoint& c, long long serial)
{
    return c.tables == serial;
}

// The light block of a checkpoint follows its tables block, when it has one.
const std::uint8_t* light_of(const Timeline& t, const TimelineCheckpoint& c, long long serial)
{
    const std::uint8_t* start = t.arena.get() + c.offset;
    if (!has_tables(c, serial)) return start;
    TablesHead head;
    std::memcpy(&head, start, sizeof head);
    return start + tables_bytes(head.particle_count, head.joint_count);
}

void restore_checkpoint(const Timeline& t, long long serial, World& world)
{
    const TimelineCheckpoint& c = checkpoint(t, serial);
    clear_cells(world);
    restore_tables(t.arena.get() + checkpoint(t, c.tables).offset, world);
    restore_light(light_of(t, c, serial), c.particle_count, c.wide_cells, world);
}

// Drops the oldest checkpoint, every one that shares its tables, and the
// changes before the oldest left.
void drop_oldest_group(Timeline& t)
{
    const long long group = t.first_checkpoint;
    ++t.first_checkpoint;
    while (t.first_checkpoint < t.end_checkpoint &&
           checkpoint(t, t.first_checkpoint).tables == group)
        ++t.first_checkpoint;
    t.first_event = t.first_checkpoint < t.end_checkpoint
                        ? checkpoint(t, t.first_checkpoint).events
                        : t.end_event;
}

// Where `need` bytes go in the arena, after dropping the oldest past that
// is in the way.
std::size_t arena_room(Timeline& t, std::size_t need)
{
    assert(need <= t.arena_bytes && "a checkpoint larger than the arena");
    for (;;) {
        if (t.first_checkpoint == t.end_checkpoint) return 0;
        const std::size_t oldest = checkpoint(t, t.first_checkpoint).offset;
        const std::size_t newest = checkpoint(t, t.end_checkpoint - 1).offset;
        if (newest >= oldest) {
            if (t.arena_bytes - t.arena_next >= need) return t.arena_next;
            if (oldest >= need) return 0;
        } else if (oldest - t.arena_next >= need) {
            return t.arena_next;
        }
        drop_oldest_group(t);
    }
}

// A checkpoint of the world at the timeline's place, which is the present.
void take_checkpoint(Timeline& t, const World& world)
{
    const bool wide = wide_grid(world);
    const long long serial = t.end_checkpoint;
    const bool none = t.first_checkpoint == t.end_checkpoint;
    const long long last_tables = none ? -1 : checkpoint(t, serial - 1).tables;
    bool full = none || t.tables_changed || serial - last_tables >= timeline_tables_every;
    std::size_t need = 0;
    std::size_t offset = 0;
    for (;;) {
        need = light_bytes(world.particle_count, wide) +
               (full ? tables_bytes(world.particle_count, world.joint_count) : 0);
        offset = arena_room(t, need);
        // The room may have cost the tables this one would share.
        if (full || last_tables >= t.first_checkpoint) break;
        full = true;
    }
    if (t.end_checkpoint - t.first_checkpoint == t.checkpoint_room) drop_oldest_group(t);
    if (t.first_checkpoint == t.end_checkpoint) {
        t.first_checkpoint = serial;
        t.first_event = t.applied;
    }
    TimelineCheckpoint& c = checkpoint(t, serial);
    c.step = t.step;
    c.events = t.applied;
    c.tables = full ? serial : last_tables;
    c.offset = offset;
    c.bytes = need;
    c.particle_count = world.particle_count;
    c.wide_cells = wide;
    std::uint8_t* out = t.arena.get() + offset;
    if (full) {
        take_tables(out, world);
        out += tables_bytes(world.particle_count, world.joint_count);
        t.tables_changed = false;
    }
    take_light(out, world, wide);
    t.arena_next = offset + need;
    t.end_checkpoint = serial + 1;
}

// Keeps about capacity_steps: a group goes once the next one begins at or
// before the oldest position that must be kept.
void drop_beyond_capacity(Timeline& t)
{
    const long long keep_from = t.present_step - t.capacity_steps;
    for (;;) {
        long long next = t.first_checkpoint + 1;
        while (next < t.end_checkpoint && checkpoint(t, next).tables == t.first_checkpoint) ++next;
        if (next >= t.end_checkpoint || checkpoint(t, next).step > keep_from) return;
        drop_oldest_group(t);
    }
}

void physics(World& world, StepThreads* pool)
{
    if (pool != nullptr)
        physics_step(world, *pool);
    else
        physics_step(world);
}

// Applies change `serial` to the world; whether it changed the tables.
bool apply_event(const Timeline& t, long long serial, World& world)
{
    const TimelineEvent& e = timeline_event(t, serial);
    if (e.state >= 0) {
        restore_checkpoint(t, e.state, world);
        return true;
    }
    apply_edit(world, e.edit);
    return edit_changes_tables(e.edit.kind);
}

// The latest checkpoint the state at (step, applied) can be reached from.
long long checkpoint_before(const Timeline& t, long long step, long long applied)
{
    for (long long s = t.end_checkpoint - 1; s > t.first_checkpoint; --s) {
        const TimelineCheckpoint& c = checkpoint(t, s);
        if (c.step <= step && c.events <= applied) return s;
    }
    return t.first_checkpoint;
}

void walk_store(Timeline& t, long long step, const World& world)
{
    const int room = timeline_checkpoint_steps + 1;
    if (t.walk_count == room) {
        // Longer than a checkpoint's stretch only after odd spacing; keep the latest.
        t.walk_first = step;
        t.walk_count = 0;
    }
    take_light(t.walk.get() + static_cast<std::size_t>(t.walk_count) * t.walk_block_bytes, world,
               wide_grid(world));
    ++t.walk_count;
}

// Puts the world into the state at (step, applied) from the nearest earlier
// checkpoint; with `walk`, keeps the positions passed whose tables are the
// target's in the walk buffer.
void replay_to(const Timeline& t, long long step, long long applied, World& world,
               StepThreads* pool, Timeline* walk)
{
    const long long from = checkpoint_before(t, step, applied);
    restore_checkpoint(t, from, world);
    long long s = checkpoint(t, from).step;
    long long e = checkpoint(t, from).events;
    if (walk != nullptr) {
        ++walk->tables_version;
        walk->walk_version = walk->tables_version;
        walk->walk_first = s;
        walk->walk_count = 0;
    }
    for (;;) {
        bool tables = false;
        while (e < applied && timeline_event(t, e).step == s) tables |= apply_event(t, e++, world);
        if (walk != nullptr) {
            if (tables) {
                ++walk->tables_version;
                walk->walk_version = walk->tables_version;
                walk->walk_first = s;
                walk->walk_count = 0;
            }
            walk_store(*walk, s, world);
        }
        if (s == step) return;
        physics(world, pool);
        ++s;
    }
}

// The changes from serial `applied` on that were made after position `step`.
long long applied_through(const Timeline& t, long long step, long long applied)
{
    while (applied > t.first_event && timeline_event(t, applied - 1).step > step) --applied;
    return applied;
}

// The walk buffer no longer holds positions from `step` on.
void walk_trim(Timeline& t, long long step)
{
    if (t.walk_count > 0 && t.walk_first + t.walk_count > step)
        t.walk_count = static_cast<int>(std::max(0LL, step - t.walk_first));
}

void append_event(Timeline& t, const TimelineEvent& e)
{
    if (t.end_event - t.first_event == timeline_event_capacity) drop_oldest_group(t);
    event_at(t, t.end_event) = e;
    ++t.end_event;
    t.applied = t.end_event;
}

}  // namespace

void timeline_init(Timeline& t, int seconds, int steps_per_second)
{
    t = Timeline{};
    if (seconds <= 0 || steps_per_second <= 0) return;
    t.capacity_steps = static_cast<long long>(seconds) * steps_per_second;
    const long long stretches = (t.capacity_steps + timeline_checkpoint_steps - 1) /
                                timeline_checkpoint_steps;
    // The capacity's checkpoints and a group more on either side; a tables
    // block for one in timeline_tables_every, and for a few whole states.
    const long long lights = stretches + 2 * timeline_tables_every + 1;
    const long long tables = lights / timeline_tables_every + 8;
    t.checkpoint_room = 2 * lights + timeline_event_capacity / timeline_events_per_checkpoint;
    t.checkpoints.reset(new TimelineCheckpoint[static_cast<std::size_t>(t.checkpoint_room)]);
    t.arena_bytes = static_cast<std::size_t>(lights) * light_bytes(max_particles, false) +
                    static_cast<std::size_t>(tables) * tables_bytes(max_particles, max_joints);
    // Left uninitialised: pages are touched only as the past fills them.
    t.arena.reset(new std::uint8_t[t.arena_bytes]);
    t.events.reset(new TimelineEvent[timeline_event_capacity]);
    t.walk_block_bytes = light_bytes(max_particles, true);
    t.walk.reset(new std::uint8_t[t.walk_block_bytes * (timeline_checkpoint_steps + 1)]);
}

bool timeline_enabled(const Timeline& t)
{
    return t.capacity_steps > 0;
}

std::size_t timeline_bytes(const Timeline& t)
{
    if (!timeline_enabled(t)) return 0;
    return t.arena_bytes + static_cast<std::size_t>(t.checkpoint_room) * sizeof(TimelineCheckpoint) +
           timeline_event_capacity * sizeof(TimelineEvent) +
           t.walk_block_bytes * (timeline_checkpoint_steps + 1);
}

void timeline_reset(Timeline& t, const World& world)
{
    if (!timeline_enabled(t)) return;
    t.first_checkpoint = t.end_checkpoint = 0;
    t.arena_next = 0;
    t.first_event = t.end_event = 0;
    t.present_step = t.step = t.applied = 0;
    t.tables_changed = true;
    t.walk_count = 0;
    ++t.tables_version;
    take_checkpoint(t, world);
}

void timeline_record_step(Timeline& t, const World& world)
{
    if (!timeline_enabled(t)) return;
    timeline_drop_later(t);
    ++t.step;
    t.present_step = t.step;
    if (t.step - checkpoint(t, t.end_checkpoint - 1).step >= timeline_checkpoint_steps)
        take_checkpoint(t, world);
    drop_beyond_capacity(t);
}

void timeline_record_edit(Timeline& t, const WorldEdit& edit, const World& world)
{
    if (!timeline_enabled(t)) return;
    timeline_drop_later(t);
    walk_trim(t, t.step);
    if (edit_changes_tables(edit.kind)) {
        t.tables_changed = true;
        ++t.tables_version;
    }
    append_event(t, TimelineEvent{t.step, -1, edit});
    if (t.end_event - checkpoint(t, t.end_checkpoint - 1).events >= timeline_events_per_checkpoint)
        take_checkpoint(t, world);
}

bool timeline_apply_edit(Timeline& t, World& world, const WorldEdit& edit)
{
    if (!apply_edit(world, edit)) return false;
    timeline_record_edit(t, edit, world);
    return true;
}

void timeline_record_state(Timeline& t, const World& world)
{
    if (!timeline_enabled(t)) return;
    timeline_drop_later(t);
    walk_trim(t, t.step);
    t.tables_changed = true;
    ++t.tables_version;
    // The checkpoint taken next holds the state; dropping older ones to make
    // room leaves its serial as it is.
    append_event(t, TimelineEvent{t.step, t.end_checkpoint, WorldEdit{}});
    take_checkpoint(t, world);
}

void timeline_drop_later(Timeline& t)
{
    if (!timeline_behind(t) && t.applied == t.end_event) return;
    while (t.end_checkpoint - 1 > t.first_checkpoint) {
        const TimelineCheckpoint& c = checkpoint(t, t.end_checkpoint - 1);
        if (c.step <= t.step && c.events <= t.applied) break;
        --t.end_checkpoint;
    }
    const TimelineCheckpoint& last = checkpoint(t, t.end_checkpoint - 1);
    t.arena_next = last.offset + last.bytes;
    t.end_event = t.applied;
    t.present_step = t.step;
    walk_trim(t, t.step + 1);
    // Whether the kept changes since the latest tables block altered them.
    t.tables_changed = false;
    for (long long e = checkpoint(t, last.tables).events; e < t.end_event; ++e) {
        const TimelineEvent& ev = timeline_event(t, e);
        t.tables_changed |= ev.state >= 0 || edit_changes_tables(ev.edit.kind);
    }
}

bool timeline_behind(const Timeline& t)
{
    return t.step < t.present_step;
}

long long timeline_step(const Timeline& t)
{
    return t.step;
}

long long timeline_oldest_step(const Timeline& t)
{
    if (!timeline_enabled(t) || t.first_checkpoint == t.end_checkpoint) return t.step;
    return checkpoint(t, t.first_checkpoint).step;
}

long long timeline_present_step(const Timeline& t)
{
    return t.present_step;
}

bool timeline_step_back(Timeline& t, World& world, StepThreads* pool)
{
    if (!timeline_enabled(t) || t.step <= timeline_oldest_step(t)) return false;
    const long long target = t.step - 1;
    const long long applied = applied_through(t, target, t.applied);
    if (t.walk_version == t.tables_version && target >= t.walk_first &&
        target < t.walk_first + t.walk_count) {
        clear_cells(world);
        restore_light(t.walk.get() + static_cast<std::size_t>(target - t.walk_first) *
                                         t.walk_block_bytes,
                      world.particle_count, wide_grid(world), world);
    } else {
        replay_to(t, target, applied, world, pool, &t);
    }
    t.step = target;
    t.applied = applied;
    return true;
}

bool timeline_step_forward(Timeline& t, World& world, StepThreads* pool)
{
    if (!timeline_behind(t)) return false;
    physics(world, pool);
    ++t.step;
    bool tables = false;
    while (t.applied < t.end_event && timeline_event(t, t.applied).step == t.step)
        tables |= apply_event(t, t.applied++, world);
    if (tables) ++t.tables_version;
    return true;
}

void timeline_advance(Timeline& t, World& world, StepThreads* pool)
{
    if (timeline_step_forward(t, world, pool)) return;
    physics(world, pool);
    timeline_record_step(t, world);
}

TimelineMark timeline_mark(const Timeline& t)
{
    return TimelineMark{t.step, t.applied};
}

TimelineMark timeline_oldest_mark(const Timeline& t)
{
    if (!timeline_enabled(t) || t.first_checkpoint == t.end_checkpoint) return timeline_mark(t);
    const TimelineCheckpoint& oldest = checkpoint(t, t.first_checkpoint);
    return TimelineMark{oldest.step, oldest.events};
}

bool timeline_holds(const Timeline& t, const TimelineMark& mark)
{
    if (!timeline_enabled(t) || t.first_checkpoint == t.end_checkpoint) return false;
    const TimelineCheckpoint& oldest = checkpoint(t, t.first_checkpoint);
    const bool kept = mark.step >= oldest.step && mark.applied >= oldest.events;
    const bool not_later = mark.step < t.step || (mark.step == t.step && mark.applied <= t.applied);
    return kept && not_later;
}

void timeline_restore_mark(const Timeline& t, const TimelineMark& mark, World& world,
                           StepThreads* pool)
{
    assert(timeline_holds(t, mark) && "a mark the kept past no longer holds");
    replay_to(t, mark.step, mark.applied, world, pool, nullptr);
}

const TimelineEvent& timeline_event(const Timeline& t, long long serial)
{
    assert(serial >= t.first_event && serial < t.end_event && "a change not kept");
    return t.events[static_cast<std::size_t>(serial % timeline_event_capacity)];
}

void timeline_restore_event_state(const Timeline& t, const TimelineEvent& event, World& world)
{
    assert(event.state >= 0 && "an edit holds no state");
    restore_checkpoint(t, event.state, world);
}
