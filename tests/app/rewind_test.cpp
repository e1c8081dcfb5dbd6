#include <gtest/gtest.h>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cmath>
#include <cstdlib>
#include <ctime>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

#include "app/controls.h"
#include "app/dated_name.h"
#include "app/panel_model.h"
#include "app/recording.h"
#include "app/rewind.h"
#include "app/strokes.h"
#include "sim/sim_fixture.h"
#include "test_support.h"

namespace {

constexpr Modifiers none{false, false, false};
constexpr Modifiers shift{true, false, false};

// The program's frame, stage by stage as the display callback runs it: keys,
// V, strokes, the physics stage either way within its budget, the playback;
// the mouse in field units through the callbacks of a window of 810 x 610
// pixels over the default field. The kept past is 2 s at 300 steps a second.
struct Shell {
    Settings settings = default_settings();
    std::unique_ptr<World> world;
    std::unique_ptr<History> history = std::make_unique<History>();
    Controls controls{};
    KeyInput keys{};
    InputState input{};
    Strokes strokes{};
    WorldChanges changes;
    Playback playback;
    Recording recording;
    ThreadedStep pool;
    View view = view_for(settings);
    WindowSize window{810, 610};
    FrameLoop loop{};
    std::string folder = ::testing::TempDir();
    std::ostringstream out, err;
    Modifiers mods = none;
    int now = 0;
    // When set, the state at each position from `tape_from` on, once every
    // change made there is made: as the world stood before the step from it.
    std::vector<std::unique_ptr<World>>* tape = nullptr;
    long long tape_from = 0;

    explicit Shell(int threads = 1)
    {
        settings.rewind_seconds = 2;
        world = make_world(settings);
        history_init(*history, 4);
        world_changes_init(changes, *world);
        frame_loop_init(loop, settings.max_fps, 0);
        threaded_step_start(pool, threads);
    }

    // One frame `ms` after the last.
    void frame(int ms = 1)
    {
        now += ms;
        frame_begin(loop, now);
        run_key_actions(controls, keys, changes, *world, *history, now, out, err);
        if (controls.record_wanted) {
            controls.record_wanted = false;
            record_action(recording, changes, *world, folder, out, err);
        }
        run_strokes(strokes, controls, changes, *world, *history, input, world->settings,
                    StrokeFrame{mods, now, loop.step_interval_ms});
        keep_tape();
        StepBudget budget = step_budget_for(physics_steps_due(controls, loop));
        while (step_budget_allows(budget) &&
               world_step(controls, changes, playback, *world, pool, controls.steps_back))
            step_budget_spend(budget, 0.0);
        frame_drop_steps(loop, budget);
        keep_tape();
        playback_follow(playback, controls, changes, out);
        TitleFigures t{};
        frame_end(loop, now, now, t);
    }
    // At most one step a frame at 1 ms frames: no position is passed unseen.
    void keep_tape()
    {
        if (tape == nullptr || steps() < tape_from) return;
        const std::size_t at = static_cast<std::size_t>(steps() - tape_from);
        if (tape->size() <= at) tape->resize(at + 1);
        (*tape)[at] = snapshot(*world);
    }

    void press(KeyAction a)
    {
        key_press(keys, a, now);
        key_release(keys, a);
        frame();
    }
    void presses(KeyAction a, int n)
    {
        for (int k = 0; k < n; ++k) press(a);
    }

    void mouse(int button, int state, float x, float y)
    {
        on_mouse(input, view, window, button, state, static_cast<int>(std::lround(x * 10.0f)),
                 static_cast<int>(std::lround(610.0f - y * 10.0f)));
        strokes_on_mouse(strokes, input, button, state, mods);
    }
    // A stroke of `button` from (x0, y) to (x1, y), a frame at each field unit.
    void sweep(int button, float x0, float x1, float y, Modifiers m = none)
    {
        mods = m;
        mouse(button, 0, x0, y);
        for (float x = x0; x <= x1; x += 1.0f) {
            on_motion(input, view, window, static_cast<int>(std::lround(x * 10.0f)),
                      static_cast<int>(std::lround(610.0f - y * 10.0f)));
            frame();
        }
        mouse(button, 1, x1, y);
        frame();
        mods = none;
    }
    long long steps() const { return timeline_step(changes.timeline); }
};

// The world at each position, as it stands once every change made there is
// made: the state going back or forward lands on.
struct Tape {
    std::vector<std::unique_ptr<World>> at;
    void keep(const Shell& s)
    {
        const std::size_t k = static_cast<std::size_t>(s.steps());
        if (at.size() <= k) at.resize(k + 1);
        at[k] = snapshot(*s.world);
    }
};

}  // namespace

