#include <gtest/gtest.h>

#include <sys/stat.h>

#include <algorithm>
#include <string>
#include <vector>

#include "config/settings.h"
#include "config/temp_file.h"

namespace {

// The files the fake file system holds during one lookup.
std::vector<std::string> existing_files;

bool fake_exists(const std::string& path)
{
    return std::find(existing_files.begin(), existing_files.end(), path) !=
           existing_files.end();
}

struct LookupCase {
    const char* name;
    const char* program;
    const char* xdg_config_home;  // nullptr: unset
    const char* home;             // nullptr: unset
    std::vector<std::string> files;
    std::string expected;
};

void PrintTo(const LookupCase& c, std::ostream* os)
{
    *os << c.name;
}

class FindConfigTable : public ::testing::TestWithParam<LookupCase> {};

TEST_P(FindConfigTable, BesideTheProgramThenTheUsersThenTheDefaults)
{
    const LookupCase& c = GetParam();
    existing_files = c.files;
    EXPECT_EQ(find_config(c.program, c.xdg_config_home, c.home, fake_exists), c.expected);
}

const char* const prog = "/usr/bin/brennic";
const std::string beside = "/usr/bin/config.ini";
const std::string xdg_file = "/cfg/brennic/config.ini";
const std::string home_file = "/home/ann/.config/brennic/config.ini";

INSTANTIATE_TEST_SUITE_P(
    ConfigPath, FindConfigTable,
    ::testing::Values(
        // Beside the program wins over both of the user's places.
        LookupCase{"beside_first", prog, "/cfg", "/home/ann", {beside, xdg_file, home_file},
                   beside},
        LookupCase{"beside_without_environment", prog, nullptr, nullptr, {beside}, beside},
        LookupCase{"xdg_when_none_beside", prog, "/cfg", "/home/ann", {xdg_file, home_file},
                   xdg_file},
        // A set XDG_CONFIG_HOME replaces ~/.config, also when it holds no file.
        LookupCase{"xdg_set_hides_home", prog, "/cfg", "/home/ann", {home_file}, beside},
        LookupCase{"home_when_xdg_unset", prog, nullptr, "/home/ann", {home_file}, home_file},
        LookupCase{"home_when_xdg_empty", prog, "", "/home/ann", {home_file}, home_file},
        // Relative values are invalid by the XDG base directory rules.
        LookupCase{"home_when_xdg_relative", prog, "cfg", "/home/ann",
                   {"cfg/brennic/config.ini", home_file}, home_file},
        LookupCase{"xdg_trailing_slashes", prog, "/cfg//", nullptr, {xdg_file}, xdg_file},
        LookupCase{"home_trailing_slash", prog, nullptr, "/home/ann/", {home_file}, home_file},
        LookupCase{"home_is_root", prog, nullptr, "/", {"/.config/brennic/config.ini"},
                   "/.config/brennic/config.ini"},
        // Nowhere: the path beside the program, which reads as the defaults.
        LookupCase{"no_file_anywhere", prog, "/cfg", "/home/ann", {}, beside},
        LookupCase{"no_environment_no_file", prog, nullptr, nullptr, {home_file}, beside},
        LookupCase{"home_empty", prog, nullptr, "", {"/.config/brennic/config.ini"}, beside},
        // Started by its bare name: the current directory counts as beside.
        LookupCase{"bare_name_current_directory", "brennic", "/cfg", nullptr,
                   {"config.ini", xdg_file}, "config.ini"},
        LookupCase{"bare_name_then_xdg", "brennic", "/cfg", nullptr, {xdg_file}, xdg_file},
        LookupCase{"empty_program_path", "", nullptr, nullptr, {}, "config.ini"}),
    [](const ::testing::TestParamInfo<LookupCase>& info) { return std::string(info.param.name); });

TEST(ConfigPath, UserConfigPathIsEmptyWithoutAnyDirectory)
{
    EXPECT_EQ(user_config_path(nullptr, nullptr), "");
    EXPECT_EQ(user_config_path("relative", ""), "");
    EXPECT_EQ(user_config_path("/x", nullptr), "/x/brennic/config.ini");
}

TEST(ConfigPath, ReadableMeansAnOpenableRegularFile)
{
    TempFile file("[graph] max_fps=60");
    EXPECT_TRUE(config_file_readable(file.path()));
    EXPECT_FALSE(config_file_readable(file.path() + ".missing"));

    // A directory named config.ini must not hide the user's file.
    const std::string dir = ::testing::TempDir() + "brennic_ConfigPath_dir.ini";
    rmdir(dir.c_str());  // left over from an interrupted run
    ASSERT_EQ(mkdir(dir.c_str(), 0700), 0);
    EXPECT_FALSE(config_file_readable(dir));
    rmdir(dir.c_str());
}

}  // namespace
