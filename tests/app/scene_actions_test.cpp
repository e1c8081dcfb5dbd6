// The program's scene actions: which file, the start-up scene, save and load
// with their one-line reports, and a load that does not fit the running field.
#include <gtest/gtest.h>

#include <cstdio>
#include <fstream>
#include <iterator>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

#include "app/scene_actions.h"
#include "config/temp_file.h"
#include "sim/sim_fixture.h"
#include "sim/scene_file.h"
#include "test_support.h"

namespace {

// A kept past of no length: these tests look at the world alone.
WorldChanges unkept;

// A world of three particles and the joints add_particle gives them.
std::unique_ptr<World> small_world(const Settings& s)
{
    auto world = make_world(s, 4);
    add_particle(*world, 20.0f, 20.0f, 0);
    add_particle(*world, 25.0f, 20.0f, 1);
    add_particle(*world, 30.0f, 20.0f, 1);
    return world;
}

// One command line and the path expected from it. args holds the program's name first, except in
// the row with no arguments at all; name becomes the end of the test's name.
struct ArgsCase {
    const char* name;
    std::vector<const char*> args;
    const char* path;
};

class ScenePathFromArgs : public ::testing::TestWithParam<ArgsCase> {};

TEST_P(ScenePathFromArgs, IsTheFirstArgumentLeftOrTheDefault)
{
    // Built as main gets it: mutable pointers with a null after the last, the null left out of the
    // count. Empty args therefore give a count of 0 and an array holding just the null.
    std::vector<char*> argv;
    for (const char* a : GetParam().args) argv.push_back(const_cast<char*>(a));
    argv.push_back(nullptr);
    EXPECT_EQ(scene_path_from_args(static_cast<int>(argv.size()) - 1, argv.data()),
              GetParam().path);
}

// An empty argument counts as none, so the default file is used; a second argument is ignored, and
// a space in a path is kept.
INSTANTIATE_TEST_SUITE_P(
    SceneActions, ScenePathFromArgs,
    ::testing::Values(ArgsCase{"none", {"brennic"}, "brennic-scene.txt"},
                      ArgsCase{"one", {"brennic", "bridge.scene"}, "bridge.scene"},
                      ArgsCase{"first_of_two", {"brennic", "/tmp/a b.txt", "more"}, "/tmp/a b.txt"},
                      ArgsCase{"empty", {"brennic", ""}, "brennic-scene.txt"},
                      ArgsCase{"no_program_name", {}, "brennic-scene.txt"}),
    [](const ::testing::TestParamInfo<ArgsCase>& info) { return std::string(info.param.name); });

TEST(SceneActions, SaveReportsTheFileAndTheCounts)
{
    const std::string path = test_temp_path(".scene");
    auto world = small_world(default_settings());
    std::ostringstream out, err;
    ASSERT_TRUE(save_scene_action(*world, path, out, err));
    // The joint count comes from the world, since it depends on which particles add_particle
    // joined; only the particle count is fixed here.
    EXPECT_EQ(out.str(), "Saved scene " + path + ": 3 particles, " +
                             std::to_string(world->joint_count) + " joints\n");
    EXPECT_EQ(err.str(), "");
    std::remove(path.c_str());
}

TEST(SceneActions, FailedSaveIsOneLineOnStandardError)
{
    // Nothing here creates the directory, so the file in it cannot be created and the save fails.
    const std::string path = ::testing::TempDir() + "brennic_no_such_dir/x.scene";
    auto world = small_world(default_settings());
    std::ostringstream out, err;
    EXPECT_FALSE(save_scene_action(*world, path, out, err));
    EXPECT_EQ(out.str(), "");
    // rfind from position 0 matches only at the start. What follows "cannot create " is left open.
    EXPECT_EQ(err.str().rfind("Could not save scene " + path + ": cannot create ", 0), 0u) << err.str();
    // The first newline must be the last character, which makes it exactly one line. An empty
    // string would pass too, npos on both sides, so the check of the beginning is needed as well.
    EXPECT_EQ(err.str().find('\n'), err.str().size() - 1);
}

TEST(SceneActions, LoadReplacesTheWorldAndTheStepRateAsOneUndoStep)
{
    const std::string path = test_temp_path(".scene");
    Settings s = default_settings();
    // Unlike the 300 the loop starts with, so the load must change the step interval from 3.33 ms
    // to 16.67 ms.
    s.max_fps = 60;
    auto saved = small_world(s);
    std::string error;
    ASSERT_TRUE(save_scene(*saved, path, error)) << error;

    auto world = make_world(default_settings(), 9);
    add_particle(*world, 50.0f, 50.0f, 1);
    // A full copy taken before the load, which changes *world in place; the undo is compared with
    // it.
    const auto before = std::make_unique<World>(*world);
    History history;
    history_init(history, 4);
    FrameLoop loop{};
    frame_loop_init(loop, 300, 1000);
    // Time already gathered towards the next step, less than one interval. A load that started the
    // loop afresh would lose it.
    loop.accumulator_ms = 2.5f;
    std::ostringstream out, err;
    ASSERT_TRUE(load_scene_action(unkept, *world, loop, history, path, out, err)) << err.str();
    // The world and its settings come back together, so a single undo has to be enough.
    EXPECT_EQ(history.undo_count, 1);
    EXPECT_EQ(state_difference(*world, *saved), "");
    EXPECT_FLOAT_EQ(loop.step_interval_ms, 1000.0f / 60.0f);
    EXPECT_EQ(loop.accumulator_ms, 2.5f) << "the frame loop's time is kept";
    EXPECT_EQ(out.str(), "Loaded scene " + path + ": 3 particles, " +
                             std::to_string(saved->joint_count) + " joints\n");
    EXPECT_EQ(err.str(), "");
    // Undone, the world comes back with its own settings, the step rate among
    // them.
    ASSERT_TRUE(history_undo(history, *world));
    EXPECT_EQ(state_difference(*world, *before), "");
    // The redo must bring back the loaded scene whole, with its rate of 60 and not just its
    // particles.
    ASSERT_TRUE(history_redo(history, *world));
    EXPECT_EQ(state_difference(*world, *saved), "");
    EXPECT_EQ(world->settings.max_fps, 60);
    std::remove(path.c_str());
}

TEST(SceneActions, LoadOfAnotherFieldIsRefusedNamingTheSettings)
{
    const std::string path = test_temp_path(".scene");
    Settings s = default_settings();
    // Two settings differ from the running 80 and 2, so the message has to list both, each with
    // the file's value and the running one.
    s.field_w = 100;
    s.max_radius = 3;
    std::string error;
    ASSERT_TRUE(save_scene(*small_world(s), path, error)) << error;

    auto world = small_world(default_settings());
    const auto before = std::make_unique<World>(*world);
    History history;
    history_init(history, 4);
    FrameLoop loop{};
    // Gives the loop a known interval of 3.33 ms, so that a refused load which still touched it
    // would show.
    frame_loop_init(loop, 300, 0);
    std::ostringstream out, err;
    EXPECT_FALSE(load_scene_action(unkept, *world, loop, history, path, out, err));
    EXPECT_EQ(history.undo_count, 0) << "a refused load is no undo step";
    EXPECT_EQ(err.str(), "Could not load scene " + path +
                             ": its field_w 100 (running 80), max_radius 3 (running 2) differ "
                             "from the running field; start the program with it to open it\n");
    EXPECT_EQ(out.str(), "");
    EXPECT_EQ(state_difference(*world, *before), "");
    EXPECT_FLOAT_EQ(loop.step_interval_ms, 1000.0f / 300.0f);
    std::remove(path.c_str());
}

TEST(SceneActions, InvalidLoadNamesTheLineAndLeavesTheWorld)
{
    const std::string path = test_temp_path(".scene");
    // The temporary stream closes at the end of the statement, so the text is on disk before the
    // load reads it. The first two lines are valid; the third starts with a word other than
    // setting.
    std::ofstream(path) << "brennic-scene 1\nsetting window_w 800\nrandom 1\n";
    auto world = small_world(default_settings());
    const auto before = std::make_unique<World>(*world);
    History history;
    history_init(history, 4);
    // Left zeroed: the load is refused, and nothing below looks at the loop.
    FrameLoop loop{};
    std::ostringstream out, err;
    EXPECT_FALSE(load_scene_action(unkept, *world, loop, history, path, out, err));
    EXPECT_EQ(history.undo_count, 0);
    EXPECT_EQ(err.str(), "Could not load scene " + path +
                             ": line 3: expected setting, found 'random'\n");
    EXPECT_EQ(state_difference(*world, *before), "");
    std::remove(path.c_str());
}

// Three starts with one path and one world, in an order that matters: the file is first absent,
// then cut short, then complete. The first two must leave the world empty for the next.
TEST(SceneActions, StartupSceneMissingInvalidAndValid)
{
    const std::string path = test_temp_path(".scene");
    auto world = make_world(default_settings());
    const auto empty = std::make_unique<World>(*world);
    std::ostringstream err;

    // Missing: the usual empty field, nothing said.
    EXPECT_EQ(open_startup_scene(*world, path, err), StartupScene::absent);
    EXPECT_EQ(err.str(), "");
    EXPECT_EQ(state_difference(*world, *empty), "");

    // The header alone: a file that exists but cannot be used is refused with a message, where an
    // absent one is passed over silently.
    std::ofstream(path) << "brennic-scene 1\n";
    EXPECT_EQ(open_startup_scene(*world, path, err), StartupScene::refused);
    EXPECT_EQ(err.str(), "Could not load scene " + path +
                             ": the file ends after line 1, expected setting; starting with an "
                             "empty field\n");
    EXPECT_EQ(state_difference(*world, *empty), "");

    Settings s = default_settings();
    // Wider than the default 80. A load into a running field refuses such a difference, but at
    // start-up the world takes the file's field.
    s.field_w = 120;
    s.window_w = 1000;
    auto saved = small_world(s);
    std::string error;
    ASSERT_TRUE(save_scene(*saved, path, error)) << error;
    // Still holds the refusal's line, which would fail the check for silence below.
    err.str("");
    EXPECT_EQ(open_startup_scene(*world, path, err), StartupScene::loaded);
    EXPECT_EQ(err.str(), "");
    EXPECT_EQ(state_difference(*world, *saved), "");
    std::ostringstream out;
    // This report ends with the field's size, 120 from the file and 60 from the defaults, which
    // the report of a load while running leaves out.
    report_scene_loaded(*world, path, out);
    EXPECT_EQ(out.str(), "Loaded scene " + path + ": 3 particles, " +
                             std::to_string(saved->joint_count) + " joints, field 120 x 60\n");
    std::remove(path.c_str());
}

}  // namespace

