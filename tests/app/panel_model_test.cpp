/*
 * Checks the settings panel's path into a running world and the listing of scene files. Key values
 * become Settings in settings_from_values, which replaces unusable ones and notes it;
 * change_world_settings then puts them into the world but leaves its geometry alone.
 * record_settings_step makes one undo step of a whole change, and follow_world_settings hands the
 * world's values on to the frame loop, the limiter and the step threads. The scene tests write
 * real files with set modification times, so that the expected order is fixed.
 */
#include "app/panel_model.h"

#include <gtest/gtest.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstring>
#include <fstream>
#include <memory>
#include <sstream>
#include <string>

#include "alloc_count.h"
#include "config/temp_file.h"
#include "sim/demo_scenes.h"
#include "test_support.h"

namespace {

// A kept past of no length: these tests look at the world alone.
WorldChanges unkept;

// Every key's value as config.ini would hold it, in setting_key order.
std::vector<int> values_of(const Settings& s)
{
    // Sized before the call because setting_values_of writes through a bare pointer, one value for
    // each key.
    std::vector<int> v(setting_key_count());
    setting_values_of(s, v.data());
    return v;
}

// Finds the key by name. A name that matches none changes nothing and reports nothing, so the
// cases must spell keys just as setting_key does.
void set_value(std::vector<int>& values, const char* key, int value)
{
    for (std::size_t k = 0; k < setting_key_count(); ++k)
        if (std::strcmp(setting_key(k).key, key) == 0) values[k] = value;
}

// Stricter than comparing the fields, since the raw bytes must agree: 0.0f and -0.0f would count
// as different.
bool same_bits(const Settings& a, const Settings& b)
{
    return std::memcmp(&a, &b, sizeof a) == 0;
}

// Both members must give the same keys and values, as one goes through the file reader and the
// other through the panel's path before the results are compared.
struct LiveCase {
    const char* text;  // config.ini for a fresh start, with the values the panel sets
    std::vector<std::pair<const char*, int>> panel;
};

TEST(LiveSettings, AChangeGivesExactlyWhatAFreshStartWithItGives)
{
    const LiveCase cases[] = {
        {"[phys] phys_g=-250 phys_obj=3 joint_force=123456 tormoz=7",
         {{"phys_g", -250}, {"phys_obj", 3}, {"joint_force", 123456}, {"tormoz", 7}}},
        {"[phys] tormoz=0 max_joint=0 min_radius=2", {{"tormoz", 0}, {"max_joint", 0}, {"min_radius", 2}}},
        {"[phys] tormoz=1 phys_g=2147483647", {{"tormoz", 1}, {"phys_g", 2147483647}}},
        {"[graph] max_fps=60 steps_per_frame=4 frame_limit=30 [phys] threads=2",
         {{"max_fps", 60}, {"steps_per_frame", 4}, {"frame_limit", 30}, {"threads", 2}}},
    };
    for (const LiveCase& c : cases) {
        TempFile file(c.text);
        std::ostringstream warnings;
        const Settings fresh = load_settings(file.path(), warnings);

        // The running world, changed through the panel's path.
        std::vector<int> values = values_of(default_settings());
        // The values start from the defaults because a key the text leaves out is expected to have
        // its default in the fresh settings as well.
        for (const auto& [key, value] : c.panel) set_value(values, key, value);
        std::string notes;
        const Settings live = settings_from_values(values.data(), notes);
        // Empty notes mean that no value was replaced, not even phys_g=2147483647, the largest a
        // 32-bit int holds.
        EXPECT_EQ(notes, "") << c.text;
        EXPECT_TRUE(same_bits(live, fresh)) << c.text;

        // And the worlds run on alike, bit for bit.
        auto started = make_world(fresh, 7);
        auto changed = make_world(default_settings(), 7);
        change_world_settings(unkept, *changed, live);
        EXPECT_TRUE(same_bits(changed->settings, started->settings)) << c.text;
        // Both worlds were made with the same second argument and now get the same scene and
        // number of steps, so a difference in the particles can come only from how the settings
        // were applied.
        for (World* w : {started.get(), changed.get()}) {
            build_demo_scene(*w, 2);
            for (int s = 0; s < 50; ++s) physics_step(*w);
        }
        // Has to stop the test on failure: the comparison below takes its length from one world's
        // count and reads that many particles from both.
        ASSERT_EQ(changed->particle_count, started->particle_count);
        EXPECT_EQ(std::memcmp(changed->particles.data(), started->particles.data(),
                              sizeof(Particle) * started->particle_count),
                  0)
            << c.text;
    }
}

TEST(LiveSettings, ValuesBreakingTheRulesGetTheReadersReplacements)
{
    std::vector<int> values = values_of(default_settings());
    set_value(values, "min_radius", 5);
    set_value(values, "tormoz", -3);
    set_value(values, "max_fps", -1);
    // One string collects the notes of all three replacements, so each is searched for within it.
    // min_radius=5 is above max_radius=2 and becomes 1, tormoz=-3 gives the damping for 1000, and
    // max_fps=-1 becomes 300.
    std::string notes;
    const Settings s = settings_from_values(values.data(), notes);
    EXPECT_EQ(s.min_radius, 1);
    EXPECT_EQ(s.damping, damping_for(1000));
    EXPECT_EQ(s.max_fps, 300);
    EXPECT_NE(notes.find("min_radius=5 is unusable (above max_radius=2), using min_radius=1"),
              std::string::npos)
        << notes;
    EXPECT_NE(notes.find("tormoz=-3 is unusable"), std::string::npos) << notes;
    EXPECT_NE(notes.find("max_fps=-1 is unusable"), std::string::npos) << notes;
    std::string why;
    EXPECT_TRUE(settings_are_safe(s, why)) << why;
}

TEST(LiveSettings, TheGeometryStaysAndNamesTheRestartItNeeds)
{
    auto world = make_world(default_settings());
    Settings to = default_settings();
    // Of these five changes only max_joint=3 may get through. The field stays 80 by 60, the
    // largest radius 2 and the window width 800, as the world was made with.
    to.field_w = 200;
    to.field_h = 10;
    to.max_radius = 9;
    to.window_w = 99;
    to.max_joint = 3;
    change_world_settings(unkept, *world, to);
    EXPECT_EQ(world->settings.field_w, 80);
    EXPECT_EQ(world->settings.field_h, 60);
    EXPECT_EQ(world->settings.max_radius, 2);
    EXPECT_EQ(world->settings.window_w, 800);
    EXPECT_EQ(world->settings.max_joint, 3);
    for (std::size_t k = 0; k < setting_key_count(); ++k) {
        const std::string key = setting_key(k).key;
        const bool fixed = key == "field_w" || key == "field_h" || key == "max_radius" ||
                           key == "window_w" || key == "window_h";
        // A key that needs a restart has a non-empty text. The comparison works both ways, so a
        // key that can change live fails too if it asks for a restart.
        EXPECT_EQ(setting_needs_restart(k)[0] != '\0', fixed) << key;
    }
}

TEST(LiveSettings, AskingWhichNeedARestartAllocatesNothing)
{
    // The panel asks for every key every frame.
    const std::uint64_t before = allocation_count();
    std::size_t fixed = 0;
    for (std::size_t k = 0; k < setting_key_count(); ++k)
        fixed += setting_needs_restart(k)[0] != '\0';
    EXPECT_EQ(allocation_count() - before, 0u);
    // The five are field_w, field_h, max_radius, window_w and window_h, as listed in the test
    // above.
    EXPECT_EQ(fixed, 5u);
}

TEST(LiveSettings, OneUndoStepBringsTheOldSettingsBackAndRedoTheNew)
{
    auto world = make_world(default_settings());
    History history;
    history_init(history, 4);
    build_demo_scene(*world, 1);
    const Settings before = world->settings;
    Settings to = before;
    to.gravity = gravity_for(-500);
    // A slider dragged through several values, then let go: one step.
    change_world_settings(unkept, *world, to);
    to.gravity = gravity_for(-900);
    change_world_settings(unkept, *world, to);
    // Takes the settings from before the first change, not from before the last, so undo goes
    // straight from -900 to the old gravity and the -500 passed on the way leaves no step of its
    // own.
    record_settings_step(history, *world, before);
    EXPECT_EQ(history.undo_count, 1);
    EXPECT_EQ(world->settings.gravity, gravity_for(-900));
    ASSERT_TRUE(history_undo(history, *world));
    EXPECT_TRUE(same_bits(world->settings, before));
    ASSERT_TRUE(history_redo(history, *world));
    EXPECT_EQ(world->settings.gravity, gravity_for(-900));
}

TEST(LiveSettings, TheProgramFollowsTheWorldsSettings)
{
    auto world = make_world(default_settings());
    Settings settings = default_settings();
    settings.window_w = 640;
    FrameLoop loop{};
    frame_loop_init(loop, 300, 0, 1);
    FrameLimiter limiter{};
    frame_limiter_init(limiter, 0);
    ThreadedStep threads;
    threaded_step_start(threads, 1);

    // Nothing changed: nothing touched.
    loop.accumulator_ms = 2.5f;
    // The program's window width of 640 differs from the world's 800, yet this must not count as a
    // change. The 2.5 ms still in the accumulator afterwards shows that the loop was not started
    // anew.
    follow_world_settings(*world, settings, loop, limiter, threads);
    EXPECT_EQ(loop.step_interval_ms, step_interval_for(300));
    EXPECT_EQ(loop.accumulator_ms, 2.5f);
    EXPECT_EQ(settings.window_w, 640);

    world->settings.max_fps = 50;
    world->settings.steps_per_frame = 6;
    world->settings.frame_limit = 20;
    world->settings.threads = 2;
    follow_world_settings(*world, settings, loop, limiter, threads);
    EXPECT_EQ(loop.step_interval_ms, step_interval_for(50));
    EXPECT_EQ(loop.steps_per_frame, 6);
    // A limit of 20 frames a second gives 1000 / 20 = 50 ms a frame.
    EXPECT_EQ(limiter.frame_ms, 1000.0 / 20);
    // Worked out from the CPUs of the machine at hand, so the test does not assume that a setting
    // of 2 gives a pool of two.
    EXPECT_EQ(threads.pool.threads, step_threads_for_setting(2, usable_cpus()));
    EXPECT_EQ(settings.max_fps, 50);
    EXPECT_EQ(settings.window_w, 640) << "the window keeps the program's size";
    threaded_step_stop(threads);
}

// ---- scene files ----

// A file of dir with the given text and modification time, seconds.
void write_file_at(const TempFolder& dir, const std::string& name, const std::string& text,
                   long mtime)
{
    const std::string p = dir.path() + "/" + name;
    // The temporary stream closes at the end of this statement, before the times are set. Were it
    // still open, its later write would move the modification time to the present.
    std::ofstream(p, std::ios::binary) << text;
    const timespec times[2] = {{mtime, 0}, {mtime, 0}};
    ::utimensat(AT_FDCWD, p.c_str(), times, 0);
}

TEST(SceneFiles, SceneHeadersOnlyNewestFirstOddNamesShown)
{
    TempFolder dir;
    const std::string scene = "brennic-scene 1\nsetting max_fps 300\n";
    write_file_at(dir, "old.scene", scene, 1000);
    write_file_at(dir, "new.txt", scene, 3000);
    write_file_at(dir, "b-same-time", "brennic-scene\t1\n", 2000);
    write_file_at(dir, "a-same-time", scene, 2000);
    write_file_at(dir, "\xE9t\xE9\x01.scene", scene, 500);
    // These four are newer than every scene, so one let in by mistake would head the list. The
    // last two show that the word alone is not enough and that a longer word starting with it does
    // not count.
    write_file_at(dir, "notes.txt", "hello\n", 4000);
    write_file_at(dir, "empty", "", 4000);
    write_file_at(dir, "magic-only", "brennic-scene", 4000);
    write_file_at(dir, "prefix", "brennic-scenery 1\n", 4000);
    ::mkdir((dir.path() + "/folder.scene").c_str(), 0700);
    ::mkfifo((dir.path() + "/fifo").c_str(), 0600);

    // The folder and the fifo must be passed over, and without waiting: a plain open of a fifo for
    // reading blocks while nobody has it open for writing.
    const SceneFileList list = scene_files_in(dir.path());
    std::vector<std::string> names, shown;
    for (const SceneFileEntry& f : list.files) {
        names.push_back(f.name);
        shown.push_back(f.shown);
    }
    // Equal times fall back to the name, so a-same-time comes before b-same-time. new.txt is
    // listed for its first line despite its ending, and a tab after the word serves as well as a
    // blank.
    EXPECT_EQ(names, (std::vector<std::string>{"new.txt", "a-same-time", "b-same-time",
                                               "old.scene", "\xE9t\xE9\x01.scene"}));
    // Byte E9 would need continuation bytes after it to be UTF-8, so it is shown as an escape, and
    // the control byte 01 as a question mark. The name itself keeps its raw bytes.
    EXPECT_EQ(shown.back(), "\\xE9t\\xE9?.scene");
    EXPECT_NE(list.note.find("1 names are not UTF-8"), std::string::npos) << list.note;
}

TEST(SceneFiles, AHugeFolderIsCutAndAMissingOneSaysSo)
{
    TempFolder dir;
    for (int i = 0; i < static_cast<int>(scene_list_most) + 50; ++i)
        write_file_at(dir, "s" + std::to_string(i), "brennic-scene 1\n", 1000 + i);
    const SceneFileList list = scene_files_in(dir.path());
    ASSERT_EQ(list.files.size(), scene_list_most);
    // Times rise with i, so the last file written, number scene_list_most + 49, is the newest and
    // comes first, while the 50 oldest are cut. The note still gives the full count.
    EXPECT_EQ(list.files.front().name, "s" + std::to_string(scene_list_most + 49));
    EXPECT_EQ(list.note, std::to_string(scene_list_most + 50) + " scene files; the newest " +
                             std::to_string(scene_list_most) + " are shown");

    const SceneFileList none = scene_files_in(dir.path() + "/missing");
    EXPECT_TRUE(none.files.empty());
    EXPECT_NE(none.note.find("cannot read the folder"), std::string::npos) << none.note;
    EXPECT_NE(none.note.find("No such file"), std::string::npos) << none.note;

    TempFolder empty("empty");
    EXPECT_EQ(scene_files_in(empty.path()).note, "no scene files in " + empty.path());
}

TEST(SceneFiles, SaveAsRefusesNamesItCannotWrite)
{
    TempFolder dir;
    const std::string d = dir.path();
    const struct {
        std::string name, problem;
    } cases[] = {
        {"", "no file name given"},
        {d, d + " is a folder"},
        {d + "/", d + "/ is a folder"},
        {d + "/missing/x.scene", "the folder " + d + "/missing does not exist"},
        {d + "/x.scene", ""},
        {"x.scene", ""},
    };
    // An empty problem means the name can be used. A bare file name passes without a folder part,
    // and a path fails when its folder is missing or when it names a folder itself.
    for (const auto& c : cases) EXPECT_EQ(scene_name_problem(c.name), c.problem) << c.name;
}

}  // namespace
