/*
 * Checks how the program picks its config.ini, from bare lists of paths up to real files. One
 * table feeds config_places made-up environment values and compares the ordered list it returns.
 * Another hands find_config a fixed list of places and fake_state in the role of the file system,
 * so choice and warnings are tested without real files. The last group builds a folder tree for
 * each case, spoils one place, runs find_config with the real config_file_state and loads the file
 * that was chosen.
 */
#include <gtest/gtest.h>

#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <map>
#include <sstream>
#include <string>
#include <tuple>
#include <vector>

#include "config/file_kinds.h"
#include "config/settings.h"
#include "config/temp_file.h"

namespace {

// ---- config_places: where config.ini is looked for, in order ----------------

struct PlacesCase {
    // Becomes the last part of the test's name, so it must be unique in the table and hold only
    // letters, digits and underscores.
    const char* name;
    const char* program;
    ConfigEnv env;  // nullptr: unset
    std::vector<std::string> expected;
};

// googletest uses this overload to show a parameter in its messages; it is found because it shares
// a namespace with the type. Without it the struct would be dumped as raw bytes.
void PrintTo(const PlacesCase& c, std::ostream* os)
{
    *os << c.name;
}

class ConfigPlacesTable : public ::testing::TestWithParam<PlacesCase> {};

TEST_P(ConfigPlacesTable, BesideTheProgramThenTheUsersThenTheSystems)
{
    const PlacesCase& c = GetParam();
    EXPECT_EQ(config_places(c.program, c.env), c.expected);
}

const char* const prog = "/usr/bin/brennic";
const std::string beside = "/usr/bin/config.ini";
const std::string xdg_file = "/cfg/brennic/config.ini";
const std::string home_file = "/home/ann/.config/brennic/config.ini";
// Expected in each row whose system list is unset or empty. It is also the user's file in the row
// that sets XDG_CONFIG_HOME to /etc/xdg.
const std::string etc_file = "/etc/xdg/brennic/config.ini";

// Slashes at the end of a folder must not reach the result or hide a repetition:
// "/sys1:/sys2:/sys1/" gives the /sys1 file, then the /sys2 file, and no third place, as the last
// entry names the first folder again. A home of "/" has to give "/.config/brennic/config.ini",
// with one slash in front and not two.
INSTANTIATE_TEST_SUITE_P(
    ConfigPath, ConfigPlacesTable,
    ::testing::Values(
        PlacesCase{"all_set", prog, {"/cfg", "/home/ann", "/sys1:/sys2"},
                   {beside, xdg_file, "/sys1/brennic/config.ini", "/sys2/brennic/config.ini"}},
        // A set XDG_CONFIG_HOME replaces ~/.config.
        PlacesCase{"xdg_home_hides_home", prog, {"/cfg", "/home/ann", nullptr},
                   {beside, xdg_file, etc_file}},
        PlacesCase{"home_when_xdg_unset", prog, {nullptr, "/home/ann", nullptr},
                   {beside, home_file, etc_file}},
        PlacesCase{"home_when_xdg_empty", prog, {"", "/home/ann", ""},
                   {beside, home_file, etc_file}},
        // Relative values are invalid by the XDG base directory rules.
        PlacesCase{"home_when_xdg_relative", prog, {"cfg", "/home/ann", nullptr},
                   {beside, home_file, etc_file}},
        PlacesCase{"trailing_slashes", prog, {"/cfg//", nullptr, "/sys1/"},
                   {beside, xdg_file, "/sys1/brennic/config.ini"}},
        PlacesCase{"home_trailing_slash", prog, {nullptr, "/home/ann/", nullptr},
                   {beside, home_file, etc_file}},
        PlacesCase{"home_is_root", prog, {nullptr, "/", nullptr},
                   {beside, "/.config/brennic/config.ini", etc_file}},
        PlacesCase{"no_user_folder", prog, {nullptr, "", nullptr}, {beside, etc_file}},
        // Empty and relative entries of XDG_CONFIG_DIRS are skipped, the rest kept in order.
        PlacesCase{"dirs_in_order_skipping_bad_entries", prog, {nullptr, nullptr, "b::rel/x:/z:/a"},
                   {beside, "/z/brennic/config.ini", "/a/brennic/config.ini"}},
        // Set but naming no usable folder: no system place, and no /etc/xdg either.
        PlacesCase{"dirs_without_an_absolute_entry", prog, {nullptr, nullptr, "rel:other"}, {beside}},
        PlacesCase{"dirs_only_colons", prog, {nullptr, nullptr, ":::"}, {beside}},
        // A folder named twice is looked at once, at its first place.
        PlacesCase{"user_folder_also_a_system_one", prog, {"/etc/xdg", nullptr, "/etc/xdg:/sys1"},
                   {beside, etc_file, "/sys1/brennic/config.ini"}},
        PlacesCase{"system_folder_twice", prog, {nullptr, nullptr, "/sys1:/sys2:/sys1/"},
                   {beside, "/sys1/brennic/config.ini", "/sys2/brennic/config.ini"}},
        // Started by its bare name: the current directory counts as beside.
        PlacesCase{"bare_name_current_directory", "brennic", {"/cfg", nullptr, nullptr},
                   {"config.ini", xdg_file, etc_file}},
        PlacesCase{"empty_program_path", "", {nullptr, nullptr, nullptr},
                   {"config.ini", etc_file}}),
    [](const ::testing::TestParamInfo<PlacesCase>& info) { return std::string(info.param.name); });

// Covers the user's place alone. Null, empty and relative values count as not given, so "relative"
// with an empty home leaves nothing to build a path from. An absolute first argument is enough
// even when the home is null.
TEST(ConfigPath, UserConfigPathIsEmptyWithoutAnyDirectory)
{
    EXPECT_EQ(user_config_path(nullptr, nullptr), "");
    EXPECT_EQ(user_config_path("relative", ""), "");
    EXPECT_EQ(user_config_path("/x", nullptr), "/x/brennic/config.ini");
}

// ---- find_config: the first usable place, a line for each unusable one -----

// The file system one lookup sees: path -> what it holds and why.
std::map<std::string, std::pair<ConfigFileState, std::string>> fake_files;

// Has the parameters of config_file_state. A path absent from fake_files is missing, so a row
// lists just the files that exist. The signature has no room for the row itself, which is why the
// map is a global.
ConfigFileState fake_state(const std::string& path, std::string& why)
{
    const auto it = fake_files.find(path);
    if (it == fake_files.end()) return ConfigFileState::missing;
    why = it->second.second;
    return it->second.first;
}

struct LookupCase {
    const char* name;
    std::map<std::string, std::pair<ConfigFileState, std::string>> files;
    std::string chosen;
    std::string lines;
};

void PrintTo(const LookupCase& c, std::ostream* os)
{
    *os << c.name;
}

class FindConfigTable : public ::testing::TestWithParam<LookupCase> {};

const std::vector<std::string> places = {beside, home_file, "/sys1/brennic/config.ini",
                                         "/sys2/brennic/config.ini"};
const auto usable = std::make_pair(ConfigFileState::usable, std::string());
const auto fifo = std::make_pair(ConfigFileState::unusable, std::string("a FIFO"));
const auto denied = std::make_pair(ConfigFileState::unusable, std::string("Permission denied"));

TEST_P(FindConfigTable, FirstUsablePlaceWithALineForEachUnusableBefore)
{
    const LookupCase& c = GetParam();
    // Replaces the whole map, so nothing is left over from an earlier row. It has to come before
    // find_config, which sees the map through fake_state.
    fake_files = c.files;
    std::ostringstream warnings;
    EXPECT_EQ(find_config(places, fake_state, warnings), c.chosen);
    EXPECT_EQ(warnings.str(), c.lines);
}

// Each warning ends in what is used instead, which is known only once the search is over. In
// two_unusable_then_system the FIFO and the denied file both name places[3], so find_config must
// hold back both reasons until it reaches that usable file, and then write them in the order of
// the places.
INSTANTIATE_TEST_SUITE_P(
    ConfigPath, FindConfigTable,
    ::testing::Values(
        LookupCase{"beside_first", {{beside, usable}, {home_file, usable}}, beside, ""},
        LookupCase{"users_when_none_beside", {{home_file, usable}, {places[2], usable}},
                   home_file, ""},
        LookupCase{"system_in_order", {{places[2], usable}, {places[3], usable}}, places[2], ""},
        LookupCase{"last_place", {{places[3], usable}}, places[3], ""},
        LookupCase{"nowhere", {}, "", ""},
        // An unusable file hides none after it.
        LookupCase{"unusable_beside_then_users",
                   {{beside, fifo}, {home_file, usable}},
                   home_file,
                   "config.ini: cannot read /usr/bin/config.ini: a FIFO; using " + home_file +
                       "\n"},
        LookupCase{"two_unusable_then_system",
                   {{beside, fifo}, {home_file, denied}, {places[3], usable}},
                   places[3],
                   "config.ini: cannot read /usr/bin/config.ini: a FIFO; using " + places[3] +
                       "\nconfig.ini: cannot read " + home_file +
                       ": Permission denied; using " + places[3] + "\n"},
        LookupCase{"all_unusable",
                   {{places[2], fifo}, {places[3], denied}},
                   "",
                   "config.ini: cannot read " + places[2] +
                       ": a FIFO; using the defaults\nconfig.ini: cannot read " + places[3] +
                       ": Permission denied; using the defaults\n"},
        // Places after the one read are not looked at.
        LookupCase{"unusable_after_the_chosen_unsaid", {{home_file, usable}, {places[2], fifo}},
                   home_file, ""}),
    [](const ::testing::TestParamInfo<LookupCase>& info) { return std::string(info.param.name); });

TEST(ConfigPath, FileStateOfRegularMissingAndOtherPaths)
{
    const TempFile file("[graph] max_fps=60");
    std::string why;
    EXPECT_EQ(config_file_state(file.path(), why), ConfigFileState::usable);
    EXPECT_EQ(config_file_state(file.path() + ".missing", why), ConfigFileState::missing);
    EXPECT_EQ(config_file_state("", why), ConfigFileState::missing);
    // Something in the way of the folder is no missing file: it is said.
    EXPECT_EQ(config_file_state(file.path() + "/config.ini", why), ConfigFileState::unusable);
    // The path goes on below a regular file, so the system answers ENOTDIR, whose text this is,
    // and not ENOENT, the plain absence of a file.
    EXPECT_EQ(why, "Not a directory");
    const FilePlace dir(FileKind::directory);
    EXPECT_EQ(config_file_state(dir.path(), why), ConfigFileState::unusable);
    EXPECT_EQ(why, "a directory");
}

// ---- The real lookup over real files: each kind of unusable file at each place

enum class Place { beside, user, system };

struct KindCase {
    FileKind kind;
    const char* reason;
};

// Rows are picked by index: UnopenableBeside takes 3 and 4, and kind_names in unusable_case_name
// follows the same order. Check both when a row is added or moved.
const KindCase kinds[] = {
    {FileKind::directory, "a directory"},
    {FileKind::fifo, "a FIFO"},
    {FileKind::link_to_dev_zero, "a character device"},
    {FileKind::unreadable, "Permission denied"},
    {FileKind::link_loop, "Too many levels of symbolic links"},
};

// Where the unusable file is, which of `kinds` it is, and whether a usable file follows it.
using UnusableParam = std::tuple<Place, int, bool>;

class UnusableAtEachPlace : public ::testing::TestWithParam<UnusableParam> {
protected:
    void SetUp() override
    {
        // Nothing later creates parent folders, so they must exist before a case puts a file, pipe
        // or link at one of the places. create_directories also makes the levels between, such as
        // /home/.config.
        for (const char* dir : {"/bin", "/home/.config/brennic", "/sys1/brennic", "/sys2/brennic"})
            std::filesystem::create_directories(root_ + dir);
        // Open to the unprivileged user the unreadable case runs as.
        for (const auto& entry : std::filesystem::recursive_directory_iterator(root_))
            chmod(entry.path().c_str(), 0755);
    }

