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
// the cell (two uint16, or on a grid with a side beyond 65535 its index
// col x (grid_rows + 1) + row as one uint32); the place among the cell's
// entries.
constexpr std::size_t position_bytes = 4 * sizeof(float);
constexpr std::size_t cell_bytes = 4;

std::size_t light_bytes(int n)
{
    return static_cast<std::size_t>(n) * (position_bytes + cell_bytes + 1);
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
    std::uint8_t* slots = cells + static_cast<std::size_t>(n) * cell_bytes;
    const std::uint32_t rows = static_cast<std::uint32_t>(world.grid.grid_rows) + 1;
    for (int i = 0; i < n; ++i) {
        const Particle& p = world.particles[i];
        std::memcpy(out + static_cast<std::size_t>(i) * position_bytes, &p.x, position_bytes);
        std::uint8_t* cell = cells + static_cast<std::size_t>(i) * cell_bytes;
        if (wide) {
            const std::uint32_t index = static_cast<std::uint32_t>(p.cell_col) * rows +
                                        static_cast<std::uint32_t>(p.cell_row);
            std::memcpy(cell, &index, sizeof index);
        } else {
            const std::uint16_t pair[2] = {static_cast<std::uint16_t>(p.cell_col),
                                           static_cast<std::uint16_t>(p.cell_row)};
            std::memcpy(cell, pair, sizeof pair);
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
    const std::uint8_t* slots = cells + static_cast<std::size_t>(n) * cell_bytes;
    const std::uint32_t rows = static_cast<std::uint32_t>(world.grid.grid_rows) + 1;
    for (int i = 0; i < n; ++i) {
        Particle& p = world.particles[i];
        std::memcpy(&p.x, in + static_cast<std::size_t>(i) * position_bytes, position_bytes);
        const std::uint8_t* cell = cells + static_cast<std::size_t>(i) * cell_bytes;
        if (wide) {
            std::uint32_t index;
            std::memcpy(&index, cell, sizeof index);
            p.cell_col = static_cast<int>(index / rows);
            p.cell_row = static_cast<int>(index % rows);
        } else {
            std::uint16_t pair[2];
            std::memcpy(pair, cell, sizeof pair);
            p.cell_col = pair[0];
            p.cell_row = pair[1];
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
    // What the walk buffer would build on may be gone.
    if (t.walk_from < t.first_checkpoint) t.walk_from = -1;
    t.ahead_next = -1;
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
        need = light_bytes(world.particle_count) +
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

void physics(World& world, ThreadedStep* pool)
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

std::uint8_t* walk_slot(Timeline& t, long long step)
{
    return t.walk.get() + static_cast<std::size_t>(step % timeline_walk_room) * t.walk_block_bytes;
}

bool walk_holds(const Timeline& t, long long step)
{
    return t.walk_version == t.tables_version && step >= t.walk_first &&
           step < t.walk_first + t.walk_count;
}

// The walk buffer starts over at `step`; `from` is the checkpoint whose
// position it is, or -1.
void walk_begin(Timeline& t, long long step, long long from)
{
    t.walk_version = t.tables_version;
    t.walk_first = step;
    t.walk_count = 0;
    t.walk_from = from;
    t.ahead_next = -1;
}

// Keeps the world as the position after the walk buffer's last.
void walk_push(Timeline& t, long long step, const World& world)
{
    assert(step == t.walk_first + t.walk_count && "walk positions kept out of order");
    if (t.walk_count == timeline_walk_room) {
        ++t.walk_first;
        --t.walk_count;
        t.walk_from = -1;
    }
    take_light(walk_slot(t, step), world, wide_grid(world));
    ++t.walk_count;
}

void walk_restore(Timeline& t, long long step, World& world)
{
    clear_cells(world);
    restore_light(walk_slot(t, step), world.particle_count, wide_grid(world), world);
}

// Puts the world into the state at (step, applied) from the nearest earlier
// checkpoint; with `walk`, keeps the positions passed whose tables are the
// target's in the walk buffer.
void replay_to(const Timeline& t, long long step, long long applied, World& world,
               ThreadedStep* pool, Timeline* walk)
{
    const long long from = checkpoint_before(t, step, applied);
    restore_checkpoint(t, from, world);
    long long s = checkpoint(t, from).step;
    long long e = checkpoint(t, from).events;
    if (walk != nullptr) {
        ++walk->tables_version;
        walk_begin(*walk, s, from);
    }
    for (;;) {
        bool tables = false;
        while (e < applied && timeline_event(t, e).step == s) tables |= apply_event(t, e++, world);
        if (walk != nullptr) {
            if (tables) {
                ++walk->tables_version;
                walk_begin(*walk, s, -1);
            }
            walk_push(*walk, s, world);
        }
        if (s == step) return;
        physics(world, pool);
        ++s;
    }
}

// Running backwards through the walk buffer, the stretch before it is done
// ahead a few steps at a time, in the world itself between two steps back,
// into the slots of positions already passed; so reaching the buffer's
// start costs no replay of a whole stretch at once. Only where the stretch
// shares the buffer's tables: from the checkpoint before the one the buffer
// starts at, when both use the same tables block.
void ahead_start(Timeline& t)
{
    if (t.ahead_next >= 0 || t.walk_from <= t.first_checkpoint) return;
    const long long before = t.walk_from - 1;
    const TimelineCheckpoint& c = checkpoint(t, before);
    if (c.tables != checkpoint(t, t.walk_from).tables || c.step >= t.walk_first) return;
    t.ahead_from = before;
    t.ahead_first = c.step;
    t.ahead_next = c.step;
    t.ahead_events = c.events;
}

// Up to `most` positions of the stretch ahead, none whose slot holds a
// position at or below `keep`; the world is left at the last one done.
void ahead_run(Timeline& t, World& world, ThreadedStep* pool, long long most, long long keep)
{
    bool moved = false;
    for (long long n = 0; n < most && t.ahead_next >= 0 && t.ahead_next < t.walk_first; ++n) {
        const long long x = t.ahead_next;
        if (x + timeline_walk_room <= keep) break;
        if (!moved) {
            if (x == t.ahead_first) {
                const TimelineCheckpoint& c = checkpoint(t, t.ahead_from);
                clear_cells(world);
                restore_light(light_of(t, c, t.ahead_from), c.particle_count, c.wide_cells, world);
            } else {
                walk_restore(t, x - 1, world);
            }
            moved = true;
        }
        if (x > t.ahead_first) physics(world, pool);
        while (t.ahead_events < t.end_event && timeline_event(t, t.ahead_events).step == x) {
            const bool tables = apply_event(t, t.ahead_events++, world);
            assert(!tables && "a change to the tables inside a stretch done ahead");
            (void)tables;
        }
        // The slot's position above the stretch is given up, and the buffer ends below it.
        const long long above = x + timeline_walk_room;
        if (above < t.walk_first + t.walk_count)
            t.walk_count = static_cast<int>(above - t.walk_first);
        take_light(walk_slot(t, x), world, wide_grid(world));
        ++t.ahead_next;
    }
}

// The stretch done ahead, complete, joins the buffer below its start.
void ahead_join(Timeline& t)
{
    t.walk_count += static_cast<int>(t.walk_first - t.ahead_first);
    t.walk_first = t.ahead_first;
    t.walk_from = t.ahead_from;
    t.ahead_next = -1;
}

// The changes from serial `applied` on that were made after position `step`.
long long applied_through(const Timeline& t, long long step, long long applied)
{
    while (applied > t.first_event && timeline_event(t, applied - 1).step > step) --applied;
    return applied;
}

// The walk buffer no longer holds positions from `step` on, and nothing is
// done ahead.
void walk_trim(Timeline& t, long long step)
{
    if (t.walk_count > 0 && t.walk_first + t.walk_count > step)
        t.walk_count = static_cast<int>(std::max(0LL, step - t.walk_first));
    t.ahead_next = -1;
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
    // The capacity's checkpoints and the group beyond it that waits to be
    // dropped whole; a tables block for each group, and one more. Changes to
    // the tables more often than that take room from the oldest past.
    const long long lights = stretches + timeline_tables_every + 1;
    const long long tables = (lights + timeline_tables_every - 1) / timeline_tables_every + 1;
    t.checkpoint_room = 2 * lights + timeline_event_capacity / timeline_events_per_checkpoint;
    t.checkpoints.reset(new TimelineCheckpoint[static_cast<std::size_t>(t.checkpoint_room)]);
    t.arena_bytes = static_cast<std::size_t>(lights) * light_bytes(max_particles) +
                    static_cast<std::size_t>(tables) * tables_bytes(max_particles, max_joints);
    // Left uninitialised: pages are touched only as the past fills them.
    t.arena.reset(new std::uint8_t[t.arena_bytes]);
    t.events.reset(new TimelineEvent[timeline_event_capacity]);
    t.walk_block_bytes = light_bytes(max_particles);
    t.walk.reset(new std::uint8_t[t.walk_block_bytes * timeline_walk_room]);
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
           t.walk_block_bytes * timeline_walk_room;
}

void timeline_reset(Timeline& t, const World& world)
{
    if (!timeline_enabled(t)) return;
    t.first_checkpoint = t.end_checkpoint = 0;
    t.arena_next = 0;
    t.first_event = t.end_event = 0;
    t.present_step = t.step = t.applied = 0;
    t.tables_changed = true;
    ++t.tables_version;
    t.walk_count = 0;
    t.walk_from = -1;
    t.ahead_next = -1;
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

bool timeline_step_back(Timeline& t, World& world, ThreadedStep* pool)
{
    if (!timeline_enabled(t) || t.step <= timeline_oldest_step(t)) return false;
    const long long target = t.step - 1;
    const long long applied = applied_through(t, target, t.applied);
    const bool valid = t.walk_version == t.tables_version;
    if (valid && t.ahead_next >= 0 && target == t.walk_first - 1 && target >= t.ahead_first) {
        ahead_run(t, world, pool, t.walk_first - t.ahead_next, target);
        assert(t.ahead_next == t.walk_first && "a stretch done ahead left short");
        ahead_join(t);
    }
    if (walk_holds(t, target)) {
        // Spread over the steps back left in the buffer, the stretch before
        // it is complete when they are.
        ahead_start(t);
        if (t.ahead_next >= 0) {
            const long long left = std::max(1LL, target - t.walk_first);
            const long long due = (t.walk_first - t.ahead_next + left - 1) / left;
            ahead_run(t, world, pool, due, target);
        }
        walk_restore(t, target, world);
    } else {
        replay_to(t, target, applied, world, pool, &t);
    }
    t.step = target;
    t.applied = applied;
    return true;
}

bool timeline_step_forward(Timeline& t, World& world, ThreadedStep* pool)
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

void timeline_advance(Timeline& t, World& world, ThreadedStep* pool)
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
                           ThreadedStep* pool)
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