// hold and throw are how this machine edits, not part of the world: a scene
// file holds neither, and a load keeps the running values.
TEST(SceneActions, LoadKeepsHoldAndThrow)
{
    const std::string path = test_temp_path(".scene");
    // Saved with both off, loaded where both are on: only a load that keeps
    // the running values leaves them on.
    auto saved = small_world(default_settings());
    Settings mine = default_settings();
    mine.hold = 1;
    mine.throw_on_release = 1;
    std::string error;
    ASSERT_TRUE(save_scene(*saved, path, error)) << error;
    std::ifstream in(path);
    // The parentheses around the first iterator keep this from being read as a function
    // declaration.
    const std::string text((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    // Searches the whole text, so neither word may appear anywhere in the file, even inside
    // another name.
    EXPECT_EQ(text.find("hold"), std::string::npos);
    EXPECT_EQ(text.find("throw"), std::string::npos);

    auto world = make_world(mine, 9);
    History history;
    history_init(history, 2);
    FrameLoop loop{};
    frame_loop_init(loop, 300, 0);
    std::ostringstream out, err;
    ASSERT_TRUE(load_scene_action(unkept, *world, loop, history, path, out, err)) << err.str();
    EXPECT_EQ(world->settings.hold, 1);
    EXPECT_EQ(world->settings.throw_on_release, 1);
    std::remove(path.c_str());
}