// Paused, Backspace is the reverse of N, over steps and edits alike: going
// back past a painted stroke and a demo scene undoes them, going forward
// redoes them, every state bit for bit the one the world had there; each
// step either way counts in PPS.
TEST(Rewind, BackspaceRetracesNStepsAndEditsBitForBit)
{
    Shell s;
    s.press(KeyAction::scene_2);
    s.press(KeyAction::pause);
    Tape tape;
    tape.keep(s);
    const auto forward = [&](int n) {
        for (int k = 0; k < n; ++k) {
            s.press(KeyAction::step);
            tape.keep(s);
        }
    };
    forward(5);
    s.sweep(button_right, 20.0f, 30.0f, 50.0f, shift);
    tape.keep(s);
    forward(5);
    s.press(KeyAction::clear);
    tape.keep(s);
    forward(5);
    ASSERT_EQ(s.steps(), 15);

    const int counted = s.loop.stats.steps;
    // Back over the steps: each Backspace is one step, and once past the
    // clear and the stroke the world holds them again.
    for (long long k = 15; k-- > 0;) {
        s.press(KeyAction::step_back);
        ASSERT_EQ(s.steps(), k);
        ASSERT_EQ(state_difference(*s.world, *tape.at[static_cast<std::size_t>(k)]), "")
            << "back at step " << k;
    }
    EXPECT_EQ(s.loop.stats.steps - counted, 15) << "each step back counts in PPS";
    EXPECT_TRUE(timeline_behind(s.changes.timeline));
    // And forward again with N alone: the stroke and the clear are redone.
    for (long long k = 1; k <= 15; ++k) {
        s.press(KeyAction::step);
        ASSERT_EQ(s.steps(), k);
        ASSERT_EQ(state_difference(*s.world, *tape.at[static_cast<std::size_t>(k)]), "")
            << "forward at step " << k;
    }
    EXPECT_FALSE(timeline_behind(s.changes.timeline));
    EXPECT_EQ(s.world->particle_count, 0);
}

// Running, Backspace held runs the world backwards at the step rate, PPS
// counting the steps shown; let go, the world runs forward through the same
// states it had, then on beyond them.
TEST(Rewind, BackspaceHeldRunsBackwardsAndLettingGoRunsTheSamePastForward)
{
    Shell s;
    s.press(KeyAction::scene_1);
    std::vector<std::unique_ptr<World>> states;
    s.tape = &states;
    for (int k = 0; k < 1200; ++k) s.frame(1);
    s.tape = nullptr;
    const long long top = s.steps();
    ASSERT_GT(top, 300);
    // Half a second with the key held: some 150 steps back, each counted.
    const int counted = s.loop.stats.steps;
    key_press(s.keys, KeyAction::step_back, s.now);
    for (int k = 0; k < 500; ++k) s.frame(1);
    key_release(s.keys, KeyAction::step_back);
    const long long back_at = s.steps();
    EXPECT_NEAR(static_cast<double>(top - back_at), 150.0, 2.0);
    EXPECT_EQ(s.loop.stats.steps - counted, top - back_at);
    ASSERT_EQ(state_difference(*s.world, *states[static_cast<std::size_t>(back_at)]), "");
    while (s.steps() < top) {
        s.frame(1);
        ASSERT_EQ(state_difference(*s.world, *states[static_cast<std::size_t>(s.steps())]), "")
            << "running forward again at step " << s.steps();
    }
    for (int k = 0; k < 10; ++k) s.frame(1);
    EXPECT_GT(s.steps(), top) << "at the present the world runs on";
}

