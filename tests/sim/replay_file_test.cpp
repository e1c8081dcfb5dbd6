/*
 * These tests turn kept simulation runs into recording text and read them back, checking the
 * format, the refusals and the playback. Most start from a short run made through a timeline:
 * edits are applied between steps, the timeline is written out as text, and single lines of that
 * text are then swapped or dropped to make faulty input. Reading fills a world with the start
 * state and a Replay with the changes. Playback then needs an initialised timeline, replay_start
 * once, and replay_advance for each step until it returns false.
 */
#include "sim/replay_file.h"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdio>
#include <fstream>
#include <memory>
#include <string>
#include <vector>

#include "sim/demo_scenes.h"
#include "sim/scene_file.h"
#include "sim/sim_fixture.h"

namespace {

// A demo scene and the kept past from it on.
struct Kept {
    std::unique_ptr<World> world;
    Timeline timeline;
    // Where a recording written from this timeline begins. Later edits and steps leave it as it
    // is, so the whole run from the demo scene on can be written.
    TimelineMark start{};
};

// Fills k in the order the parts depend on each other: the timeline is reset on the finished
// scene, and the mark is taken before any step or edit, so nothing of the run falls outside the
// recording.
void keep_from_demo(Kept& k, int demo)
{
    k.world = make_world(default_settings(), 4);
    build_demo_scene(*k.world, demo);
    timeline_init(k.timeline, 30, 300);
    timeline_reset(k.timeline, *k.world);
    k.start = timeline_mark(k.timeline);
}

// A small recording: a bridge, a few edits, a setting changed, a whole new
// state (the bridge as it started), 30 steps.
std::string small_recording()
{
    Kept k;
    keep_from_demo(k, 3);
    World* const w = k.world.get();
    Timeline& t = k.timeline;
    const TimelineMark start = k.start;
    // Taken before the first step, because step 20 puts exactly this state back.
    const auto first = snapshot(*w);
    for (int s = 0; s < 30; ++s) {
        // Edits come before the advance of the same round, so a change made at s is recorded under
        // step s: this one becomes "edit 3", ahead of the step that takes the world from 3 to 4.
        if (s == 3) timeline_apply_edit(t, *w, edit_add(20.0f, 40.0f, 1, false));
        if (s == 5) timeline_apply_edit(t, *w, edit_drag(2, 30.0f, 30.0f));
        if (s == 9) {
            // The edit carries a complete Settings, so it starts from the current ones and changes
            // gravity alone.
            Settings changed = w->settings;
            changed.gravity = gravity_for(300);
            timeline_apply_edit(t, *w, edit_settings(changed));
        }
        // The world is overwritten directly here, not through an edit, so the timeline has to be
        // told. It must hear of it before the next advance for the state to be recorded at step
        // 20.
        if (s == 20) {
            *w = *first;
            timeline_record_state(t, *w);
        }
        timeline_advance(t, *w);
    }
    std::string text, error;
    ReplayWritten written{};
    // EXPECT rather than ASSERT, since a fatal assertion can only be used in a function returning
    // void. On failure the text is still returned and the caller's own checks run on it.
    EXPECT_TRUE(replay_text(t, start, *w, text, written, error)) << error;
    return text;
}

// The text with line n (from 1) replaced by `with`, or removed when `with` is null.
std::string with_line(const std::string& text, int n, const char* with)
{
    std::string out;
    int line = 1;
    std::size_t at = 0;
    while (at < text.size()) {
        const std::size_t eol = text.find('\n', at);
        const std::size_t stop = eol == std::string::npos ? text.size() : eol + 1;
        if (line == n) {
            // The replacement always gets a newline, even where the old last line had none. When n
            // matches no line, such as the -1 from line_of, the text comes back unchanged.
            if (with != nullptr) out += std::string(with) + "\n";
        } else {
            out.append(text, at, stop - at);
        }
        at = stop;
        ++line;
    }
    return out;
}

// The number of the first line that starts with `start`.
int line_of(const std::string& text, const std::string& start)
{
    int line = 1;
    for (std::size_t at = 0; at < text.size(); ++line) {
        // Compares only at the start of a line, so the same words further along a line are not
        // found.
        if (text.compare(at, start.size(), start) == 0) return line;
        const std::size_t eol = text.find('\n', at);
        if (eol == std::string::npos) break;
        at = eol + 1;
    }
    return -1;
}

TEST(ReplayFile, WritesTheStartAsASceneEveryChangeAndTheEnd)
{
    const std::string text = small_recording();
    // rfind with position 0 can only match at the very beginning, which makes this a prefix test.
    EXPECT_EQ(text.rfind("brennic-replay 1\nstart\nbrennic-scene 1\n", 0), 0u) << text.substr(0, 80);
    EXPECT_NE(text.find("\nedit 3 add_particle 20 40 1\n"), std::string::npos);
    EXPECT_NE(text.find("\nedit 5 drag_particle 2 30 30\n"), std::string::npos);
    EXPECT_NE(text.find("\nedit 9 set_settings window_w=800 "), std::string::npos);
    EXPECT_NE(text.find(" phys_g=300 "), std::string::npos);
    EXPECT_NE(text.find("\nstate 20\nbrennic-scene 1\n"), std::string::npos);
    // "finish 30" and its newline are 10 characters, so this also proves that nothing follows the
    // finish record.
    EXPECT_EQ(text.substr(text.size() - 10), "finish 30\n");
}

struct BadCase {
    const char* name;
    std::string text;
    int line;           // the line the reason must name
    const char* words;  // the reason holds them
};

// Each case but the first two derives from one good recording. Line numbers are looked up in it,
// so the cases keep pointing at the right line if the scene's length changes.
std::vector<BadCase> bad_cases()
{
    const std::string good = small_recording();
    const int finish = line_of(good, "finish");
    // The trailing space keeps "edit 3 " from also matching a step such as 30.
    const int add = line_of(good, "edit 3 ");
    const int drag = line_of(good, "edit 5 ");
    const int settings = line_of(good, "edit 9 ");
    const int state = line_of(good, "state 20");
    // The drag's line above the add's: an event for a step before the last one.
    std::string reordered = with_line(good, add, "edit 5 drag_particle 2 30 30");
    // Both replacements keep the number of lines, so drag still points at the right place. That
    // line now holds step 3 after a line for step 5, and is the one to be refused.
    reordered = with_line(reordered, drag, "edit 3 add_particle 20 40 1");
    std::string settings_window = with_line(good, settings, nullptr);
    {
        // The search includes the newline before the record, so 1 is added to start at "edit"
        // itself. The 12 below is the length of "window_w=800"; the remaining fields stay valid,
        // leaving the window as the only fault.
        std::string line = good.substr(good.find("\nedit 9 ") + 1);
        line = line.substr(0, line.find('\n'));
        line.replace(line.find("window_w=800"), 12, "window_w=640");
        settings_window = with_line(good, settings, line.c_str());
    }
    // When text is missing, the expected line is the last one present: finish - 1 without the
    // finish record, and the line before "particles " when the start scene is cut there.
    return {
        {"empty", "", 1, "empty file"},
        {"a scene, not a recording", "brennic-scene 1\n", 1, "not a Brennic recording"},
        {"a version from the future", with_line(good, 1, "brennic-replay 2"), 1, "newer than this program"},
        {"truncated before finish", with_line(good, finish, nullptr), finish - 1, "ends after line"},
        {"truncated inside the start scene", good.substr(0, good.find("\nparticles ") + 1), line_of(good, "particles ") - 1,
         "ends after line"},
        {"reordered", reordered, drag, "comes before the step"},
        {"an event for a step before the last one", with_line(good, state, "edit 2 clear_world"), state,
         "comes before the step"},
        {"a point that is not finite", with_line(good, add, "edit 3 add_particle nan 40 1"), add, "not finite"},
        {"a point that is infinite", with_line(good, drag, "edit 5 drag_particle 2 30 inf"), drag, "not finite"},
        {"an unknown record", with_line(good, add, "jump 3"), add, "unknown record 'jump'"},
        {"an unknown edit", with_line(good, add, "edit 3 paint 1 2"), add, "unknown edit 'paint'"},
        {"an edit with a field short", with_line(good, add, "edit 3 add_particle 20 40"), add, "takes 3 fields"},
        {"moving that is no flag", with_line(good, add, "edit 3 add_particle 20 40 2"), add, "moving"},
        {"a particle outside the table", with_line(good, drag, "edit 5 drag_particle 10000 3 3"), drag,
         "outside the table"},
        {"a demo scene that does not exist", with_line(good, add, "edit 3 demo_scene 9"), add, "does not exist"},
        {"a negative step", with_line(good, add, "edit -3 clear_world"), add, "not a step number"},
        {"settings for another window", settings_window, settings, "another window size"},
        {"settings config.ini would not give", with_line(good, settings, "edit 9 set_settings window_w=800"), settings,
         "key=value fields"},
        {"a second start", with_line(good, add, "start"), add, "comes once"},
        {"something after finish", good + "edit 30 clear_world\n", finish + 1, "nothing may follow"},
        {"a fault in the start scene, named by the file's line", with_line(good, 4, "setting window_w x"), 4,
         "window_w"},
        {"a state with another field", [&] {
             // Searching from the state record on skips the start scene's own field_w, which must
             // stay 80 for the two to differ. The reason names the state's line, not the
             // setting's.
             std::string s = good;
             const std::size_t at = s.find("setting field_w 80", s.find("\nstate 20\n"));
             s.replace(at, 18, "setting field_w 96");
             return s;
         }(), state, "another field"},
    };
}

TEST(ReplayFile, BadInputIsRefusedWithItsLineAndChangesNothing)
{
    for (const BadCase& c : bad_cases()) {
        auto world = make_world(default_settings(), 9);
        build_demo_scene(*world, 1);
        const auto before = snapshot(*world);
        Replay replay;
        // A value no recording here ends with, so a refused read that had already written to the
        // replay would show.
        replay.end_step = 77;
        std::string error;
        EXPECT_FALSE(replay_from_text(*world, replay, c.text.data(), c.text.size(), error)) << c.name;
        // The first line the reason names is the one at fault.
        const std::size_t named = error.find("line " + std::to_string(c.line));
        // Needed before the next check: with no line named at all, both searches would give npos
        // and compare equal.
        EXPECT_NE(named, std::string::npos) << c.name << ": " << error;
        EXPECT_EQ(named, error.find("line ")) << c.name << ": " << error;
        EXPECT_NE(error.find(c.words), std::string::npos) << c.name << ": " << error;
        EXPECT_EQ(state_difference(*world, *before), "") << c.name;
        EXPECT_EQ(replay.end_step, 77) << c.name;
        EXPECT_TRUE(replay.events.empty()) << c.name;
    }
}

TEST(ReplayFile, CommentsBlankLinesAndCrLfAreRead)
{
    std::string text = small_recording();
    std::string crlf;
    for (const char c : text) crlf += c == '\n' ? std::string("\r\n") : std::string(1, c);
    // The 2 skips the first line's "\r\n", so the header stays first and the comment and blank
    // line follow it.
    crlf.insert(crlf.find("\r\n") + 2, "# made by a test\r\n\r\n");
    auto world = make_world(default_settings(), 9);
    Replay replay;
    std::string error;
    EXPECT_TRUE(replay_from_text(*world, replay, crlf.data(), crlf.size(), error)) << error;
    EXPECT_EQ(replay.end_step, 30);
    // The three edits and the new state at step 20 make four events; the state's contents are
    // counted separately below.
    EXPECT_EQ(replay.events.size(), 4u);
    EXPECT_EQ(replay.states.size(), 1u);
}

TEST(ReplayFile, SavedLoadedAndRecognisedByItsFirstLine)
{
    Kept k;
    keep_from_demo(k, 2);
    World* const w = k.world.get();
    Timeline& t = k.timeline;
    const TimelineMark start = k.start;
    for (int s = 0; s < 10; ++s) timeline_advance(t, *w);
    const std::string path = "recording_test.replay";
    ReplayWritten written{};
    std::string error;
    ASSERT_TRUE(save_replay(t, start, *w, path, written, error)) << error;
    EXPECT_TRUE(is_replay_file(path));
    ASSERT_TRUE(save_scene(*w, "recording_test.scene", error)) << error;
    EXPECT_FALSE(is_replay_file("recording_test.scene"));
    EXPECT_FALSE(is_replay_file("no such file.replay"));

    auto played = make_world(default_settings(), 1);
    Replay replay;
    ASSERT_TRUE(load_replay(*played, replay, path, error)) << error;
    EXPECT_EQ(replay.end_step, 10);
    // A folder or a file too large is refused unread.
    EXPECT_FALSE(load_replay(*played, replay, ".", error));
    EXPECT_NE(error.find("directory"), std::string::npos) << error;
    const std::string big = "recording_test_big.replay";
    {
        // Creates an empty file, which truncate then extends to one byte over the limit without
        // the test writing that much data.
        std::FILE* f = std::fopen(big.c_str(), "w");
        ASSERT_NE(f, nullptr);
        std::fclose(f);
        ASSERT_EQ(truncate(big.c_str(), max_replay_bytes + 1), 0);
    }
    EXPECT_FALSE(load_replay(*played, replay, big, error));
    EXPECT_NE(error.find("more than a recording can be"), std::string::npos) << error;
    std::remove(big.c_str());
    std::remove(path.c_str());
    std::remove("recording_test.scene");
}

TEST(ReplayFile, AChangeThatNoLongerAppliesIsSkipped)
{
    // Written by hand: a toggle of particle 5 in an empty world.
    auto w = make_world(default_settings(), 4);
    std::string scene, error;
    ASSERT_TRUE(scene_text(*w, scene, error)) << error;
    // The scene text is put in whole between the records, so it has to end with a newline for
    // "edit 1" to start its own line.
    const std::string text = "brennic-replay 1\nstart\n" + scene +
                             "edit 1 toggle_moving 5\nedit 1 add_particle 10 10 1\nfinish 2\n";
    Replay replay;
    ASSERT_TRUE(replay_from_text(*w, replay, text.data(), text.size(), error)) << error;
    Timeline t;
    timeline_init(t, 30, 300);
    replay_start(replay, *w, t);
    while (replay_advance(replay, *w, t)) {}
    // The toggle passes the reader because 5 lies inside the table, even though no such particle
    // exists. Playback skips it and still applies the add of the same step, giving one particle.
    EXPECT_EQ(w->particle_count, 1);
    EXPECT_EQ(check_world(*w), "");
}

}  // namespace

namespace {

TEST(ReplayFile, AChangeAfterSteppingBackEndsThePlayback)
{
    const std::string text = small_recording();
    auto w = make_world(default_settings(), 4);
    Replay replay;
    std::string error;
    ASSERT_TRUE(replay_from_text(*w, replay, text.data(), text.size(), error)) << error;
    Timeline t;
    timeline_init(t, 30, 300);
    replay_start(replay, *w, t);
    // Ten steps forward and four back leave the world at step 6 of 30, so the refusal below cannot
    // come from reaching the recording's end.
    for (int s = 0; s < 10; ++s) ASSERT_TRUE(replay_advance(replay, *w, t));
    for (int s = 0; s < 4; ++s) ASSERT_TRUE(timeline_step_back(t, *w));
    ASSERT_TRUE(timeline_apply_edit(t, *w, edit_add(60.0f, 50.0f, 1, false)));
    // Taken after the new edit, so the last comparison shows that the refused advance neither
    // stepped the world nor applied a recorded change over it.
    const auto taken_over = snapshot(*w);
    EXPECT_FALSE(replay_advance(replay, *w, t));
    EXPECT_TRUE(replay.finished);
    EXPECT_EQ(state_difference(*w, *taken_over), "");
}

}  // namespace