    // The four places under root_: beside the program, the user's, two systems'.
    std::vector<std::string> places_here() const
    {
        // With the first field of ConfigEnv null, the user's place falls under home/.config. The
        // list comes out as bin, home, sys1, sys2, which the tests index as 0 to 3.
        const std::string home = root_ + "/home";
        const std::string dirs = root_ + "/sys1:" + root_ + "/sys2";
        return config_places(root_ + "/bin/brennic",
                             ConfigEnv{nullptr, home.c_str(), dirs.c_str()});
    }

    // The file chosen and the lines said, as "chosen|lines"; "skip" where the
    // unreadable case cannot run. Root reads a file of mode 000, so that case
    // runs as an unprivileged user.
    static std::string lookup(const std::vector<std::string>& found, FileKind kind)
    {
        // Everything to be checked goes into one returned string: when the tests run as root,
        // output_as_nobody calls this in a forked child, where changes to the parent's variables
        // would be lost.
        const auto run = [&found] {
            std::ostringstream warnings;
            const std::string chosen = find_config(found, config_file_state, warnings);
            return chosen + "|" + warnings.str();
        };
        return kind == FileKind::unreadable ? output_as_nobody(run) : run();
    }

    // Must stay declared before root_, whose initialiser calls it.
    const TempFolder folder_;
    const std::string root_ = folder_.path();
};

// The bad file goes to place 0, 1 or 2 and the usable one, if there is any, to place 3, so they
// never collide. For (user, 1, true), found[1] is a FIFO and found[3] holds max_fps=45; the result
// must be found[3], a "|", and one line that calls found[1] a FIFO and names found[3] as used.
TEST_P(UnusableAtEachPlace, OneLineAndTheLookupGoesOn)
{
    const auto [place, kind_index, later_file] = GetParam();
    const KindCase& kind = kinds[kind_index];
    const std::vector<std::string> found = places_here();
    // ASSERT, because the indexes below would run past a shorter list.
    ASSERT_EQ(found.size(), 4u);
    const std::string bad = found[static_cast<int>(place)];
    make_file_kind(kind.kind, bad);
    const std::string last = found[3];
    if (later_file) std::ofstream(last) << "[graph] max_fps=45\n";

    const std::string got = lookup(found, kind.kind);
    // A real result contains "|", so it cannot be mistaken for this word.
    if (got == "skip") GTEST_SKIP() << "cannot become an unprivileged user here";
    const std::string chosen = later_file ? last : "";
    EXPECT_EQ(got, chosen + "|config.ini: cannot read " + bad + ": " + kind.reason + "; using " +
                       (later_file ? last : "the defaults") + "\n");
    // Loads the chosen path: 45 comes from the file, 300 is what an empty path gives. The fresh
    // stream shows that loading adds no complaint to the one the lookup made.
    std::ostringstream warnings;
    EXPECT_EQ(load_settings(chosen, warnings).max_fps, later_file ? 45 : 300);
    EXPECT_EQ(warnings.str(), "");
}

// A file beside the program that cannot even be opened (unreadable, a link
// loop) is said once, and the user's own file is read in its stead.
class UnopenableBeside : public UnusableAtEachPlace {};

// The two usable files hold different values, 45 for the user's and 30 for the last system place,
// so the number loaded tells which one was read.
TEST_P(UnopenableBeside, LeavesTheUsersFileToBeRead)
{
    // Only the index is taken from the parameter; the place and the flag are there because the
    // inherited parameter type asks for them.
    const KindCase& kind = kinds[std::get<1>(GetParam())];
    const std::vector<std::string> found = places_here();
    ASSERT_EQ(found.size(), 4u);
    make_file_kind(kind.kind, found[0]);
    std::ofstream(found[1]) << "[graph] max_fps=45\n";
    std::ofstream(found[3]) << "[graph] max_fps=30\n";
    const std::string got = lookup(found, kind.kind);
    if (got == "skip") GTEST_SKIP() << "cannot become an unprivileged user here";
    EXPECT_EQ(got, found[1] + "|config.ini: cannot read " + found[0] + ": " + kind.reason +
                       "; using " + found[1] + "\n");
    std::ostringstream warnings;
    EXPECT_EQ(load_settings(found[1], warnings).max_fps, 45);
}

INSTANTIATE_TEST_SUITE_P(ConfigPath, UnopenableBeside,
                         ::testing::Combine(::testing::Values(Place::beside),
                                            ::testing::Values(3, 4), ::testing::Values(true)),
                         [](const ::testing::TestParamInfo<UnusableParam>& info) {
                             return std::string(std::get<1>(info.param) == 3 ? "unreadable"
                                                                             : "link_loop");
                         });

// For (Place::user, 1, true) this gives user_fifo_then_system. kind_names needs an entry for each
// row of kinds, or the index runs past its end.
std::string unusable_case_name(const ::testing::TestParamInfo<UnusableParam>& info)
{
    const char* const place_names[] = {"beside", "user", "system"};
    const char* const kind_names[] = {"directory", "fifo", "dev_zero", "unreadable", "link_loop"};
    return std::string(place_names[static_cast<int>(std::get<0>(info.param))]) + "_" +
           kind_names[std::get<1>(info.param)] +
           (std::get<2>(info.param) ? "_then_system" : "_then_defaults");
}

// All combinations run: 3 places, 5 kinds and 2 endings make 30 cases. The upper bound of Range is
// exclusive and follows the size of kinds.
INSTANTIATE_TEST_SUITE_P(
    ConfigPath, UnusableAtEachPlace,
    ::testing::Combine(::testing::Values(Place::beside, Place::user, Place::system),
                       ::testing::Range(0, static_cast<int>(std::size(kinds))), ::testing::Bool()),
    unusable_case_name);

}  // namespace