// A new change after going back drops the later past; at the oldest state
// kept, Backspace takes no step, counts none and says so.
TEST(Rewind, ANewChangeDropsTheLaterPastAndTheOldestStateStopsBackspace)
{
    Shell s;
    s.press(KeyAction::pause);
    s.press(KeyAction::step);
    s.sweep(button_right, 20.0f, 40.0f, 50.0f, shift);
    const int painted = s.world->particle_count;
    ASSERT_GT(painted, 2);
    s.presses(KeyAction::step, 10);
    s.presses(KeyAction::step_back, 4);
    ASSERT_TRUE(timeline_behind(s.changes.timeline));
    // What changes nothing is no change: an add where a particle lies, an
    // undo with nothing to undo, the view, B.
    const long long made = s.changes.made;
    const Particle& p = s.world->particles[0];
    s.sweep(button_left, p.x, p.x, p.y, shift);
    s.press(KeyAction::joints);
    s.press(KeyAction::view_left);
    EXPECT_TRUE(timeline_behind(s.changes.timeline)) << "a change of nothing dropped the past";
    EXPECT_EQ(s.changes.made, made);
    s.press(KeyAction::scene_3);
    EXPECT_FALSE(timeline_behind(s.changes.timeline)) << "the new change kept the later past";
    const long long at = s.steps();
    s.press(KeyAction::step);
    EXPECT_EQ(s.steps(), at + 1);

    const int counted = s.loop.stats.steps;
    s.presses(KeyAction::step_back, 30);
    EXPECT_EQ(s.steps(), timeline_oldest_step(s.changes.timeline));
    EXPECT_EQ(s.world->particle_count, 0) << "back past the stroke";
    EXPECT_EQ(s.loop.stats.steps - counted, at + 1) << "steps not taken were counted";
    EXPECT_STREQ(s.controls.message.text, "The kept past goes back no further");
}

// The kept past is sized anew, and begins again, where rewind_seconds
// changes, and only there; 0 keeps nothing, and stepping back then does nothing.
TEST(Rewind, ANewRewindSettingSizesTheKeptPastAnew)
{
    Shell s;
    s.presses(KeyAction::pause, 1);
    s.presses(KeyAction::step, 5);
    Settings same = s.world->settings;
    same.gravity *= 2.0f;
    change_world_settings(s.changes, *s.world, same);
    world_changes_follow_settings(s.changes, *s.world, s.err);
    EXPECT_EQ(timeline_oldest_step(s.changes.timeline), 0);
    EXPECT_EQ(s.steps(), 5);
    Settings none = s.world->settings;
    none.rewind_seconds = 0;
    change_world_settings(s.changes, *s.world, none);
    world_changes_follow_settings(s.changes, *s.world, s.err);
    EXPECT_FALSE(timeline_enabled(s.changes.timeline));
    const auto before = snapshot(*s.world);
    s.press(KeyAction::step_back);
    EXPECT_EQ(state_difference(*s.world, *before), "");
    EXPECT_EQ(s.err.str(), "");
}

// V, changes of every kind the shell makes (strokes, keys, a setting), V:
// the file plays back from the recorded start, at every step the state the
// recorded run had, and ends paused on the recorded end; each V and the
// end say so in a line.
class Playback1And8Threads : public ::testing::TestWithParam<int> {};

