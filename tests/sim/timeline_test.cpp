/*
 * Checks that a recorded run can be stepped back, stepped forward and written out as a replay,
 * with the world the same byte for byte at each position compared. A table of scripted cases is
 * run by record(), which changes the world through the timeline and keeps a snapshot of its bytes
 * per position; the tests then move through the timeline or play the replay text and compare with
 * those snapshots. Position s means the state after s physics steps with the changes of step s
 * already made, so each snapshot is taken between the changes and the next step. The other tests
 * cover branching after going back, a recording that starts at a later mark, a timeline of zero
 * seconds, and memory use at full tables.
 */
#include "sim/timeline.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "sim/demo_scenes.h"
#include "sim/history.h"
#include "sim/replay_file.h"
#include "sim/scene.h"
#include "sim/scene_file.h"
#include "sim/sim_fixture.h"
#include "support/alloc_count.h"

namespace {

// The whole state of a world as bytes: settings, counts, random source,
// records in use and every listed cell with its entries in order.
std::string state_bytes(const World& w)
{
    std::string out;
    // Raw bytes are compared rather than values, so floats must agree in every bit: 0.0 and -0.0
    // count as different.
    const auto put = [&out](const void* p, std::size_t n) {
        out.append(static_cast<const char*>(p), n);
    };
    put(&w.settings, sizeof w.settings);
    put(&w.particle_count, sizeof w.particle_count);
    put(&w.joint_count, sizeof w.joint_count);
    put(&w.random_state, sizeof w.random_state);
    // Only the records in use are taken; what lies in the tables beyond the counts may differ
    // between two equal worlds.
    put(w.particles.data(), sizeof(Particle) * static_cast<std::size_t>(w.particle_count));
    put(w.joints.data(), sizeof(Joint) * static_cast<std::size_t>(w.joint_count));
    // The cell's index and count go in before its entries, so the same entries in another cell, or
    // split otherwise between cells, give other bytes. Entries keep their order, as a cell with
    // the same particles in another order counts as a difference.
    for (std::size_t c = 0; c < w.grid.cells.size(); ++c) {
        const GridCell& cell = w.grid.cells[c];
        if (cell.count == 0) continue;
        put(&c, sizeof c);
        put(&cell.count, sizeof cell.count);
        put(cell.entries, sizeof(int) * static_cast<std::size_t>(cell.count));
    }
    put(w.grid.filled.data(), sizeof(std::uint64_t) * w.grid.filled.size());
    return out;
}

// Xor and multiply for each byte, in the manner of FNV-1a. It still builds the whole byte string,
// which allocates, so it must be called outside the stretches where allocations are counted.
std::uint64_t state_hash(const World& w)
{
    std::uint64_t h = 1469598103934665603ULL;
    for (const char c : state_bytes(w)) h = (h ^ static_cast<unsigned char>(c)) * 1099511628211ULL;
    return h;
}

// What a test run does at a step, before the step is taken.
enum class Do { edit, undo_step, undo, redo, load };

// A case must list its actions in ascending order of step: record() walks them with one index and
// takes one only when its step equals the current one, so an action out of order would block
// itself and all after it. Several may share a step and are then taken in list order. The edit is
// read only for Do::edit.
struct Action {
    long long step;
    Do what;
    WorldEdit edit{};
    // >= 0: the edit's point is this particle's centre when the action comes.
    int point_of = -1;
};

Action edit_at(long long step, const WorldEdit& e, int point_of = -1)
{
    return Action{step, Do::edit, e, point_of};
}

Action act(long long step, Do what)
{
    return Action{step, what, WorldEdit{}, -1};
}

// A scene of the default field with other content, for the loads.
const std::string& other_scene()
{
    // Built once, on first use, so every load in every case brings in the same text.
    static const std::string text = [] {
        auto w = make_world(default_settings(), 5);
        build_demo_scene(*w, 3);
        settle(*w, 20);
        std::string t, error;
        scene_text(*w, t, error);
        return t;
    }();
    return text;
}

struct RecordCase {
    const char* name;
    int demo;  // the scene painted before the recording starts, 0 for none
    long long steps;
    std::vector<Action> actions;
};

// A row of adds along a line, one every other step from `from`.
std::vector<Action> painting(long long from, int count, bool loose)
{
    // With from 0 and count 25 the adds fall on steps 0, 2, ... 48 and x runs from 10 to 70. Every
    // fourth add, starting with the first, passes 0 instead of 1 as its third argument.
    std::vector<Action> a;
    for (int k = 0; k < count; ++k)
        a.push_back(edit_at(from + 2 * k, edit_add(10.0f + 2.5f * k, 30.0f + (k % 3), k % 4 != 0, loose)));
    return a;
}

std::vector<Action> joined(std::vector<Action> a, const std::vector<Action>& b)
{
    a.insert(a.end(), b.begin(), b.end());
    return a;
}

Settings with_gravity(int phys_g)
{
    Settings s = default_settings();
    s.gravity = gravity_for(phys_g);
    return s;
}

std::vector<RecordCase> record_cases()
{
    // All these adds come at step 10, laid out in rows of 70 so that they have places of their
    // own: k = 75 goes to x = 10, y = 8.
    std::vector<Action> paused_painting;
    // More changes at one position than go between two checkpoints.
    for (int k = 0; k < timeline_events_per_checkpoint + 200; ++k)
        paused_painting.push_back(edit_at(10, edit_add(5.0f + (k % 70), 5.0f + (k / 70) * 3.0f, 1, k % 2 == 0)));
    // Tests below pick cases by index, 0 for painting and 1 for dragging, and rely on the steps of
    // their actions, so new cases belong at the end. Names may hold only letters, digits and
    // spaces, since they become test names.
    return {
        {"painting", 0, 150, joined(painting(0, 25, false), painting(60, 20, true))},
        {"dragging", 1, 150,
         {edit_at(10, edit_drag(5, 30.0f, 20.0f)), edit_at(11, edit_drag(5, 31.0f, 21.0f)),
          edit_at(12, edit_drag(5, 33.0f, 22.0f)), edit_at(13, edit_throw(5, 0.4f, -0.3f)),
          edit_at(60, edit_drag_to(0.0f, 0.0f), 20), edit_at(61, edit_drag(20, 50.0f, 40.0f)),
          edit_at(100, edit_throw(20, 9.0f, 9.0f))}},
        {"deleting", 3, 150,
         {edit_at(5, edit_delete(0)), edit_at(20, edit_delete_at(0.0f, 0.0f), 7),
          edit_at(20, edit_delete(3)), edit_at(97, edit_delete_at(0.0f, 0.0f), 1)}},
        {"clears", 0, 150,
         joined(joined(painting(0, 20, false), {edit_at(50, edit_clear())}), painting(51, 20, false))},
        {"demo scenes", 0, 150,
         {edit_at(0, edit_demo_scene(1)), edit_at(40, edit_demo_scene(2)),
          edit_at(90, edit_demo_scene(4)), edit_at(120, edit_demo_scene(3))}},
        {"loads", 2, 150, {act(30, Do::load), edit_at(31, edit_add(40.0f, 50.0f, 1, false)), act(100, Do::load)}},
        {"setting changes", 2, 150,
         {edit_at(20, edit_settings(with_gravity(250))), edit_at(60, edit_settings(with_gravity(-40)))}},
        {"undo and redo", 0, 150,
         joined(painting(0, 10, false),
                {act(30, Do::undo_step), edit_at(30, edit_demo_scene(2)), act(50, Do::undo),
                 act(60, Do::redo), act(70, Do::undo), act(71, Do::undo),
                 edit_at(72, edit_add(20.0f, 20.0f, 0, false))})},
        {"toggles and joints", 1, 150,
         {edit_at(5, edit_toggle(3)), edit_at(8, edit_toggle_at(0.0f, 0.0f), 9),
          edit_at(10, edit_join(0, 30)), edit_at(20, edit_unjoin_at(0.0f, 0.0f), 12),
          edit_at(20, edit_toggle(12))}},
        {"paused painting", 0, 120, paused_painting},
    };
}

struct RecordParam {
    RecordCase c;
    int threads;
};

void PrintTo(const RecordParam& p, std::ostream* os)
{
    *os << p.c.name << " at " << p.threads << " threads";
}

// GoogleTest accepts only letters, digits and underscores here, and the names must be unique:
// "undo and redo" at 8 threads becomes undo_and_redo_threads_8.
std::string param_name(const testing::TestParamInfo<RecordParam>& info)
{
    std::string n = info.param.c.name;
    for (char& ch : n)
        if (ch == ' ') ch = '_';
    return n + "_threads_" + std::to_string(info.param.threads);
}

// Each case is recorded on one thread and on eight, which makes 20 parameters from the ten cases.
std::vector<RecordParam> record_params()
{
    std::vector<RecordParam> out;
    for (const RecordCase& c : record_cases())
        for (const int threads : {1, 8}) out.push_back(RecordParam{c, threads});
    return out;
}

// The run of a case, with the world's state at every position.
struct Recorded {
    // states[s] belongs to position s, so a run of 150 steps leaves 151 entries, from the start to
    // the present.
    std::unique_ptr<World> world;
    Timeline timeline;
    std::vector<std::string> states;
    TimelineMark start{};
};

void do_action(const Action& a, World& world, Timeline& timeline, History& history)
{
    switch (a.what) {
    case Do::edit: {
        // Works on a copy of the edit, since the point is known only now: the particle has moved
        // since the case was written. The index is not checked, so the case must have that many
        // particles by this step.
        WorldEdit e = a.edit;
        if (a.point_of >= 0) {
            e.x = world.particles[a.point_of].x;
            e.y = world.particles[a.point_of].y;
        }
        timeline_apply_edit(timeline, world, e);
        return;
    }
    // Only the history saves the world here; the world does not change, so the timeline has
    // nothing to record.
    case Do::undo_step: history_record(history, world); return;
    case Do::undo:
        // An undo replaces the world as a whole and not through an edit, so the timeline is given
        // the resulting state. If the history reports that nothing was undone, nothing is
        // recorded.
        if (history_undo(history, world)) timeline_record_state(timeline, world);
        return;
    case Do::redo:
        if (history_redo(history, world)) timeline_record_state(timeline, world);
        return;
    case Do::load: {
        auto scene = std::make_unique<World>();
        std::string error;
        ASSERT_TRUE(scene_from_text(*scene, other_scene().data(), other_scene().size(), error)) << error;
        // The history must save the world before it is overwritten, and the run settings must be
        // copied while the world still has its own. The timeline comes last, as it records the
        // state after the load.
        history_record(history, world);
        copy_run_settings(scene->settings, world.settings);
        world = *scene;
        timeline_record_state(timeline, world);
        return;
    }
    }
}

void record(const RecordCase& c, int threads, Recorded& r)
{
    r.world = make_world(default_settings(), 11);
    // The demo scene is built before the timeline is reset, so it is part of the starting state
    // and not a recorded change. The mark is taken before any action, so that a replay from it
    // covers the whole run, including the changes at step 0.
    if (c.demo > 0) build_demo_scene(*r.world, c.demo);
    timeline_init(r.timeline, 30, 300);
    timeline_reset(r.timeline, *r.world);
    r.start = timeline_mark(r.timeline);
    History history;
    history_init(history, 8);
    ThreadedStep pool;
    threaded_step_start(pool, threads);
    std::size_t next = 0;
    // The loop leaves between the snapshot and the step, so actions at the last position are still
    // made and kept, but no step follows them.
    for (long long s = 0;; ++s) {
        while (next < c.actions.size() && c.actions[next].step == s)
            do_action(c.actions[next++], *r.world, r.timeline, history);
        r.states.push_back(state_bytes(*r.world));
        if (s == c.steps) break;
        // The step is taken here on the pool, and the timeline is told of it afterwards; the two
        // calls must stay paired, or positions and snapshots drift apart.
        physics_step(*r.world, pool, threads);
        timeline_record_step(r.timeline, *r.world);
    }
}

class Recording : public testing::TestWithParam<RecordParam> {};

TEST_P(Recording, PlaysBackBitForBitThroughTheFile)
{
    const RecordCase& c = GetParam().c;
    Recorded r;
    record(c, GetParam().threads, r);
    ASSERT_FALSE(timeline_behind(r.timeline));
    ASSERT_EQ(timeline_present_step(r.timeline), c.steps);

    std::string text, error;
    ReplayWritten written{};
    ASSERT_TRUE(replay_text(r.timeline, r.start, *r.world, text, written, error)) << error;
    EXPECT_EQ(written.steps, c.steps);
    EXPECT_FALSE(written.cut);

    // Playback starts from a blank world and a timeline of its own, so all it knows of the run
    // comes from the text.
    auto played = std::make_unique<World>();
    Replay replay;
    ASSERT_TRUE(replay_from_text(*played, replay, text.data(), text.size(), error)) << error;
    Timeline timeline;
    timeline_init(timeline, 30, 300);
    replay_start(replay, *played, timeline);
    ASSERT_EQ(state_bytes(*played), r.states[0]) << "at the start";
    for (long long s = 1; s <= c.steps; ++s) {
        // One call takes one step and also makes the changes recorded at the position it reaches,
        // as states[s] already contains them.
        ASSERT_TRUE(replay_advance(replay, *played, timeline));
        ASSERT_EQ(state_bytes(*played), r.states[static_cast<std::size_t>(s)]) << "after step " << s;
    }
    EXPECT_TRUE(replay.finished);
    EXPECT_FALSE(replay_advance(replay, *played, timeline));

    // Stepped back during the playback, the timeline steps forward again first.
    for (int k = 0; k < 60; ++k) ASSERT_TRUE(timeline_step_back(timeline, *played));
    ASSERT_EQ(state_bytes(*played), r.states[static_cast<std::size_t>(c.steps - 60)]);
    // The replay has already finished, yet advancing succeeds while the timeline is behind its
    // present. Once that is caught up, it returns false again.
    for (int k = 0; k < 60; ++k) ASSERT_TRUE(replay_advance(replay, *played, timeline));
    EXPECT_EQ(state_bytes(*played), r.states.back());
    EXPECT_FALSE(replay_advance(replay, *played, timeline));
}

TEST_P(Recording, SteppingBackAndForwardGivesEveryStateAgain)
{
    const RecordCase& c = GetParam().c;
    Recorded r;
    record(c, GetParam().threads, r);
    World& w = *r.world;
    // The steps done again on the pool at the recording's count, or on this thread.
    ThreadedStep pool;
    threaded_step_start(pool, GetParam().threads);
    // A null pool makes the timeline redo its steps on the calling thread.
    ThreadedStep* const on = GetParam().threads > 1 ? &pool : nullptr;
    for (long long s = c.steps - 1; s >= 0; --s) {
        ASSERT_TRUE(timeline_step_back(r.timeline, w, on));
        ASSERT_EQ(timeline_step(r.timeline), s);
        ASSERT_EQ(state_bytes(w), r.states[static_cast<std::size_t>(s)]) << "back at " << s;
    }
    // Position 0 is the oldest one kept, so a further step back must be refused; the run is far
    // shorter than the 30 seconds at 300 steps each that the timeline was set up for.
    EXPECT_FALSE(timeline_step_back(r.timeline, w, on));
    for (long long s = 1; s <= c.steps; ++s) {
        ASSERT_TRUE(timeline_step_forward(r.timeline, w, on));
        ASSERT_EQ(state_bytes(w), r.states[static_cast<std::size_t>(s)]) << "forward at " << s;
    }
    EXPECT_FALSE(timeline_step_forward(r.timeline, w, on));

    // Back and forth in short runs, across checkpoints and changes.
    for (long long s = c.steps; s > 40; s -= 37) {
        // Each round goes 25 back, 12 forward and 24 back, 37 in all: from 150 to 125, 137 and
        // 113. The bound of 40 on s keeps the last position of a round from falling below 0.
        for (int k = 0; k < 25; ++k) ASSERT_TRUE(timeline_step_back(r.timeline, w, on));
        ASSERT_EQ(state_bytes(w), r.states[static_cast<std::size_t>(s - 25)]);
        for (int k = 0; k < 12; ++k) ASSERT_TRUE(timeline_step_forward(r.timeline, w, on));
        ASSERT_EQ(state_bytes(w), r.states[static_cast<std::size_t>(s - 13)]);
        for (int k = 0; k < 24; ++k) ASSERT_TRUE(timeline_step_back(r.timeline, w, on));
        ASSERT_EQ(state_bytes(w), r.states[static_cast<std::size_t>(s - 37)]);
    }

    // Zigzag down, each stretch forward redoing the changes of the one before.
    while (timeline_step(r.timeline) < c.steps) ASSERT_TRUE(timeline_step_forward(r.timeline, w, on));
    // The eight moves add up to -2 and the step forward after them makes it -1, which matches the
    // loop's own count. They reach down to s - 3, hence the bound of 3, and never go above s, so
    // no move is asked for past the present.
    for (long long s = c.steps; s >= 3; s -= 1) {
        long long at = s;
        for (const int move : {-1, -1, +1, +1, -1, -1, -1, +1}) {
            ASSERT_TRUE(move < 0 ? timeline_step_back(r.timeline, w, on)
                                 : timeline_step_forward(r.timeline, w, on));
            at += move;
            ASSERT_EQ(state_bytes(w), r.states[static_cast<std::size_t>(at)]) << "zigzag at " << at;
        }
        ASSERT_TRUE(timeline_step_forward(r.timeline, w, on));
    }
}

INSTANTIATE_TEST_SUITE_P(Timeline, Recording, testing::ValuesIn(record_params()), param_name);

// Case `which` recorded on one thread, and then `back` steps back.
void recorded_and_back(int which, int back, RecordCase& c, Recorded& r)
{
    // The case is copied out to the caller too, as the tests need its step count to work out
    // positions.
    c = record_cases()[static_cast<std::size_t>(which)];
    record(c, 1, r);
    for (int k = 0; k < back; ++k) ASSERT_TRUE(timeline_step_back(r.timeline, *r.world));
}

TEST(Timeline, ANewChangeAfterGoingBackDropsTheLaterPast)
{
    RecordCase c;
    Recorded r;
    recorded_and_back(0, 100, c, r);  // painting
    World& w = *r.world;
    ASSERT_TRUE(timeline_behind(r.timeline));
    // A drag changes no table, but the add at 48 did since the checkpoint before.
    ASSERT_TRUE(timeline_apply_edit(r.timeline, w, edit_drag(2, 70.0f, 50.0f)));
    // The run had reached 150 and the world stood at 50. The edit makes 50 the present, so there
    // is nothing left to step forward into.
    EXPECT_FALSE(timeline_behind(r.timeline));
    EXPECT_EQ(timeline_present_step(r.timeline), 50);
    EXPECT_FALSE(timeline_step_forward(r.timeline, w));

    // The new branch is kept like the old: on, back to the old past, forward again.
    std::vector<std::string> branch{state_bytes(w)};
    // timeline_advance takes the step and records it in one call. branch[0] is position 50 with
    // the drag made, so branch[s] is position 50 + s.
    for (int s = 0; s < 70; ++s) {
        timeline_advance(r.timeline, w);
        branch.push_back(state_bytes(w));
    }
    for (int s = 69; s >= 0; --s) {
        ASSERT_TRUE(timeline_step_back(r.timeline, w));
        ASSERT_EQ(state_bytes(w), branch[static_cast<std::size_t>(s)]) << s;
    }
    // Below 50 the two pasts are one, so the old snapshots hold again. Position 50 itself is left
    // out, as r.states[50] lacks the drag.
    for (int s = 49; s >= 0; --s) {
        ASSERT_TRUE(timeline_step_back(r.timeline, w));
        ASSERT_EQ(state_bytes(w), r.states[static_cast<std::size_t>(s)]) << s;
    }
    for (int s = 1; s <= 50; ++s) ASSERT_TRUE(timeline_step_forward(r.timeline, w));
    // The drag has to be made again on arriving at 50, not only the physics step.
    EXPECT_EQ(state_bytes(w), branch[0]);
}

TEST(Timeline, ARecordingStartsWhereItsMarkWasAndEndsWhereTheWorldIs)
{
    RecordCase c;
    Recorded r;
    recorded_and_back(1, 20, c, r);  // dragging
    World& w = *r.world;
    // Position 11, with the changes made by then: the first two drags.
    const TimelineMark mark{11, 2};
    std::string text, error;
    ReplayWritten written{};
    ASSERT_TRUE(replay_text(r.timeline, mark, w, text, written, error)) << error;
    // The world stands at 130 after going back 20 from 150, so 119 steps are written, not the 139
    // up to the recorded end.
    EXPECT_EQ(written.steps, c.steps - 20 - 11);
    auto played = std::make_unique<World>();
    Replay replay;
    ASSERT_TRUE(replay_from_text(*played, replay, text.data(), text.size(), error)) << error;
    // Loading alone already gives the state at the mark, before the replay is started.
    EXPECT_EQ(state_bytes(*played), r.states[11]);
    Timeline t;
    timeline_init(t, 30, 300);
    replay_start(replay, *played, t);
    while (replay_advance(replay, *played, t)) {}
    EXPECT_EQ(state_bytes(*played), r.states[static_cast<std::size_t>(c.steps - 20)]);

    // Going back before the mark leaves nothing to write.
    for (int k = 0; k < c.steps - 20 - 5; ++k) ASSERT_TRUE(timeline_step_back(r.timeline, w));
    EXPECT_FALSE(replay_text(r.timeline, mark, w, text, written, error));
    EXPECT_NE(error.find("before the recording's start"), std::string::npos) << error;
}

TEST(Timeline, ZeroSecondsKeepsNothingAndCostsNothing)
{
    Timeline t;
    timeline_init(t, 0, 300);
    EXPECT_FALSE(timeline_enabled(t));
    EXPECT_EQ(timeline_bytes(t), 0u);
    auto w = make_world(default_settings(), 3);
    timeline_reset(t, *w);
    // Edits and steps must still reach the world when no past is kept, so callers need not ask
    // whether the timeline is enabled.
    EXPECT_TRUE(timeline_apply_edit(t, *w, edit_add(20.0f, 20.0f, 1, false)));
    EXPECT_EQ(w->particle_count, 1);
    timeline_advance(t, *w);
    EXPECT_FALSE(timeline_step_back(t, *w));
    EXPECT_FALSE(timeline_step_forward(t, *w));
    std::string text, error;
    ReplayWritten written{};
    EXPECT_FALSE(replay_text(t, timeline_mark(t), *w, text, written, error));
    EXPECT_NE(error.find("rewind_seconds"), std::string::npos) << error;
}

TEST(Timeline, ThirtySecondsAtFullTablesStayWithinTheirRoomAndAllocateNothing)
{
    Timeline big;
    // This timeline is only measured, never run: its size must stay within 64 MiB.
    timeline_init(big, 30, 300);
    EXPECT_LE(timeline_bytes(big), 64u << 20);

    // A shorter past at full tables, edited through, with the same sizes per step.
    auto w = make_world(scene_settings_for(max_particles), 3);
    build_floor_pile(*w, max_particles);
    ASSERT_EQ(w->particle_count, max_particles);
    ASSERT_EQ(w->joint_count, max_joints);
    Timeline t;
    const int seconds = 1;
    const int rate = 150;
    timeline_init(t, seconds, rate);
    timeline_reset(t, *w);
    const std::uint64_t before = allocation_count();
    // 450 steps go through a timeline meant for 150, so old positions have to be dropped on the
    // way, and that too must not allocate.
    for (int s = 0; s < 3 * seconds * rate; ++s) {
        // Changes to the tables now and then, as a stroke's toggles would be.
        if (s % 61 == 0) timeline_apply_edit(t, *w, edit_toggle(s % max_particles));
        if (s % 17 == 0) timeline_apply_edit(t, *w, edit_drag(s, 100.0f, 100.0f));
        timeline_advance(t, *w);
    }
    EXPECT_EQ(allocation_count(), before);
    // At least the promised second must remain; the timeline may keep somewhat more, which is why
    // the checks here are lower bounds.
    EXPECT_GE(timeline_present_step(t) - timeline_oldest_step(t), seconds * rate);
    // Hashed between the two counted stretches, as hashing allocates. The hash stands in for the
    // full bytes when the present is reached again.
    const std::uint64_t present = state_hash(*w);
    // Every position kept is reached and the present again, without allocating.
    const std::uint64_t again = allocation_count();
    long long back = 0;
    while (timeline_step_back(t, *w)) ++back;
    EXPECT_EQ(timeline_step(t), timeline_oldest_step(t));
    while (timeline_step_forward(t, *w)) {}
    EXPECT_EQ(allocation_count(), again);
    EXPECT_GE(back, seconds * rate);
    EXPECT_EQ(state_hash(*w), present);
}

}  // namespace
