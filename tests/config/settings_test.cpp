/*
 * Checks how config text becomes a Settings value: which entries are taken, how whole numbers turn
 * into physics constants, and what is reported about entries not used as written. Two tables drive
 * most of it. Each row is written to a temporary file, loaded with load_settings and compared with
 * the defaults after the row's own change. The first table holds entries that are taken or
 * ignored, the second holds values that must be replaced, and its rows also run against
 * settings_are_safe. Warning lines are counted as well as matched, so an extra message from the
 * loader fails a row.
 */
#include <gtest/gtest.h>

#include <climits>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "config/settings.h"
#include "config/temp_file.h"
#include "sim/world.h"
#include "test_support.h"

namespace {

// Compares field by field with EXPECT, so one run reports every field that differs. A field added
// to Settings has to be added here too, or the tests that rely on this helper pass whatever its
// value is.
void expect_settings_eq(const Settings& got, const Settings& want)
{
    EXPECT_EQ(got.window_w, want.window_w);
    EXPECT_EQ(got.window_h, want.window_h);
    EXPECT_EQ(got.max_fps, want.max_fps);
    EXPECT_EQ(got.field_w, want.field_w);
    EXPECT_EQ(got.field_h, want.field_h);
    EXPECT_EQ(got.min_radius, want.min_radius);
    EXPECT_EQ(got.max_radius, want.max_radius);
    EXPECT_EQ(got.max_joint, want.max_joint);
    EXPECT_EQ(got.steps_per_frame, want.steps_per_frame);
    EXPECT_EQ(got.frame_limit, want.frame_limit);
    EXPECT_EQ(got.threads, want.threads);
    EXPECT_EQ(got.keep_aspect, want.keep_aspect);
    EXPECT_EQ(got.hold, want.hold);
    EXPECT_EQ(got.throw_on_release, want.throw_on_release);
    EXPECT_EQ(got.joints, want.joints);
    // The constants are computed from whole numbers in the file, while the tests write them as
    // decimals, so they are compared within gtest's few units in the last place rather than bit
    // for bit.
    EXPECT_FLOAT_EQ(got.gravity, want.gravity);
    EXPECT_FLOAT_EQ(got.collide_k, want.collide_k);
    EXPECT_FLOAT_EQ(got.joint_k, want.joint_k);
    EXPECT_FLOAT_EQ(got.damping, want.damping);
}

TEST(Settings, NoFileGivesTheDefaults)
{
    std::ostringstream warnings;
    // A missing file is a normal start, not an error: it gives the defaults and, as the last check
    // here says, no warning at all.
    const Settings s =
        load_settings(::testing::TempDir() + "brennic_no_such_config.ini", warnings);
    // The defaults are spelled out as literals here because the other tests start from
    // default_settings() and would follow a changed default without noticing.
    EXPECT_EQ(s.window_w, 800);
    EXPECT_EQ(s.window_h, 600);
    EXPECT_EQ(s.max_fps, 300);
    EXPECT_EQ(s.field_w, 80);
    EXPECT_EQ(s.field_h, 60);
    EXPECT_EQ(s.min_radius, 1);
    EXPECT_EQ(s.max_radius, 2);
    EXPECT_EQ(s.max_joint, 7);
    EXPECT_EQ(s.steps_per_frame, 1);
    EXPECT_EQ(s.frame_limit, 0);
    EXPECT_EQ(s.threads, 0);
    EXPECT_EQ(s.keep_aspect, 0);
    EXPECT_EQ(s.hold, 0);
    EXPECT_EQ(s.throw_on_release, 0);
    EXPECT_EQ(s.joints, 1);
    EXPECT_FLOAT_EQ(s.gravity, 0.001f);
    EXPECT_FLOAT_EQ(s.collide_k, 0.1f);
    EXPECT_FLOAT_EQ(s.joint_k, 0.00001f);
    EXPECT_FLOAT_EQ(s.damping, 0.999f);
    EXPECT_EQ(warnings.str(), "");
}

// The example config.ini at the top of the source tree: the defaults but for
// what a desktop wants, which the README names.
TEST(Settings, ShippedConfigIsTheDefaultsButForTheDesktop)
{
    // The source tree is found from this file's own path: everything before the last
    // "tests/config/" is the root, so /src/tests/config/settings_test.cpp leads to
    // /src/config.ini. This test has to move with the folder name.
    const std::string here = __FILE__;
    const std::string path = here.substr(0, here.rfind("tests/config/")) + "config.ini";
    // A missing file would load silently as the defaults, so a wrong path is stopped here, with
    // the path shown, instead of appearing as wrong values below.
    ASSERT_TRUE(std::ifstream(path).good()) << path;
    std::ostringstream warnings;
    Settings want = default_settings();
    want.steps_per_frame = 16;
    want.hold = 1;
    want.throw_on_release = 1;
    expect_settings_eq(load_settings(path, warnings), want);
    EXPECT_EQ(warnings.str(), "");
}

// How a machine runs a world goes with the machine: a scene keeps the rest.
TEST(Settings, CopyRunSettingsTakesTheMachinesOwn)
{
    // Each of the six run settings is given a value other than its default, so one that
    // copy_run_settings leaves out shows as a difference.
    Settings machine = default_settings();
    machine.steps_per_frame = 8;
    machine.frame_limit = 60;
    machine.threads = 4;
    machine.keep_aspect = 1;
    machine.hold = 1;
    machine.throw_on_release = 1;
    Settings scene = default_settings();
    // These two are not run settings. They differ from the machine's 80 and 300, so copying too
    // much would show as well.
    scene.field_w = 120;
    scene.max_fps = 100;
    copy_run_settings(scene, machine);
    // Apart from the six run settings the machine still holds defaults, as the scene does, so only
    // the scene's two own values have to be put back to get the expected result.
    Settings want = machine;
    want.field_w = 120;
    want.max_fps = 100;
    expect_settings_eq(scene, want);
}

// One row of the table of entries that are taken or ignored. The function pointer in it means that
// a row's lambda cannot capture anything.
struct SettingsCase {
    const char* name;
    const char* contents;
    void (*change)(Settings&);  // applied to the defaults to give the expected settings
    // Left empty, it demands silence: the number of warning lines must equal the number of notes.
    // Each note need only occur somewhere in its line.
    std::vector<std::string> notes = {};  // a part of each warning line, in order
};

// Rows in which no value falls back to its default for being out of range. A key in the wrong
// section or an unknown key changes nothing but earns a note, and so does a number with text after
// it. A number too big for 32 bits is pulled to the nearest limit: phys_g=99999999999 is used as
// 2147483647.
const SettingsCase settings_cases[] = {
    {"empty_file", "", [](Settings&) {}},
    {"one_line", "[graph] max_fps=60 [phys] field_w=100",
     [](Settings& s) {
         s.max_fps = 60;
         s.field_w = 100;
     }},
    {"every_key",
     "[graph]\nwindow_w=1024\nwindow_h=768\nmax_fps=120\n"
     "[phys]\nfield_w=160\nfield_h=90\nmin_radius=2\nmax_radius=5\nmax_joint=12\n"
     "phys_g=200\nphys_obj=50\njoint_force=300\ntormoz=10\n",
     [](Settings& s) {
         s.window_w = 1024;
         s.window_h = 768;
         s.max_fps = 120;
         s.field_w = 160;
         s.field_h = 90;
         s.min_radius = 2;
         s.max_radius = 5;
         s.max_joint = 12;
         // The four physics keys are whole numbers in the file and are scaled on loading:
         // phys_g=200 times 0.00001 is 0.002, phys_obj=50 over 1000 is 0.05, joint_force=300 times
         // 0.0000001 is 0.00003, and tormoz=10 gives 1 - 1/10 = 0.9.
         s.gravity = 0.002f;
         s.collide_k = 0.05f;
         s.joint_k = 0.00003f;
         s.damping = 0.9f;
     }},
    {"frame_and_thread_keys", "[graph] steps_per_frame=32 frame_limit=60 [phys] threads=8",
     [](Settings& s) {
         s.steps_per_frame = 32;
         s.frame_limit = 60;
         s.threads = 8;
     }},
    {"keep_aspect_on", "[graph] keep_aspect=1", [](Settings& s) { s.keep_aspect = 1; }},
    {"loose_painting", "[edit] joints=0", [](Settings& s) { s.joints = 0; }},
    {"joined_painting", "[edit] joints=1", [](Settings&) {}},
    {"joints_not_a_number", "[edit] joints=no", [](Settings& s) { s.joints = 0; },
     {"joints=no is not a number; read as joints=0"}},
    {"smallest_frame_and_thread_values_kept",
     "[graph] steps_per_frame=1 frame_limit=0 [phys] threads=0", [](Settings&) {}},
    {"most_steps_per_frame_kept", "[graph] steps_per_frame=1000",
     [](Settings& s) { s.steps_per_frame = max_steps_per_frame; }},
    {"keys_in_the_wrong_section", "[phys] window_w=1024 max_fps=60 [graph] field_w=100 tormoz=0",
     [](Settings&) {},
     {"unknown key \"window_w\" in [phys] (window_w belongs in [graph])",
      "unknown key \"max_fps\" in [phys]", "unknown key \"field_w\" in [graph]",
      "unknown key \"tormoz\" in [graph]"}},
    {"malformed_numbers",
     "[graph] max_fps=60fps [phys] max_joint=1.5 field_w=+90 phys_g=0x10 phys_obj=1e2",
     [](Settings& s) {
         // Reading stops at the first character that cannot continue a decimal integer: 60fps
         // gives 60, 1.5 gives 1, 0x10 gives 0, and 1e2 gives 1, hence 0.001. A leading plus sign
         // is part of the number, so field_w=+90 is taken without a note, and five entries make
         // only four lines.
         s.max_fps = 60;
         s.max_joint = 1;
         s.field_w = 90;
         s.gravity = 0.0f;
         s.collide_k = 0.001f;
     },
     {"max_fps=60fps has text after the number, which is ignored; read as max_fps=60",
      "max_joint=1.5 has text after the number, which is ignored; read as max_joint=1",
      "phys_g=0x10 has text after the number, which is ignored; read as phys_g=0",
      "phys_obj=1e2 has text after the number, which is ignored; read as phys_obj=1"}},
    {"misspelt_and_blank_entries", "[graph] max_fps = 60 [phys] fild_w=90 field_h=50",
     [](Settings& s) { s.field_h = 50; },
     {"\"max_fps = 60\" in [graph] is not a key=value entry", "unknown key \"fild_w\" in [phys]"}},
    {"value_shown_on_one_line_without_control_characters",
     "[phys] max_joint=5\x1b[2J\x07 phys_g=1xxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxx",
     [](Settings& s) {
         // The numbers are taken as usual; the point is the echo in the warning. Control
         // characters come out as question marks and an overlong value is cut and ended with dots,
         // so text from the file can neither drive a terminal nor flood the line.
         s.max_joint = 5;
         s.gravity = 0.00001f;
     },
     {"max_joint=5?[2J? has text after the number",
      "phys_g=1xxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxx... has text after"}},
    {"not_a_number_kept_where_zero_is_safe", "[graph] max_fps=fast",
     [](Settings& s) { s.max_fps = 0; }, {"max_fps=fast is not a number; read as max_fps=0"}},
    {"max_fps_zero_kept", "[graph] max_fps=0", [](Settings& s) { s.max_fps = 0; }},
    {"tormoz_zero_keeps_all_motion", "[phys] tormoz=0", [](Settings& s) { s.damping = 1.0f; }},
    {"tormoz_one_keeps_none", "[phys] tormoz=1", [](Settings& s) { s.damping = 0.0f; }},
    {"tormoz_two", "[phys] tormoz=2", [](Settings& s) { s.damping = 0.5f; }},
    {"negative_forces_used_as_read", "[phys] phys_g=-100 phys_obj=-1 joint_force=-10",
     [](Settings& s) {
         // Negative forces are legal and keep their sign through the scaling: -100 times 0.00001,
         // -1 over 1000 and -10 times 0.0000001. No note is expected, unlike for a negative
         // tormoz, which is replaced.
         s.gravity = -0.001f;
         s.collide_k = -0.001f;
         s.joint_k = -0.000001f;
     }},
    {"saturated_gravity", "[phys] phys_g=99999999999",
     [](Settings& s) { s.gravity = static_cast<float>(INT_MAX * 0.00001); },
     {"phys_g=99999999999 is beyond the 32-bit range; read as phys_g=2147483647"}},
    {"max_joint_zero_kept", "[phys] max_joint=0", [](Settings& s) { s.max_joint = 0; }},
    {"edit_switches_on", "[edit] hold=1 throw=1",
     [](Settings& s) {
         // Both switches are 0 by default, which is why the rows that turn them off, or read a
         // word as 0, expect no change. The joints flag defaults to 1, so there a word does change
         // the result.
         s.hold = 1;
         s.throw_on_release = 1;
     }},
    {"edit_switches_off", "[edit] hold=0 throw=0", [](Settings&) {}},
    {"edit_throw_alone", "[edit] throw=1", [](Settings& s) { s.throw_on_release = 1; }},
    // Read as 0, which is a switch's value: kept, with the usual note.
    {"edit_hold_word", "[edit] hold=yes", [](Settings&) {}, {"hold=yes is not a number; read as hold=0"}},
    // The keys belong to [edit] alone.
    {"edit_keys_elsewhere_ignored", "[graph] hold=1 [phys] throw=1", [](Settings&) {},
     {"hold", "throw"}},
    {"equal_radii_kept", "[phys] min_radius=3 max_radius=3",
     [](Settings& s) {
         // Equality is the edge of the rule: min_radius is replaced only when it is above
         // max_radius.
         s.min_radius = 3;
         s.max_radius = 3;
     }},
    {"smallest_sizes_kept", "[graph] window_w=1 window_h=1 [phys] field_w=1 field_h=1",
     [](Settings& s) {
         // 1 is the least value these four sizes accept; the other table shows 0 being replaced.
         s.window_w = 1;
         s.window_h = 1;
         s.field_w = 1;
         s.field_h = 1;
     }},
    // Huge sizes whose grid is small: one cell covers the whole field.
    {"huge_field_and_radius",
     "[phys] field_w=2147483647 field_h=2147483647 max_radius=2147483647",
     [](Settings& s) {
         s.field_w = INT_MAX;
         s.field_h = INT_MAX;
         s.max_radius = INT_MAX;
     }},
    // (4088 / 4 + 2)² is exactly max_grid_cells.
    {"largest_grid_kept", "[phys] field_w=4088 field_h=4088",
     [](Settings& s) {
         s.field_w = 4088;
         s.field_h = 4088;
     }},
    {"wide_but_small_grid_kept", "[phys] field_w=100000 field_h=1 max_radius=100",
     [](Settings& s) {
         // The limit is on the number of cells, not on the length of a side. Even with the default
         // cell of 4 this field would need (100000 / 4 + 2) x (1 / 4 + 2) = 25002 x 2 = 50004
         // cells, and larger cells need fewer.
         s.field_w = 100000;
         s.field_h = 1;
         s.max_radius = 100;
     }},
};

// Splits the warnings so that they can be counted. The newline that ends the last line adds no
// empty entry, and empty text gives no lines, but a blank line in the middle would count as one.
std::vector<std::string> lines_of(const std::string& text)
{
    std::vector<std::string> lines;
    std::istringstream in(text);
    for (std::string line; std::getline(in, line);) lines.push_back(line);
    return lines;
}

// gtest finds this by argument type when it prints a parameter. Without it a failing row would be
// shown as the raw bytes of the struct, so it has to stay in the same namespace as the type.
void PrintTo(const SettingsCase& c, std::ostream* os)
{
    *os << c.name;
}

// Holds no state; it gives TEST_P and the instantiation below a common suite name, which must be
// the same in both.
class SettingsTable : public ::testing::TestWithParam<SettingsCase> {};

TEST_P(SettingsTable, LoadsAsWritten)
{
    const SettingsCase& c = GetParam();
    const TempFile file(c.contents);
    Settings want = default_settings();
    // The change is applied to fresh defaults, so a row names only what its text alters, and any
    // other field the loader touches counts as a difference.
    c.change(want);
    std::ostringstream warnings;
    expect_settings_eq(load_settings(file.path(), warnings), want);
    const std::vector<std::string> lines = lines_of(warnings.str());
    // Has to stop the test: the loop below indexes the notes by line number and would run past
    // their end if there were more lines than notes.
    ASSERT_EQ(lines.size(), c.notes.size()) << warnings.str();
    for (std::size_t k = 0; k < lines.size(); ++k)
        EXPECT_NE(lines[k].find(c.notes[k]), std::string::npos) << lines[k];
}

INSTANTIATE_TEST_SUITE_P(Settings, SettingsTable, ::testing::ValuesIn(settings_cases),
                         [](const ::testing::TestParamInfo<SettingsCase>& info) {
                             // The row's name becomes part of the test's name, so it must be
                             // unique within its table and made of letters, digits and underscores
                             // only.
                             return std::string(info.param.name);
                         });

// One replacement the warnings must report.
struct Replacement {
    // The key as the file spells it, which is not always the field's name: throw sets
    // throw_on_release and tormoz sets damping.
    const char* key;
    const char* read;  // the value text as written
    // Given in the file's units, as the warning prints it: 1000 for tormoz, although the field
    // then holds 0.999.
    int used;
    const char* reason;  // part of the line
};

// One row of the table of values that must not be used. Each row lists at least one replacement,
// and the test that reads the warnings depends on that.
struct UnsafeCase {
    const char* name;
    const char* contents;
    // Covers only the entries that survive; a replaced key is back at its default and needs no
    // mention.
    void (*change)(Settings&);  // applied to the defaults to give the expected settings
    std::vector<Replacement> replaced;
};

// The checks depend on one another. With min_radius=3 max_radius=0 the maximum first goes back to
// 2, and only then is 3 found to be above it. A grid that is too large loses its wider side first,
// the width on a tie, and the other side only if that is not enough: 10000000 both ways still
// needs 22 x 2500002 cells after the width is replaced, so the height goes as well.
const UnsafeCase unsafe_cases[] = {
    {"max_radius_zero", "[phys] max_radius=0", [](Settings&) {}, {{"max_radius", "0", 2, "must be 1 or more"}}},
    {"max_radius_negative", "[phys] max_radius=-3", [](Settings&) {}, {{"max_radius", "-3", 2, "must be 1 or more"}}},
    {"min_radius_zero", "[phys] min_radius=0", [](Settings&) {}, {{"min_radius", "0", 1, "must be 1 or more"}}},
    {"min_radius_negative", "[phys] min_radius=-1", [](Settings&) {}, {{"min_radius", "-1", 1, "must be 1 or more"}}},
    {"min_radius_above_default_max", "[phys] min_radius=5", [](Settings&) {},
     {{"min_radius", "5", 1, "above max_radius="}}},
    {"min_radius_above_max", "[phys] min_radius=5 max_radius=4",
     [](Settings& s) { s.max_radius = 4; }, {{"min_radius", "5", 1, "above max_radius="}}},
    {"both_radii_unusable", "[phys] min_radius=3 max_radius=0", [](Settings&) {},
     {{"min_radius", "3", 1, "above max_radius=2"}, {"max_radius", "0", 2, "must be 1 or more"}}},
    {"steps_per_frame_zero", "[graph] steps_per_frame=0", [](Settings&) {},
     {{"steps_per_frame", "0", 1, "must be 1 or more"}}},
    {"steps_per_frame_above_the_limit", "[graph] steps_per_frame=1001", [](Settings&) {},
     {{"steps_per_frame", "1001", 1, "must be 1000 or less"}}},
    {"steps_per_frame_largest_int", "[graph] steps_per_frame=2147483647", [](Settings&) {},
     {{"steps_per_frame", "2147483647", 1, "must be 1000 or less"}}},
    {"steps_per_frame_beyond_the_32_bit_range", "[graph] steps_per_frame=99999999999",
     [](Settings&) {}, {{"steps_per_frame", "99999999999", 1, "must be 1000 or less"}}},
    {"frame_limit_negative", "[graph] frame_limit=-60", [](Settings&) {},
     {{"frame_limit", "-60", 0, "must be 0 or more"}}},
    {"threads_negative", "[phys] threads=-2", [](Settings&) {},
     {{"threads", "-2", 0, "must be 0 or more"}}},
    // A flag: 0 and 1 alone.
    {"joints_two", "[edit] joints=2", [](Settings&) {}, {{"joints", "2", 1, "must be 0 or 1"}}},
    {"joints_negative", "[edit] joints=-1", [](Settings&) {}, {{"joints", "-1", 1, "must be 0 or 1"}}},
    {"keep_aspect_two", "[graph] keep_aspect=2", [](Settings&) {},
     {{"keep_aspect", "2", 0, "must be 0 or 1"}}},
    {"keep_aspect_negative", "[graph] keep_aspect=-1", [](Settings&) {},
     {{"keep_aspect", "-1", 0, "must be 0 or 1"}}},
    {"keep_aspect_largest", "[graph] keep_aspect=99999999999", [](Settings&) {},
     {{"keep_aspect", "99999999999", 0, "must be 0 or 1"}}},
    {"field_w_zero", "[phys] field_w=0", [](Settings&) {}, {{"field_w", "0", 80, "must be 1 or more"}}},
    {"field_w_negative", "[phys] field_w=-80", [](Settings&) {}, {{"field_w", "-80", 80, "must be 1 or more"}}},
    {"field_h_zero", "[phys] field_h=0 field_w=100", [](Settings& s) { s.field_w = 100; },
     {{"field_h", "0", 60, "must be 1 or more"}}},
    {"window_w_zero", "[graph] window_w=0", [](Settings&) {}, {{"window_w", "0", 800, "must be 1 or more"}}},
    {"window_w_not_a_number", "[graph] window_w=wide", [](Settings&) {}, {{"window_w", "wide", 800, "must be 1 or more"}}},
    {"window_h_negative", "[graph] window_h=-600", [](Settings&) {}, {{"window_h", "-600", 600, "must be 1 or more"}}},
    {"max_fps_negative", "[graph] max_fps=-1", [](Settings&) {}, {{"max_fps", "-1", 300, "must be 0 or more"}}},
    {"max_fps_most_negative", "[graph] max_fps=-99999999999", [](Settings&) {},
     {{"max_fps", "-99999999999", 300, "must be 0 or more"}}},
    {"grid_too_large_both_ways", "[phys] field_w=10000000 field_h=10000000", [](Settings&) {},
     {{"field_w", "10000000", 80, "cells, more than the limit of 1048576"}, {"field_h", "10000000", 60, "cells, more than the limit of 1048576"}}},
    // Putting the wider side back is enough: 22 x 25002 cells fit.
    {"grid_too_large_until_width_replaced", "[phys] field_w=100000 field_h=100000",
     [](Settings& s) { s.field_h = 100000; }, {{"field_w", "100000", 80, "cells, more than the limit of 1048576"}}},
    {"grid_too_large_by_one_column", "[phys] field_w=4092 field_h=4088",
     [](Settings& s) { s.field_h = 4088; },
     {{"field_w", "4092", 80, "cells, more than the limit of 1048576"}}},
    {"grid_too_large_by_width_alone", "[phys] field_w=10000000 field_h=100",
     [](Settings& s) { s.field_h = 100; }, {{"field_w", "10000000", 80, "cells, more than the limit of 1048576"}}},
    {"grid_too_large_by_height_alone", "[phys] field_w=100 field_h=10000000",
     [](Settings& s) { s.field_w = 100; }, {{"field_h", "10000000", 60, "cells, more than the limit of 1048576"}}},
    {"tormoz_negative", "[phys] tormoz=-1", [](Settings&) {},
     {{"tormoz", "-1", 1000, "must be 0 or more"}}},
    {"max_joint_negative", "[phys] max_joint=-5", [](Settings&) {},
     {{"max_joint", "-5", 7, "must be 0 or more"}}},
    {"hold_two", "[edit] hold=2", [](Settings&) {}, {{"hold", "2", 0, "must be 0 or 1"}}},
    {"hold_negative", "[edit] hold=-1", [](Settings&) {}, {{"hold", "-1", 0, "must be 0 or 1"}}},
    {"throw_large", "[edit] throw=99999999999 hold=1", [](Settings& s) { s.hold = 1; },
     {{"throw", "99999999999", 0, "must be 0 or 1"}}},
    {"window_h_trailing_text_then_unusable", "[graph] window_h=0px", [](Settings&) {},
     {{"window_h", "0px", 600, "must be 1 or more"}}},
    {"grid_too_large_with_small_radius", "[phys] max_radius=1 field_w=2047 field_h=2047",
     [](Settings& s) {
         // A smaller radius makes smaller cells, so this field is too large only because of it:
         // 2047 / 2 + 2 = 1025 cells a side and 1025 x 1025 = 1050625, above 1048576. With the
         // default cell of 4 it would be 513 a side and fit.
         s.max_radius = 1;
         s.field_h = 2047;
     },
     {{"field_w", "2047", 80, "cells, more than the limit of 1048576"}}},
};

void PrintTo(const UnsafeCase& c, std::ostream* os)
{
    *os << c.name;
}

// Shared by the two tests below, so each row is checked both for what the loader reports and for
// what settings_are_safe refuses.
class UnsafeTable : public ::testing::TestWithParam<UnsafeCase> {};

TEST_P(UnsafeTable, ReplacedByTheDefaultWithOneLineEach)
{
    const UnsafeCase& c = GetParam();
    const TempFile file(c.contents);
    Settings want = default_settings();
    c.change(want);
    std::ostringstream warnings;
    expect_settings_eq(load_settings(file.path(), warnings), want);

    const std::vector<std::string> lines = lines_of(warnings.str());
    // Exactly one line per replacement: a value such as 0px, which has trailing text and is also
    // out of range, must not be reported twice. Stopping here also keeps the indexing below in
    // range.
    ASSERT_EQ(lines.size(), c.replaced.size()) << warnings.str();
    // Calling back() needs text that is not empty, which the count above ensures, since no row has
    // an empty list of replacements.
    EXPECT_EQ(warnings.str().back(), '\n');
    for (std::size_t k = 0; k < lines.size(); ++k) {
        const Replacement& r = c.replaced[k];
        const std::string& line = lines[k];
        // The text as read first, the value used last, the reason between.
        const std::string read = std::string("config.ini: ") + r.key + "=" + r.read;
        const std::string used = std::string(", using ") + r.key + "=" + std::to_string(r.used);
        // Searching backwards from position 0 can match only at the start of the line, so this is
        // a prefix test.
        EXPECT_EQ(line.rfind(read, 0), 0u) << line;
        // The sizes are unsigned: on a line shorter than the ending, the subtraction below would
        // wrap and substr would throw.
        ASSERT_GE(line.size(), used.size()) << line;
        EXPECT_EQ(line.substr(line.size() - used.size()), used) << line;
        EXPECT_NE(line.find(r.reason), std::string::npos) << line;
    }
}

// The values as read, before the replacements: settings_are_safe, which holds
// scene files to the same rules, refuses them naming a replaced key, and
// passes what load_settings makes of them.
TEST_P(UnsafeTable, SettingsAreSafeRefusesTheValuesRead)
{
    const UnsafeCase& c = GetParam();
    const TempFile file(c.contents);
    std::ostringstream warnings;
    std::string why;
    EXPECT_TRUE(settings_are_safe(load_settings(file.path(), warnings), why)) << why;

    // Rebuilds the settings as they would be with no replacement: the surviving entries first,
    // then each refused value on top. For min_radius=5 max_radius=4 both are needed, because 5 is
    // wrong only beside the 4.
    Settings read = default_settings();
    c.change(read);
    for (const Replacement& r : c.replaced) {
        // Gives the same number the loader starts from: "wide" and "0px" become 0, and 99999999999
        // becomes the largest int, which is still out of range for the keys that use it here.
        const int v = parse_int(r.read);
        const std::string key = r.key;
        // A key missing from this chain would leave its field at the default, and the settings
        // would then wrongly pass as safe. A new key in the table needs its line here.
        if (key == "window_w") read.window_w = v;
        if (key == "window_h") read.window_h = v;
        if (key == "max_fps") read.max_fps = v;
        if (key == "field_w") read.field_w = v;
        if (key == "field_h") read.field_h = v;
        if (key == "min_radius") read.min_radius = v;
        if (key == "max_radius") read.max_radius = v;
        if (key == "max_joint") read.max_joint = v;
        if (key == "steps_per_frame") read.steps_per_frame = v;
        if (key == "frame_limit") read.frame_limit = v;
        if (key == "threads") read.threads = v;
        if (key == "keep_aspect") read.keep_aspect = v;
        if (key == "joints") read.joints = v;
        // Settings holds no raw tormoz value, so the refusal has to be recognisable from the
        // damping that -1 turns into.
        if (key == "tormoz") read.damping = damping_for(v);
        if (key == "hold") read.hold = v;
        if (key == "throw") read.throw_on_release = v;
    }
    ASSERT_FALSE(settings_are_safe(read, why));
    bool named = false;
    // Only one key is expected at the start of the message, and where a row replaces two, either
    // will do.
    for (const Replacement& r : c.replaced) named = named || why.rfind(r.key, 0) == 0;
    EXPECT_TRUE(named) << why;
    EXPECT_EQ(why.find('\n'), std::string::npos) << why;
}

INSTANTIATE_TEST_SUITE_P(Settings, UnsafeTable, ::testing::ValuesIn(unsafe_cases),
                         [](const ::testing::TestParamInfo<UnsafeCase>& info) {
                             return std::string(info.param.name);
                         });

TEST(Settings, ReplacedValuesGiveAUsableGrid)
{
    // Four unusable values at once. The first three go back to 2, 1 and 80; the height then needs
    // about 25 million rows of cells and goes back to 60, so the world is built from a small
    // field.
    const TempFile file("[phys] max_radius=-1 min_radius=0 field_w=0 field_h=99999999");
    std::ostringstream warnings;
    const auto world = make_world(load_settings(file.path(), warnings));
    // An empty string means that the check found nothing wrong.
    EXPECT_EQ(check_world(*world), "");
    EXPECT_GE(world->grid.cell_size, 1);
    EXPECT_LE(static_cast<long long>(world->grid.cells.size()), max_grid_cells);
}

}  // namespace