TEST_P(Playback1And8Threads, ARecordingPlaysBackBitForBitAndEndsPausedOnItsEnd)
{
    Shell rec(GetParam());
    rec.folder = ::testing::TempDir() + "rewind_play_" + std::to_string(GetParam());
    ::mkdir(rec.folder.c_str(), 0755);
    rec.press(KeyAction::scene_3);
    // Paused about V, so the recording starts where the tape does.
    rec.press(KeyAction::pause);
    rec.press(KeyAction::record);
    ASSERT_TRUE(rec.recording.on) << rec.err.str();
    ASSERT_EQ(rec.out.str(), "Recording " + rec.recording.path + "\n");
    std::vector<std::unique_ptr<World>> states;
    const long long start = rec.steps();
    rec.tape = &states;
    rec.tape_from = start;
    states.push_back(snapshot(*rec.world));
    const auto run = [&](int frames) {
        for (int k = 0; k < frames; ++k) rec.frame(1);
    };
    rec.press(KeyAction::pause);
    run(30);
    rec.sweep(button_left, 10.0f, 30.0f, 40.0f, shift);
    run(30);
    rec.sweep(button_middle, 20.0f, 25.0f, 40.0f, shift);
    rec.press(KeyAction::undo);
    rec.press(KeyAction::redo);
    run(20);
    Settings lighter = rec.world->settings;
    lighter.gravity *= 0.5f;
    change_world_settings(rec.changes, *rec.world, lighter);
    run(20);
    rec.press(KeyAction::pause);
    rec.tape = nullptr;
    const auto end = snapshot(*rec.world);
    rec.out.str("");
    rec.press(KeyAction::record);
    ASSERT_FALSE(rec.recording.on);
    const long long steps = rec.steps() - start;
    ASSERT_EQ(rec.out.str().rfind("Recorded " + rec.recording.path + ": " +
                                      std::to_string(steps) + " steps, ",
                                  0),
              0u)
        << rec.out.str() << rec.err.str();

    Shell play(GetParam());
    bool loaded = false;
    ASSERT_TRUE(open_startup_replay(play.playback, *play.world, rec.recording.path, loaded,
                                    play.err));
    ASSERT_TRUE(loaded) << play.err.str();
    // As at start-up: the program's own settings of how it runs a world.
    copy_run_settings(play.world->settings, play.settings);
    world_changes_init(play.changes, *play.world);
    playback_start(play.playback, play.changes, *play.world, play.out);
    EXPECT_EQ(play.out.str().rfind("Playing " + rec.recording.path + ": " +
                                       std::to_string(steps) + " steps, ",
                                   0),
              0u)
        << play.out.str();
    ASSERT_EQ(state_difference(*play.world, *states[0]), "");
    long long seen = 0;
    for (int k = 0; k < 100000 && play.playback.playing; ++k) {
        play.frame(1);
        const long long at = play.steps();
        if (at == seen || !play.playback.playing) continue;
        seen = at;
        ASSERT_EQ(state_difference(*play.world, *states[static_cast<std::size_t>(at)]), "")
            << "playback at step " << at;
    }
    EXPECT_FALSE(play.playback.playing);
    EXPECT_TRUE(play.controls.paused);
    EXPECT_EQ(play.steps(), steps);
    EXPECT_EQ(state_difference(*play.world, *end), "") << "not the recorded end";
    EXPECT_NE(play.out.str().find("Played " + rec.recording.path + ": " +
                                  std::to_string(steps) + " steps\n"),
              std::string::npos)
        << play.out.str();
    EXPECT_EQ(play.world->settings.gravity, lighter.gravity);
    std::remove(rec.recording.path.c_str());
}

INSTANTIATE_TEST_SUITE_P(Threads, Playback1And8Threads, ::testing::Values(1, 8));

