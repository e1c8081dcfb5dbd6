// Scene files: a saved world loaded into another continues bit for bit the
// same; every malformed or unusable file is refused with its reason and the
// world left as it was.
#include <gtest/gtest.h>

#include <linux/filter.h>
#include <linux/seccomp.h>
#include <sys/prctl.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstddef>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <memory>
#include <sstream>
#include <string>
#include <utility>
#include <vector>

#include "config/temp_file.h"
#include "sim/scene.h"
#include "sim/scene_file.h"
#include "sim_fixture.h"

namespace {

// A path in the test's temporary folder, named after the running test so
// parallel test processes never share one; removed with the object.
class ScenePath {
public:
    // Only the name is formed here; the file appears when a test writes, saves or links something
    // there. Two of these alive in one test need different suffixes, such as ".scene" and
    // ".again", or they would share one path.
    explicit ScenePath(const char* suffix = ".scene") : path_(test_temp_path(suffix)) {}
    // The result is ignored because a test may end with no file made, as after a refused save. For
    // a symbolic link, std::remove takes the link and leaves its target.
    ~ScenePath() { std::remove(path_.c_str()); }
    // A copy would remove the file as soon as it went out of scope, while the first object still
    // needs it.
    ScenePath(const ScenePath&) = delete;
    ScenePath& operator=(const ScenePath&) = delete;
    const std::string& path() const { return path_; }

private:
    std::string path_;
};

// Writes the whole string, NUL bytes included, and replaces what was there. The stream closes on
// return, so the bytes are in the file before a caller loads it.
void write_file(const std::string& path, const std::string& bytes)
{
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out << bytes;
}

// Returns the raw bytes with no change of line ends. A file that can't be opened gives an empty
// string and no error, so a comparison with expected text is what shows the failure.
std::string read_file(const std::string& path)
{
    std::ifstream in(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

// Every byte of both worlds' tables, the cell table included, is the same.
bool same_bytes(const World& a, const World& b)
{
    // memcmp is stricter than comparing floats: 0.0 and -0.0 count as different. The number of
    // cells is compared before their bytes, since the length passed to the last memcmp comes from
    // `a` alone and must fit `b` as well.
    return std::memcmp(&a.settings, &b.settings, sizeof(Settings)) == 0 &&
           a.particle_count == b.particle_count && a.joint_count == b.joint_count &&
           a.random_state == b.random_state &&
           std::memcmp(a.particles.data(), b.particles.data(), sizeof a.particles) == 0 &&
           std::memcmp(a.joints.data(), b.joints.data(), sizeof a.joints) == 0 &&
           a.grid.cells.size() == b.grid.cells.size() &&
           std::memcmp(a.grid.cells.data(), b.grid.cells.data(),
                       a.grid.cells.size() * sizeof(GridCell)) == 0;
}

// Saves `world`, loads the file into a world made with other settings and
// another seed, and checks it is the same state; then steps and edits both
// alike, comparing after each call. Also, the loaded world saves the same bytes.
void expect_exact_round_trip(World& world, int steps)
{
    // The stepping and edits change `world` itself, and a failed ASSERT returns from this helper
    // only, not from the test. Callers therefore make it their last statement.
    ScenePath file;
    std::string error;
    ASSERT_TRUE(save_scene(world, file.path(), error)) << error;
    // Read now, while `world` is still in the state that was saved; the steps below move it on.
    const std::string saved = read_file(file.path());

    // The receiving world differs in field width, largest radius and seed, and already holds a
    // particle. Anything that the load failed to replace then shows up in the comparison right
    // after it.
    Settings other = default_settings();
    other.field_w = 33;
    other.max_radius = 3;
    auto copy = make_world(other, 99);
    add_particle(*copy, 10.0f, 10.0f, 1);
    ASSERT_TRUE(load_scene(*copy, file.path(), error)) << error;
    ASSERT_EQ(check_world(*copy), "");
    ASSERT_EQ(state_difference(world, *copy), "");

    // The second file gets its own suffix so that it does not overwrite the first. Equal bytes
    // mean that the loaded state is written with the same numbers and in the same order as the
    // original.
    ScenePath again(".again");
    ASSERT_TRUE(save_scene(*copy, again.path(), error)) << error;
    EXPECT_EQ(read_file(again.path()), saved);

    // Edits at points of the field: on particles (when there are some) and in
    // free space, so adding draws from the restored random source.
    const Settings& s = world.settings;
    const float fw = static_cast<float>(s.field_w);
    const float fh = static_cast<float>(s.field_h);
    for (int k = 0; k < steps; ++k) {
        physics_step(world);
        physics_step(*copy);
        ASSERT_EQ(state_difference(world, *copy), "") << "after step " << k;
        // Edits follow only steps 0, 5, 10 and so on. The steps between let a difference left by
        // an edit spread through the physics before the next one.
        if (k % 5 != 0) continue;
        // The multipliers scatter the points over the field without a random source. For k = 5,
        // 185 % 100 gives 0.85 of the width and 305 % 100 gives 0.05 of the height.
        const float fx = fw * static_cast<float>((k * 37) % 100) / 100.0f;
        const float fy = fh * static_cast<float>((k * 61) % 100) / 100.0f;
        // The empty world starts with no particles, and a remainder by zero must not be taken; px
        // and py then fall back to the free point. With 10000 particles, k = 5 picks 39595 % 10000
        // = 9595.
        const int target = world.particle_count > 0 ? (k * 7919) % world.particle_count : 0;
        // The position is copied out before either world is edited. Read inside the loop below, it
        // would come from a `world` already changed by its own edits, and the copy would be edited
        // at another place.
        const float px = world.particle_count > 0 ? world.particles[target].x : fx;
        const float py = world.particle_count > 0 ? world.particles[target].y : fy;
        // Both worlds get the same calls in the same order. A skipped or swapped call would change
        // which table slots are used or how many random draws are taken, and the states would part
        // for a reason unrelated to the file.
        for (World* w : {&world, copy.get()}) {
            add_particle(*w, fx, fy, k % 2);
            add_particle(*w, fw * 0.5f, fh - 1.0f, 1);
            toggle_moving_at(*w, px, py);
            // The drag moves the grab point 0.25 to the right, so the delete below aims at the new
            // place and not at px. Deletes come on every second round of edits and the unjoining
            // on every third; round 0 does both.
            drag_particle_to(*w, px + 0.25f, py);
            if (k % 10 == 0) delete_particle_at(*w, px + 0.25f, py);
            if (k % 15 == 0) unjoin_particle_at(*w, fx, fy);
        }
        ASSERT_EQ(state_difference(world, *copy), "") << "after the edits of step " << k;
    }
    // Two worlds could agree and both be broken, so the copy's own consistency is checked after
    // the last step too.
    ASSERT_EQ(check_world(*copy), "");
}

TEST(SceneFile, FullWorldRoundTripsExactly)
{
    auto world = make_world(scene_settings_for(max_particles), 3);
    build_floor_pile(*world, max_particles);
    settle(*world, 30);
    // The counts are required, not assumed: a pile that left room in either table would still
    // round trip, but the test would no longer cover full tables.
    ASSERT_EQ(world->particle_count, max_particles);
    ASSERT_EQ(world->joint_count, max_joints);
    // Full tables: the edits below are refused until a delete makes room.
    expect_exact_round_trip(*world, 40);
}

TEST(SceneFile, FullFloorCellWithParticlesWaitingToBeRefiledRoundTripsExactly)
{
    // Without collisions every particle falls onto the floor row, and more than
    // a cell holds pile into each floor cell; the rest stay filed above.
    Settings s = default_settings();
    // The narrow field leaves few floor cells, so the particles added below are enough to overfill
    // them.
    s.field_w = 16;
    s.collide_k = 0.0f;
    s.gravity = 0.05f;
    auto world = make_world(s, 5);
    // A wave offers 13 rows (y = 8 to 56 by 4) of 4 particles (x = 2.5 to 14.5 by 4), 52 in all
    // and 520 over the ten waves. The settling between waves lets the earlier ones fall and clears
    // the places for the next.
    for (int wave = 0; wave < 10; ++wave) {
        for (float y = 8.0f; y <= 56.0f; y += 4.0f)
            for (float x = 2.5f; x <= 14.5f; x += 4.0f) add_particle(*world, x, y, 1);
        settle(*world, 100);
    }
    int full = 0;
    int waiting = 0;
    // Grid columns and rows count from 1, and row 1 is the one along the floor.
    for (int col = 1; col <= world->grid.grid_cols; ++col)
        if (grid_cell(*world, col, 1).count == cell_capacity) ++full;
    // A particle keeps the cell it is filed under in cell_col and cell_row, while cell_of works
    // out the cell from its position. Where the two differ, the particle has moved but is still
    // listed in its old cell, a state that the file has to preserve.
    for (int i = 0; i < world->particle_count; ++i) {
        const Particle& p = world->particles[i];
        const Cell c = cell_of(*world, p.x, p.y);
        if (c.col != p.cell_col || c.row != p.cell_row) ++waiting;
    }
    // Without at least one full cell and one waiting particle, the round trip would pass without
    // touching the case this test is for.
    ASSERT_GT(full, 0);
    ASSERT_GT(waiting, 0);
    expect_exact_round_trip(*world, 60);
}

// A field of 82 x 63 in cells of 4: the last column and the last row lie
// partly inside the field, so particles are filed there, the top right
// corner cell too, and the file must list those cells like any other.
TEST(SceneFile, FieldOfPartCellsWithParticlesInTheLastRowAndColumnRoundTripsExactly)
{
    Settings s = default_settings();
    s.field_w = 82;
    s.field_h = 63;
    auto world = make_world(s, 9);
    // 82 / 4 gives 20 whole columns and one of width 2, so 21; 63 / 4 gives 15 whole rows and one
    // of height 3, so 16.
    ASSERT_EQ(world->grid.grid_cols, 21);
    ASSERT_EQ(world->grid.grid_rows, 16);
    for (float x = 3.0f; x < 80.0f; x += 5.0f) add_particle(*world, x, 30.0f, 1);
    // The cell is the whole part of the coordinate over 4, plus 1. So (81.5, 62.5) goes to column
    // 20 + 1 and row 15 + 1, the corner cell (21, 16); (81, 20) goes to (21, 6) and (30, 61.5) to
    // (8, 16). The checks after the loop look in these three.
    for (const auto& [x, y] : {std::pair{81.5f, 62.5f}, {81.0f, 20.0f}, {81.5f, 55.0f},
                               {30.0f, 61.5f}, {60.0f, 62.0f}, {2.0f, 61.0f}})
        ASSERT_GE(place_particle(*world, x, y, 1.0f, 1), 0);
    ASSERT_EQ(cell_entries(*world, 21, 16).size(), 1u);
    ASSERT_EQ(cell_entries(*world, 21, 6).size(), 1u);
    ASSERT_EQ(cell_entries(*world, 8, 16).size(), 1u);
    expect_exact_round_trip(*world, 30);
}

TEST(SceneFile, EmptyWorldRoundTripsExactly)
{
    auto world = make_world(default_settings(), 11);
    // The draws move the random state on from where the seed put it, so a load that merely started
    // again from the seed would be noticed.
    for (int k = 0; k < 5; ++k) random_draw(*world);
    expect_exact_round_trip(*world, 20);
}

// The physics constants of config.ini values across the 32-bit range, and
// tormoz 0 and 1, come back as the same floats.
TEST(SceneFile, PhysicsSettingsRoundTripThroughTheirConfigValues)
{
    // Both ends of the int range are included. The smallest is written as a subtraction because
    // 2147483648 does not fit in an int, so its negation would not be an int constant.
    const int values[] = {0, 1, -1, 7, 100, 1000, 12345, 3000000, 2147483647, -2147483647 - 1};
    for (const int v : values) {
        Settings s = default_settings();
        s.gravity = gravity_for(v);
        s.collide_k = collide_k_for(v);
        s.joint_k = joint_k_for(v);
        // A negative tormoz is unusable (a damping above 1).
        s.damping = damping_for(v < 0 ? 1000 : v);
        // Everything stays in memory here: scene_text makes the text and scene_from_text reads it
        // into a world with default settings, so the values can only have come through the text.
        auto world = make_world(s);
        std::string text;
        std::string error;
        ASSERT_TRUE(scene_text(*world, text, error)) << v << ": " << error;
        auto copy = make_world(default_settings());
        ASSERT_TRUE(scene_from_text(*copy, text.data(), text.size(), error)) << v << ": " << error;
        // All of Settings is compared, not just the four constants set above, so a setting lost on
        // the way fails as well.
        EXPECT_EQ(std::memcmp(&copy->settings, &s, sizeof s), 0) << "value " << v;
    }
}

TEST(SceneFile, SettingNoConfigValueGivesIsRefusedOnSave)
{
    Settings s = default_settings();
    // The file holds whole config values, not the floats worked out from them. A gravity that no
    // phys_g gives can't be written exactly, so the save has to refuse it and not round it, and
    // the error names the setting.
    s.gravity = 0.0012345678f;
    auto world = make_world(s);
    ScenePath file;
    std::string error;
    EXPECT_FALSE(save_scene(*world, file.path(), error));
    EXPECT_NE(error.find("phys_g"), std::string::npos) << error;
    struct stat st {};
    // The path did not exist before the save, so stat must still fail: the refusal has to come
    // before anything is put at the target.
    EXPECT_NE(::stat(file.path().c_str(), &st), 0) << "a refused save left a file";
}

// The format as documented, written by hand: a script can make scenes.
TEST(SceneFile, HandWrittenSceneLoads)
{
    // A particle line holds radius, mass, moving, x, y, prev_x, prev_y, then the column and row of
    // its cell. For x = 10, y = 20 and cells of 4 these are 2 + 1 = 3 and 5 + 1 = 6; x = 14 gives
    // column 4. The joint's last value is a squared length: the particles are 4 apart, so 16. The
    // comment, blank line, tab, double space and CR LF line end must be accepted as well.
    const std::string text =
        "brennic-scene 1\n"
        "# two particles and a joint\n"
        "setting window_w 800\nsetting window_h 600\nsetting max_fps 300\n"
        "setting field_w 80\nsetting field_h 60\nsetting min_radius 1\n"
        "setting max_radius 2\nsetting max_joint 7\nsetting phys_g 100\n"
        "setting phys_obj 100\nsetting joint_force 100\nsetting tormoz 1000\n"
        "random 42\n"
        "\n"
        "particles 2\n"
        "particle 1.5 2.25 0 10 20 10 20 3 6\r\n"
        "particle\t1.5  2.25 1 14 20 14 20 4 6\n"
        "joints 1\n"
        "joint 0 1 16\n"
        "cells 2\n"
        "cell 3 6 1 0\n"
        "cell 4 6 1 1\n"
        "end\n";
    auto world = make_world(weightless());
    std::string error;
    ASSERT_TRUE(scene_from_text(*world, text.data(), text.size(), error)) << error;
    EXPECT_EQ(check_world(*world), "");
    EXPECT_EQ(world->particle_count, 2);
    EXPECT_EQ(world->particles[1].x, 14.0f);
    EXPECT_EQ(world->joints[0].rest_sq, 16.0f);
    EXPECT_EQ(world->random_state, 42u);
    // phys_g 100 in the text has to come back as the gravity of default_settings(), whatever
    // settings the world was made with.
    EXPECT_EQ(world->settings.gravity, default_settings().gravity);
    EXPECT_EQ(cell_entries(*world, 4, 6), std::vector<int>{1});
}

TEST(SceneFile, SaveReplacesTheFileWholeAndLeavesNoTemporaryFile)
{
    // The save gets a folder of its own, so the listing at the end holds nothing but what this
    // test and the save put there.
    const TempFolder dir;
    const std::string path = dir.path() + "/bridge.scene";
    write_file(path, "old contents\n");
    auto world = make_world(default_settings());
    add_particle(*world, 40.0f, 30.0f, 1);
    std::string error;
    ASSERT_TRUE(save_scene(*world, path, error)) << error;
    std::string text;
    ASSERT_TRUE(scene_text(*world, text, error));
    // Comparing the whole file with scene_text shows that no tail of the old contents is left
    // behind the new ones.
    EXPECT_EQ(read_file(path), text);
    EXPECT_EQ(dir.names(), std::vector<std::string>{"bridge.scene"}) << "the save left another file";
}

TEST(SceneFile, SaveIntoAMissingDirectoryFailsWithItsReason)
{
    auto world = make_world(default_settings());
    std::string error;
    // The folder in the path is missing, not just the file. The save must report the system's own
    // reason and not create the folder.
    EXPECT_FALSE(save_scene(*world, ::testing::TempDir() + "no_such_dir_brennic/x.scene", error));
    EXPECT_NE(error.find("No such file or directory"), std::string::npos) << error;
}

// ---- Saving: the file's mode, any name, leftovers of killed saves ----

// The process umask for one scope.
class Umask {
public:
    // umask sets the new mask and returns the old one in the same call, which is what the
    // destructor puts back. The mask belongs to the whole process, so without that it would change
    // the files of later tests.
    explicit Umask(mode_t mask) : old_(::umask(mask)) {}
    ~Umask() { ::umask(old_); }
    // A second object holding the same old mask would restore it too early, in the middle of the
    // scope still relying on the new one.
    Umask(const Umask&) = delete;
    Umask& operator=(const Umask&) = delete;

private:
    mode_t old_;
};

// Gives the permission bits with set-user-ID, set-group-ID and sticky, and drops the file type. If
// stat fails, the check is recorded as failed and the zeroed struct makes the result 0.
mode_t mode_of(const std::string& path)
{
    struct stat st {};
    EXPECT_EQ(::stat(path.c_str(), &st), 0) << path;
    return st.st_mode & 07777;
}

// One save under a given umask. The old mode is an int and not a mode_t so that -1 can mark the
// absence of a target.
struct ModeCase {
    const char* name;
    int old_mode;  // the target's mode before the save; -1: no target yet
    mode_t umask;
    mode_t expected;
};

// GoogleTest finds this by argument-dependent lookup, so it has to stay in the namespace of
// ModeCase. Without it a failure would print the raw bytes of the struct.
void PrintTo(const ModeCase& c, std::ostream* os)
{
    *os << c.name;
}

class SaveMode : public ::testing::TestWithParam<ModeCase> {};

TEST_P(SaveMode, ReplacedFileKeepsItsModeAndANewOneTakesTheUmask)
{
    const ModeCase& c = GetParam();
    const TempFolder dir;
    const std::string path = dir.path() + "/bridge.scene";
    // In force from before the target is written until the test ends, so it covers the save
    // itself.
    const Umask mask(c.umask);
    if (c.old_mode >= 0) {
        write_file(path, "old contents\n");
        // chmod is not subject to the umask, unlike the mode that a new file gets from the write
        // above, so the target has exactly the old mode of the case.
        ASSERT_EQ(::chmod(path.c_str(), static_cast<mode_t>(c.old_mode)), 0);
    }
    auto world = make_world(default_settings());
    add_particle(*world, 40.0f, 30.0f, 1);
    std::string error;
    ASSERT_TRUE(save_scene(*world, path, error)) << error;
    EXPECT_EQ(mode_of(path), c.expected);
    std::string text;
    ASSERT_TRUE(scene_text(*world, text, error));
    EXPECT_EQ(read_file(path), text);
    EXPECT_EQ(dir.names(), std::vector<std::string>{"bridge.scene"});
}

// A new file gets 0666 less the umask bits: 022 leaves 0644 and 027 leaves 0640. The 0444 case
// rules out writing into the old file, which a user other than root could not open for writing;
// the save has to put a new file in its place and give it the old mode.
INSTANTIATE_TEST_SUITE_P(
    SceneFile, SaveMode,
    ::testing::Values(ModeCase{"private_600_kept", 0600, 022, 0600},
                      ModeCase{"shared_644_kept", 0644, 022, 0644},
                      // The old mode is kept as it was, the umask notwithstanding.
                      ModeCase{"group_660_kept_under_umask_077", 0660, 077, 0660},
                      ModeCase{"read_only_444_kept", 0444, 022, 0444},
                      ModeCase{"new_file_umask_022", -1, 022, 0644},
                      ModeCase{"new_file_umask_027", -1, 027, 0640},
                      ModeCase{"new_file_umask_0", -1, 0, 0666}),
    [](const ::testing::TestParamInfo<ModeCase>& info) { return std::string(info.param.name); });

TEST(SceneFile, AnyNameThatLoadsSaves)
{
    const TempFolder dir;
    auto world = make_world(default_settings());
    add_particle(*world, 40.0f, 30.0f, 1);
    // Up to NAME_MAX, the longest name a folder holds.
    for (const std::size_t length : {std::size_t{246}, std::size_t{250}, std::size_t{255}}) {
        SCOPED_TRACE(length);
        // ".scene" takes 6 characters, so length 255 means 249 times 'n' and the suffix. A
        // temporary name made by adding to such a target name would pass the limit, so the save's
        // own name must not depend on the target's length.
        const std::string path = dir.path() + "/" + std::string(length - 6, 'n') + ".scene";
        std::string error;
        ASSERT_TRUE(save_scene(*world, path, error)) << error;
        auto loaded = make_world(default_settings());
        ASSERT_TRUE(load_scene(*loaded, path, error)) << error;
        EXPECT_TRUE(same_bytes(*loaded, *world));
        // This save meets an existing file, while the one above created it; both must work for a
        // name at the limit.
        ASSERT_TRUE(save_scene(*loaded, path, error)) << error;
        EXPECT_EQ(dir.names(), std::vector<std::string>{path.substr(dir.path().size() + 1)});
        // Removed so that the listing for the next length again holds one file only.
        std::remove(path.c_str());
    }
}

// The ID of a process that has ended.
pid_t ended_pid()
{
    // The child leaves through _exit, which skips the exit handlers and output buffers it
    // inherited from the test program. Waiting for it matters: until then it would remain as a
    // zombie whose ID still counts as in use.
    const pid_t child = ::fork();
    if (child == 0) ::_exit(0);
    int status = 0;
    ::waitpid(child, &status, 0);
    return child;
}

// Makes every later getrandom call of this process fail, so getentropy
// has no entropy to give; false where the system refuses the filter.
bool deny_entropy()
{
    // The filter loads the number of the system call. If it is getrandom, the jump skips nothing
    // and the next rule returns ENOSYS; otherwise it skips one rule and the call is allowed.
    sock_filter rules[] = {
        BPF_STMT(BPF_LD | BPF_W | BPF_ABS, offsetof(seccomp_data, nr)),
        BPF_JUMP(BPF_JMP | BPF_JEQ | BPF_K, SYS_getrandom, 0, 1),
        BPF_STMT(BPF_RET | BPF_K, SECCOMP_RET_ERRNO | ENOSYS),
        BPF_STMT(BPF_RET | BPF_K, SECCOMP_RET_ALLOW),
    };
    // The length is the number of rules, here 4, not their size in bytes.
    sock_fprog program{static_cast<unsigned short>(sizeof rules / sizeof rules[0]), rules};
    unsigned char bits[4];
    // The order matters: without no_new_privs an unprivileged process may not install a filter.
    // The last call then checks that getentropy really fails. An installed filter can't be taken
    // off again, so this must run in a process that is about to end.
    return ::prctl(PR_SET_NO_NEW_PRIVS, 1, 0, 0, 0) == 0 &&
           ::prctl(PR_SET_SECCOMP, SECCOMP_MODE_FILTER, &program) == 0 &&
           ::getentropy(bits, sizeof bits) != 0;
}

// Without entropy the save's temporary names are numbered from 0. A file
// under the first name, left by an earlier process with the same ID (a
// program that always runs as the same process ID in a container), is
// passed over: the save takes the next name and leaves that file alone.
TEST(SceneFile, SaveTakesTheNextNameWhereATemporaryNameIsTaken)
{
    const TempFolder dir;
    auto world = make_world(default_settings());
    add_particle(*world, 40.0f, 30.0f, 1);
    std::string text;
    std::string error;
    ASSERT_TRUE(scene_text(*world, text, error)) << error;
    const std::string path = dir.path() + "/bridge.scene";

    // In a child, so the filter ends with it; its status tells what happened.
    const pid_t child = ::fork();
    // The child must end inside this block through _exit. If it ran on, it would go through the
    // rest of the tests as a second copy of the program.
    if (child == 0) {
        // Status 77 is kept apart from 0 and 1, the results of the save, so the parent can tell a
        // system without the filter from a failed save and skip the test.
        if (!deny_entropy()) ::_exit(77);
        // The name carries the child's own process ID, as the save in this process will use it,
        // and eight digits for number 0. The parent can build the same name afterwards because
        // fork gave it that ID.
        const std::string taken = ".brennic-save-" + std::to_string(::getpid()) + "-00000000";
        write_file(dir.path() + "/" + taken, "half a scene");
        std::string why;
        ::_exit(save_scene(*world, path, why) ? 0 : 1);
    }
    ASSERT_GT(child, 0);
    int status = 0;
    ASSERT_EQ(::waitpid(child, &status, 0), child);
    // WEXITSTATUS has a meaning only for a child that exited by itself, so one killed by a signal
    // has to fail here first.
    ASSERT_TRUE(WIFEXITED(status));
    if (WEXITSTATUS(status) == 77)
        GTEST_SKIP() << "no seccomp filter here to take the entropy away";
    EXPECT_EQ(WEXITSTATUS(status), 0) << "the save failed";
    EXPECT_EQ(read_file(path), text);
    // The taken file must still be there and no second temporary file beside it. The extra
    // parentheses keep the comma in the braces from splitting the macro's arguments.
    EXPECT_EQ(dir.names(), (std::vector<std::string>{
                               ".brennic-save-" + std::to_string(child) + "-00000000",
                               "bridge.scene"}));
}

TEST(SceneFile, SaveRemovesOnlyTheTemporaryFilesOfEndedSaves)
{
    const TempFolder dir;
    const std::string dead = std::to_string(ended_pid());
    // Name, whether a save into the folder removes it.
    const std::vector<std::pair<std::string, bool>> files = {
        {".brennic-save-" + dead + "-0123abcd", true},
        // The earlier form of the save's name, for the target saved.
        {"bridge.scene.tmp-" + dead + "-0", true},
        {"bridge.scene.tmp-" + dead + "-17", true},
        // A save still running: PID 1 always runs.
        {".brennic-save-1-0123abcd", false},
        {"bridge.scene.tmp-1-0", false},
        // Not plainly ours.
        {".brennic-save-" + dead + "-0123ABCD", false},
        {".brennic-save-" + dead + "-0123abc", false},
        {".brennic-save-" + dead + "-0123abcd.scene", false},
        {".brennic-save-0" + dead + "-0123abcd", false},
        {".brennic-save--" + dead + "-0123abcd", false},
        {"other.scene.tmp-" + dead + "-0", false},
        {"bridge.scene.tmp-" + dead + "-x", false},
        {"bridge.scene.tmp-" + dead, false},
    };
    // Starts with the target, which does not exist yet but will be in the folder after the save.
    std::vector<std::string> kept = {"bridge.scene"};
    // Files to be removed are left out of `kept`, so the one comparison at the end catches both
    // faults: a leftover that stayed and a file that should not have been touched.
    for (const auto& [name, removed] : files) {
        write_file(dir.path() + "/" + name, "half a scene");
        if (!removed) kept.push_back(name);
    }
    // A folder or a link under our name is no file of a save.
    const std::string folder = ".brennic-save-" + dead + "-00000000";
    const std::string link = ".brennic-save-" + dead + "-11111111";
    ASSERT_EQ(::mkdir((dir.path() + "/" + folder).c_str(), 0755), 0);
    // The link points at a file that the save has yet to create. Its name fits the pattern and its
    // process has ended, so only its being a link can keep it from removal.
    ASSERT_EQ(::symlink("bridge.scene", (dir.path() + "/" + link).c_str()), 0);
    kept.push_back(folder);
    kept.push_back(link);
    // Another user's file is theirs to clear up, even of an ended save.
    const std::string foreign = ".brennic-save-" + dead + "-22222222";
    write_file(dir.path() + "/" + foreign, "half a scene");
    // Only root can give a file away. For another user the file stays the caller's own, a plain
    // leftover of an ended save, so it is expected to be removed and is not added to `kept`.
    if (::geteuid() == 0) {
        ASSERT_EQ(::chown((dir.path() + "/" + foreign).c_str(), 65534, 65534), 0);
        kept.push_back(foreign);
    }
    // The final comparison is by position, so the expected names must be in the sorted order in
    // which the folder lists them.
    std::sort(kept.begin(), kept.end());

    auto world = make_world(default_settings());
    std::string error;
    ASSERT_TRUE(save_scene(*world, dir.path() + "/bridge.scene", error)) << error;
    EXPECT_EQ(dir.names(), kept);
}

// ---- Malformed files ----

// A small valid scene: three particles in two cells, two joints.
std::string valid_text()
{
    // With cells of 4, x = 10 and 11 fall in column 3 and x = 15 in column 4, all in row 6. The
    // radii 1.5, 1 and 1.25 differ so that a prefix such as "particle 1.25" picks out a single
    // line. The expected line numbers and prefixes of the cases below rest on this layout.
    auto world = make_world(weightless(), 8);
    place_particle(*world, 10.0f, 20.0f, 1.5f, 0);
    place_particle(*world, 11.0f, 20.5f, 1.0f, 1);
    place_particle(*world, 15.0f, 20.0f, 1.25f, 1);
    join(*world, 0, 1);
    join(*world, 1, 2);
    std::string text;
    std::string error;
    // EXPECT and not ASSERT, since ASSERT returns without a value and can't be used in a function
    // that returns a string.
    EXPECT_TRUE(scene_text(*world, text, error)) << error;
    return text;
}

// The text with the first line starting with `prefix` replaced by `line`
// (no line end), or removed when `line` is empty.
std::string with_line(const std::string& text, const std::string& prefix, const std::string& line)
{
    // The search includes the line end before the prefix, so a match inside a line does not count,
    // and it runs from the back. The first line has no line end before it: there rfind gives npos,
    // and adding 1 wraps to 0. A prefix that is nowhere in the text would therefore replace the
    // first line too, so callers must pass one that occurs.
    std::size_t at = text.rfind('\n' + prefix) + 1;
    if (text.compare(0, prefix.size(), prefix) == 0) at = 0;
    const std::size_t end = text.find('\n', at) + 1;
    return text.substr(0, at) + (line.empty() ? "" : line + "\n") + text.substr(end);
}

// The text cut in the middle of the last line starting with `prefix`.
std::string cut_in(const std::string& text, const std::string& prefix)
{
    // One character past the prefix is kept, so "joint 1 2" is cut after the blank that follows
    // the 2. The record is then recognised but has two of its three values.
    const std::size_t at = text.rfind('\n' + prefix) + 1;
    return text.substr(0, at + prefix.size() + 1);
}

struct BadScene {
    const char* name;
    std::string (*make)(const std::string& valid);
    const char* reason;  // a part of the error text
};

void PrintTo(const BadScene& c, std::ostream* os)
{
    *os << c.name;
}

// Lines of the valid text: 1 header, 2-13 settings, 14 random, 15 particles,
// 16-18 particle, 19 joints, 20-21 joint, 22 cells, 23-24 cell, 25 end.
const BadScene bad_scenes[] = {
    {"empty", [](const std::string&) { return std::string(); }, "line 1: empty file, not a Brennic scene"},
    {"blank_only", [](const std::string&) { return std::string(" \t\r\n\n"); },
     "line 1: not a Brennic scene"},
    {"binary", [](const std::string&) { return std::string("\x89PNG\r\n\x1a\n\0\0\0\rIHDR", 16); },
     "line 1: not a Brennic scene"},
    {"wrong_version", [](const std::string& t) { return with_line(t, "brennic-scene", "brennic-scene 2"); },
     "line 1: version 2 is not supported"},
    {"no_version", [](const std::string& t) { return with_line(t, "brennic-scene", "brennic-scene"); },
     "line 1: the first line must be"},
    {"comment_before_header", [](const std::string& t) { return "# scene\n" + t; },
     "line 1: not a Brennic scene"},
    {"blank_line_before_header", [](const std::string& t) { return "\n" + t; },
     "line 1: not a Brennic scene"},
    // Blank and comment lines are lines of the file: three more before line 5.
    {"blank_and_comment_lines_counted", [](const std::string& t) {
         const std::string bad = with_line(t, "setting field_w", "setting field_w 80x");
         const std::size_t header_end = bad.find('\n') + 1;
         // The extra lines go after the header because nothing, not even a blank or comment line,
         // may come before it.
         return bad.substr(0, header_end) + "\n# note\r\n \t\n" + bad.substr(header_end); },
     "line 8: field_w '80x' is not a whole number"},
    {"cut_with_blank_and_comment_lines_after", [](const std::string& t) {
         // The text before "random" has 13 lines; a blank, a comment and another blank make 16.
         // The error must count them although none holds a record.
         return t.substr(0, t.find("random")) + "\n# more\n\n"; },
     "the file ends after line 16, expected random"},
    {"cut_in_setting", [](const std::string& t) { return cut_in(t, "setting phys_obj"); },
     "line 11: setting takes 2 values"},
    {"cut_after_settings", [](const std::string& t) { return t.substr(0, t.find("random")); },
     "the file ends after line 13, expected random"},
    {"cut_in_particle", [](const std::string& t) { return cut_in(t, "particle 1.25"); },
     "line 18: particle takes 9 values"},
    {"cut_before_joints", [](const std::string& t) { return t.substr(0, t.find("joints")); },
     "the file ends after line 18, expected joints"},
    {"cut_in_joint", [](const std::string& t) { return cut_in(t, "joint 1 2"); },
     "line 21: joint takes 3 values"},
    {"cut_in_cell", [](const std::string& t) { return cut_in(t, "cell 4"); },
     "line 24: cell takes col, row, count and the entries"},
    {"cut_before_last_cell", [](const std::string& t) { return t.substr(0, t.find("\ncell 4") + 1); },
     "line 23: the file ends, expected cell 2 of 2"},
    {"no_end", [](const std::string& t) { return t.substr(0, t.size() - 4); },
     "the file ends after line 24, expected end"},
    {"text_after_end", [](const std::string& t) { return t + "particle\n"; }, "line 26: text after end"},
    {"unknown_setting", [](const std::string& t) { return with_line(t, "setting tormoz", "setting tormozz 1000"); },
     "line 13: unknown setting 'tormozz'"},
    {"setting_twice", [](const std::string& t) { return with_line(t, "setting tormoz", "setting phys_g 100"); },
     "line 13: setting phys_g given twice"},
    {"setting_not_a_number", [](const std::string& t) { return with_line(t, "setting field_w", "setting field_w 80x"); },
     "line 5: field_w '80x' is not a whole number"},
    {"unsafe_max_radius", [](const std::string& t) { return with_line(t, "setting max_radius", "setting max_radius 0"); },
     "line 13: max_radius=0 is unusable (must be 1 or more)"},
    {"unsafe_max_joint", [](const std::string& t) { return with_line(t, "setting max_joint", "setting max_joint -1"); },
     "line 13: max_joint=-1 is unusable (must be 0 or more)"},
    {"unsafe_tormoz", [](const std::string& t) { return with_line(t, "setting tormoz", "setting tormoz -5"); },
     "line 13: tormoz gives a damping of 1.2"},
    {"unsafe_min_radius", [](const std::string& t) { return with_line(t, "setting min_radius", "setting min_radius 3"); },
     "line 13: min_radius=3 is unusable (above max_radius=2)"},
    {"unsafe_grid", [](const std::string& t) { return with_line(t, "setting field_w", "setting field_w 2000000000"); },
     "line 13: field_w=2000000000 is unusable (with field_h=60 and max_radius=2 the collision grid would need"},
    {"random_negative", [](const std::string& t) { return with_line(t, "random", "random -1"); },
     "line 14: random state '-1'"},
    {"too_many_particles", [](const std::string& t) { return with_line(t, "particles", "particles 10001"); },
     "line 15: particles must be a whole number from 0 to 10000"},
    {"more_particles_than_lines", [](const std::string& t) { return with_line(t, "particles", "particles 4"); },
     "line 19: expected particle, found 'joints'"},
    {"particle_nan", [](const std::string& t) { return with_line(t, "particle 1.5", "particle 1.5 2.25 0 nan 20 10 20 3 6"); },
     "line 16: x 'nan' is not a finite number"},
    {"particle_inf", [](const std::string& t) { return with_line(t, "particle 1.5", "particle 1.5 2.25 0 10 inf 10 20 3 6"); },
     "line 16: y 'inf' is not a finite number"},
    {"particle_beyond_float", [](const std::string& t) { return with_line(t, "particle 1.5", "particle 1.5 2.25 0 10 20 1e39 20 3 6"); },
     "line 16: prev_x '1e39' is not a finite number"},
    {"radius_zero", [](const std::string& t) { return with_line(t, "particle 1.5", "particle 0 2.25 0 10 20 10 20 3 6"); },
     "line 16: radius must be above 0"},
    {"radius_negative", [](const std::string& t) { return with_line(t, "particle 1.5", "particle -1.5 2.25 0 10 20 10 20 3 6"); },
     "line 16: radius must be above 0"},
    {"mass_zero", [](const std::string& t) { return with_line(t, "particle 1.5", "particle 1.5 0 0 10 20 10 20 3 6"); },
     "line 16: mass must be above 0"},
    {"moving_two", [](const std::string& t) { return with_line(t, "particle 1.5", "particle 1.5 2.25 2 10 20 10 20 3 6"); },
     "line 16: moving must be 0 or 1"},
    {"particle_cell_outside_grid", [](const std::string& t) { return with_line(t, "particle 1.5", "particle 1.5 2.25 0 10 20 10 20 22 6"); },
     "line 16: cell (22, 6) is outside the grid of 21 x 16 cells"},
    {"too_many_joints", [](const std::string& t) { return with_line(t, "joints", "joints 10001"); },
     "line 19: joints must be a whole number from 0 to 10000"},
    {"joint_end_missing", [](const std::string& t) { return with_line(t, "joint 1 2", "joint 1 3 1"); },
     "line 21: joint end outside the particles 0 ... 2"},
    {"joint_end_negative", [](const std::string& t) { return with_line(t, "joint 1 2", "joint -1 2 1"); },
     "line 21: joint end outside"},
    {"joint_to_itself", [](const std::string& t) { return with_line(t, "joint 1 2", "joint 2 2 1"); },
     "line 21: joint joins particle 2 to itself"},
    {"joint_rest_nan", [](const std::string& t) { return with_line(t, "joint 1 2", "joint 1 2 -nan"); },
     "line 21: rest_sq '-nan' is not a finite number"},
    {"more_cells_than_particles", [](const std::string& t) { return with_line(t, "cells", "cells 4"); },
     "line 22: cells must be a whole number from 0 to 3"},
    {"cells_out_of_order", [](const std::string& t) {
         // The two cell lines are swapped with their contents unchanged, so their order is the
         // only fault. Adding 1 steps over the line end that the search matched.
         const std::size_t first = t.find("\ncell 3") + 1;
         const std::size_t second = t.find("\ncell 4") + 1;
         const std::size_t end = t.find("\nend");
         // The second cell line was cut without its line end, so one is added after it. The first
         // is taken one character short, since the remaining text starts with the line end before
         // "end".
         return t.substr(0, first) + t.substr(second, end - second) + "\n" +
                t.substr(first, second - first - 1) + t.substr(end); },
     "line 24: cell (3, 6) comes out of order"},
    {"cell_outside_grid", [](const std::string& t) { return with_line(t, "cell 4", "cell 4 17 1 2"); },
     "line 24: cell (4, 17) is outside the grid"},
    {"cell_count_zero", [](const std::string& t) { return with_line(t, "cell 4", "cell 4 6 0"); },
     "line 24: a cell's count must be from 1 to 99"},
    {"cell_over_capacity", [](const std::string& t) {
         // There are as many entries as the count states, 100, so a mismatch between them is not
         // what refuses the line; the limit of 99 is.
         std::string line = "cell 4 6 100";
         for (int k = 0; k < 100; ++k) line += " 2";
         return with_line(t, "cell 4", line); },
     "line 24: a cell holds at most 99 entries"},
    {"cell_count_mismatch", [](const std::string& t) { return with_line(t, "cell 4", "cell 4 6 2 2"); },
     "line 24: count 2 but 1 entries"},
    {"entry_not_a_particle", [](const std::string& t) { return with_line(t, "cell 4", "cell 4 6 1 3"); },
     "line 24: entry 3 is not a particle"},
    {"entry_listed_twice", [](const std::string& t) { return with_line(t, "cell 3", "cell 3 6 3 0 1 1"); },
     "line 23: particle 1 is listed twice"},
    {"entry_in_another_cell", [](const std::string& t) { return with_line(t, "cell 3", "cell 3 6 3 0 1 2"); },
     "line 23: particle 2 is filed under cell (4, 6), not here"},
    {"particle_in_no_cell", [](const std::string& t) { return with_line(t, "cell 3", "cell 3 6 1 0"); },
     "line 24: particle 1 is in no cell"},
    {"over_16_mb", [](const std::string& t) { return t + std::string(20 * 1024 * 1024, '#'); },
     "is 20971"},
    {"one_byte_over_16_mb", [](const std::string& t) { return t + std::string(max_scene_bytes + 1 - t.size(), '#'); },
     "is 16777217 bytes, more than a scene can be (16777216)"},
    {"count_record_with_an_extra_field", [](const std::string& t) { return with_line(t, "joints", "joints 2 5"); },
     "line 19: joints takes 1 value"},
    {"joint_first_end_is_the_particle_count", [](const std::string& t) { return with_line(t, "joint 1 2", "joint 3 1 1"); },
     "line 21: joint end outside the particles 0 ... 2"},
    {"cell_listed_twice", [](const std::string& t) { return with_line(t, "cell 4", "cell 3 6 1 2"); },
     "line 24: cell (3, 6) comes out of order"},
    {"entry_under_another_row_of_its_column", [](const std::string& t) { return with_line(t, "cell 4", "cell 4 7 1 2"); },
     "line 24: particle 2 is filed under cell (4, 6), not here"},
};

class MalformedScene : public ::testing::TestWithParam<BadScene> {};

// The world the refused loads must leave alone, byte for byte.
std::unique_ptr<World> bystander()
{
    // Twelve particles from x = 5 to x = 71, alternately with 0 and 1 as the last argument, and
    // ten settling steps. A world with contents lets a partial load show; an empty one could hide
    // it.
    auto world = make_world(default_settings(), 21);
    for (int k = 0; k < 12; ++k) add_particle(*world, 5.0f + 6.0f * k, 30.0f, k % 2);
    settle(*world, 10);
    return world;
}

// Shared by the malformed texts and the paths that can't be loaded. Its checks are EXPECTs, so a
// wrong reason does not hide a changed world.
void expect_refused(const std::string& path, const std::string& reason)
{
    auto world = bystander();
    // Taken before the load and compared as bytes after it. A load that filled the world while
    // still reading would fail here for any fault found late in the file, such as a bad last cell.
    const auto before = snapshot(*world);
    std::string error;
    EXPECT_FALSE(load_scene(*world, path, error));
    EXPECT_NE(error.find(reason), std::string::npos) << "error: " << error;
    EXPECT_EQ(error.find('\n'), std::string::npos) << "error of more than one line: " << error;
    EXPECT_TRUE(same_bytes(*world, *before)) << "the refused load changed the world";
}

TEST_P(MalformedScene, IsRefusedWithItsReasonAndTheWorldUnchanged)
{
    const std::string valid = valid_text();
    // The valid text itself loads, so each case fails for its own fault.
    auto check = make_world(default_settings());
    std::string error;
    // Loaded from memory, with no file involved. If valid_text ever stops being valid, this fails
    // here instead of letting the cases be refused for a fault they share.
    ASSERT_TRUE(scene_from_text(*check, valid.data(), valid.size(), error)) << error;

    ScenePath file;
    write_file(file.path(), GetParam().make(valid));
    expect_refused(file.path(), GetParam().reason);
}

// The case names become part of the test names, so they must be unique and use only letters,
// digits and underscores, or GoogleTest refuses them.
INSTANTIATE_TEST_SUITE_P(SceneFile, MalformedScene, ::testing::ValuesIn(bad_scenes),
                         [](const ::testing::TestParamInfo<BadScene>& info) {
                             return std::string(info.param.name);
                         });

// The largest file a scene can be loads: the valid scene, and comment
// after its end up to exactly the limit.
TEST(SceneFile, FileOfExactlyTheLimitLoads)
{
    // The valid text ends with a line end, so the filling forms a comment line of its own after
    // "end", where other text would be refused. One '#' more is the table's case one byte over the
    // limit.
    std::string text = valid_text();
    text += std::string(static_cast<std::size_t>(max_scene_bytes) - text.size(), '#');
    ScenePath file;
    write_file(file.path(), text);
    auto world = make_world(default_settings());
    std::string error;
    EXPECT_TRUE(load_scene(*world, file.path(), error)) << error;
    EXPECT_EQ(world->particle_count, 3);
}

TEST(SceneFile, MissingFileIsRefused)
{
    expect_refused(::testing::TempDir() + "brennic_no_such.scene", "No such file or directory");
}

TEST(SceneFile, DirectoryIsRefused)
{
    expect_refused(::testing::TempDir(), "is a directory");
}

TEST(SceneFile, FifoIsRefusedWithoutWaitingForAWriter)
{
    // Opening a FIFO for reading normally waits until someone opens it for writing, and nobody
    // does here. A load that opened it that way would hang the test, not fail it.
    ScenePath fifo(".fifo");
    ASSERT_EQ(::mkfifo(fifo.path().c_str(), 0600), 0);
    expect_refused(fifo.path(), "is not a regular file");
}

TEST(SceneFile, DeviceIsRefused)
{
    // Reading /dev/zero never reaches an end, so the refusal has to come from the kind of file and
    // not from reading it until the size limit.
    expect_refused("/dev/zero", "is not a regular file");
}

TEST(SceneFile, SymlinkToARegularFileLoads)
{
    // The check for a regular file applies to what the link leads to, not to the link. Two
    // suffixes are needed, since symlink fails if the path of the link is already taken.
    ScenePath target;
    ScenePath link(".link");
    write_file(target.path(), valid_text());
    ASSERT_EQ(::symlink(target.path().c_str(), link.path().c_str()), 0);
    auto world = make_world(default_settings());
    std::string error;
    EXPECT_TRUE(load_scene(*world, link.path(), error)) << error;
    EXPECT_EQ(world->particle_count, 3);
}

}  // namespace