// Space pauses the playback, N and Backspace step through it; the user's
// own change ends it there, with a line and a message, and the world goes
// on from that state as the user's.
TEST(Playback, PausesStepsAndEndsAtTheUsersChange)
{
    Shell rec;
    rec.press(KeyAction::scene_2);
    rec.press(KeyAction::record);
    for (int k = 0; k < 200; ++k) rec.frame(1);
    rec.press(KeyAction::record);
    ASSERT_FALSE(rec.recording.path.empty());

    Shell play;
    bool loaded = false;
    ASSERT_TRUE(open_startup_replay(play.playback, *play.world, rec.recording.path, loaded));
    ASSERT_TRUE(loaded);
    copy_run_settings(play.world->settings, play.settings);
    world_changes_init(play.changes, *play.world);
    playback_start(play.playback, play.changes, *play.world, play.out);
    for (int k = 0; k < 40; ++k) play.frame(1);
    play.press(KeyAction::pause);
    const long long at = play.steps();
    ASSERT_GT(at, 0);
    for (int k = 0; k < 20; ++k) play.frame(1);
    EXPECT_EQ(play.steps(), at) << "paused, the playback ran on";
    play.presses(KeyAction::step, 3);
    EXPECT_EQ(play.steps(), at + 3);
    const auto ahead = snapshot(*play.world);
    play.presses(KeyAction::step_back, 5);
    EXPECT_EQ(play.steps(), at - 2);
    play.presses(KeyAction::step, 5);
    EXPECT_EQ(state_difference(*play.world, *ahead), "");
    EXPECT_TRUE(play.playback.playing);

    play.out.str("");
    play.sweep(button_right, 30.0f, 31.0f, 10.0f, shift);
    EXPECT_FALSE(play.playback.playing);
    const std::string line = "Playback of " + rec.recording.path + " ended by your change at step " +
                             std::to_string(at + 3);
    EXPECT_EQ(play.out.str(), line + "\n");
    EXPECT_EQ(std::string(play.controls.message.text), line);
    play.press(KeyAction::pause);
    const long long from = play.steps();
    for (int k = 0; k < 20; ++k) play.frame(1);
    EXPECT_GT(play.steps(), from) << "the user's world does not run on";
    std::remove(rec.recording.path.c_str());
}

// A recording is refused, and leaves nothing, in a folder that cannot be
// written and with rewind_seconds 0; a second one in the same second takes
// the next suffix.
TEST(RecordKey, RefusalsAndASecondFileInTheSameSecond)
{
    Shell s;
    s.folder = ::testing::TempDir() + "rewind_no_such_folder";
    s.press(KeyAction::record);
    EXPECT_FALSE(s.recording.on);
    EXPECT_EQ(s.out.str(), "");
    EXPECT_EQ(s.err.str().rfind("Could not record " + s.folder + "/brennic-", 0), 0u) << s.err.str();
    EXPECT_NE(s.err.str().find(".replay: No such file or directory\n"), std::string::npos)
        << s.err.str();

    Shell none;
    none.settings.rewind_seconds = 0;
    none.world->settings.rewind_seconds = 0;
    world_changes_init(none.changes, *none.world);
    none.press(KeyAction::record);
    EXPECT_FALSE(none.recording.on);
    EXPECT_EQ(none.err.str(), "Could not record: rewind_seconds=0 keeps no past to record\n");

    // This second's and the next one's first names are taken.
    Shell twice;
    twice.folder = ::testing::TempDir() + "rewind_twice";
    ::mkdir(twice.folder.c_str(), 0755);
    const std::time_t t = std::time(nullptr);
    std::vector<std::string> taken;
    for (const std::time_t when : {t, t + 1}) {
        std::tm local{};
        localtime_r(&when, &local);
        taken.push_back(twice.folder + "/" + dated_name(local, 1, ".replay"));
        ::close(::open(taken.back().c_str(), O_WRONLY | O_CREAT, 0644));
    }
    twice.press(KeyAction::record);
    ASSERT_TRUE(twice.recording.on) << twice.err.str();
    EXPECT_EQ(twice.recording.path.substr(twice.recording.path.size() - 9), "-2.replay");
    twice.press(KeyAction::record);
    for (const std::string& f : taken) std::remove(f.c_str());
    std::remove(twice.recording.path.c_str());
}

TEST(DatedName, TheSecondAndTheSuffix)
{
    std::tm local{};
    local.tm_year = 2026 - 1900;
    local.tm_mon = 11;
    local.tm_mday = 26;
    local.tm_hour = 9;
    local.tm_min = 5;
    local.tm_sec = 7;
    EXPECT_EQ(dated_name(local, 1, ".replay"), "brennic-20261226-090507.replay");
    EXPECT_EQ(dated_name(local, 2, ".replay"), "brennic-20261226-090507-2.replay");
    EXPECT_EQ(dated_name(local, 12, ".png"), "brennic-20261226-090507-12.png");
}
