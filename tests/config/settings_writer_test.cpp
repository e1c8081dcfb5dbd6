/*
 * Checks that settings can be written back into config text without disturbing what the user put
 * there, and that the reader then finds the same values. The text functions are tested first on
 * strings alone, then save_settings_file on real folders, including the ways it can fail. Results
 * are judged through load_settings and ini_get rather than by layout alone, so writer and reader
 * cannot drift apart. The last test covers settings that no config text can express, which must be
 * refused before anything is written.
 */
#include "config/settings_writer.h"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <fstream>
#include <iterator>
#include <sstream>
#include <string>

#include "config/temp_file.h"
#include "test_support.h"

namespace {

// Reads the bytes as they are, with no newline translation. A file that cannot be opened gives an
// empty string, so comparing with expected text still fails as it should.
std::string read_file(const std::string& path)
{
    std::ifstream in(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

// Every key's value, for comparing two settings the way config.ini sees them.
std::string values_text(const Settings& s)
{
    std::string text;
    for (std::size_t k = 0; k < setting_key_count(); ++k) {
        int v = 0;
        // The call fails for a constant that matches no whole number in the file. The key is then
        // reported and the loop goes on with 0.
        EXPECT_TRUE(setting_key_value(s, k, v)) << setting_key(k).key;
        text += std::string(setting_key(k).key) + "=" + std::to_string(v) + " ";
    }
    return text;
}

// The values are given in the order the caller passes them, which need not be the order in which
// they end up in the text.
struct TextCase {
    const char* name;
    std::string old_text;
    std::vector<IniValue> values;
    std::string want;
};

TEST(SettingsWriter, ValuesChangeInPlaceAndMissingKeysJoinTheirSection)
{
    const IniKey fps{"graph", "max_fps"}, w{"graph", "window_w"}, g{"phys", "phys_g"},
        t{"phys", "tormoz"};
    // New entries are grouped by section: 60 for max_fps, 5 for phys_g and 640 for window_w, in
    // that order, still give one [graph] block with both its keys, then [phys]. Existing bytes
    // stay as they are, including spacing, comments and carriage returns. A replaced value is the
    // whole token, so tormoz=5x becomes tormoz=100 with no x left behind.
    const TextCase cases[] = {
        {"empty text: every section added", "", {{fps, 60}, {g, 5}, {w, 640}},
         "[graph]\nmax_fps=60\nwindow_w=640\n\n[phys]\nphys_g=5\n"},
        {"value replaced, comments and unknown tokens kept",
         "; top comment\n[graph]  ; c1 max_fps=300 odd=1   window_w=800\r\n[phys] tormoz=7\n",
         {{fps, 60}, {w, 1024}},
         "; top comment\n[graph]  ; c1 max_fps=60 odd=1   window_w=1024\r\n[phys] tormoz=7\n"},
        {"a missing key goes at the end of its section's first block",
         "[graph] max_fps=300\n\n[phys] tormoz=7\n[graph] window_w=1\n", {{g, 5}, {w, 2}},
         "[graph] max_fps=300\n\n[phys] tormoz=7\nphys_g=5\n[graph] window_w=2\n"},
        {"the entry the reader takes changes: the first usable one",
         "[phys] ;tormoz=1 tormoz= tormoz=5x tormoz=9\n", {{t, 100}},
         "[phys] ;tormoz=1 tormoz= tormoz=100 tormoz=9\n"},
        {"a header behind a byte-order mark is none: the section is added",
         "\xEF\xBB\xBF[graph] max_fps=300", {{fps, 60}},
         "\xEF\xBB\xBF[graph] max_fps=300\n\n[graph]\nmax_fps=60\n"},
        {"entries before any header are not the section's", "max_fps=1 [graph]", {{fps, 60}},
         "max_fps=1 [graph]\nmax_fps=60\n"},
        {"text glued after ']' is left alone", "[graph]max_fps=300 x", {{fps, 60}},
         "[graph]max_fps=300 x\nmax_fps=60\n"},
        {"Case matters in section names", "[Graph] max_fps=300\n", {{fps, 60}},
         "[Graph] max_fps=300\n\n[graph]\nmax_fps=60\n"},
    };
    for (const TextCase& c : cases) {
        EXPECT_EQ(config_text_with(c.old_text, c.values.data(), c.values.size()), c.want)
            << c.name;
        // Whatever the old text, the reader finds the new values.
        const ConfigText written{config_text_with(c.old_text, c.values.data(), c.values.size())};
        // The fallback "none" can never equal a number, so a key the reader fails to find is a
        // failure here.
        for (const IniValue& v : c.values)
            EXPECT_EQ(ini_get(written, v.name.section, v.name.key, "none"), std::to_string(v.value))
                << c.name << ": " << v.name.key;
    }
}

TEST(SettingsWriter, TheFileWrittenReadsBackToTheSameSettings)
{
    TempFolder dir;
    const std::string path = dir.path() + "/brennic/config.ini";
    Settings s = default_settings();
    s.max_fps = 77;
    // The constants come from the same functions the loader's units use, so each has a whole
    // number to be written as. The numbers cover a negative value, the special 0 of tormoz and one
    // far from the default.
    s.gravity = gravity_for(-250);
    s.damping = damping_for(0);
    s.joint_k = joint_k_for(123456);
    s.threads = 3;
    std::string error;
    // The folder is made; a missing file is created.
    ASSERT_TRUE(save_settings_file(path, s, error)) << error;
    std::ostringstream warnings;
    // Compared as config values rather than as floats, since those whole numbers are what the file
    // can hold.
    EXPECT_EQ(values_text(load_settings(path, warnings)), values_text(s));
    EXPECT_EQ(warnings.str(), "");

    // Written again over a file with comments and unknown keys: they stay.
    {
        // The inner block closes the stream, so its text is in the file before the save reads it.
        std::ofstream out(path, std::ios::trunc);
        out << "; mine\n[graph] max_fps=5 ; note\n[other] x=1\n";
    }
    ::chmod(path.c_str(), 0640);
    s.max_fps = 90;
    ASSERT_TRUE(save_settings_file(path, s, error)) << error;
    const std::string text = read_file(path);
    // Only the number changes, from 5 to 90. The comment behind it stays on its line, and keys the
    // file lacked must come after that line.
    EXPECT_EQ(text.rfind("; mine\n[graph] max_fps=90 ; note\n", 0), 0u) << text;
    EXPECT_NE(text.find("[other] x=1\n"), std::string::npos) << text;
    EXPECT_EQ(values_text(load_settings(path, warnings)), values_text(s));
    struct stat st {};
    ASSERT_EQ(::stat(path.c_str(), &st), 0);
    // The mask drops the file type bits, leaving the permissions to compare with the 0640 set
    // above.
    EXPECT_EQ(st.st_mode & 0777, 0640u) << "the old file's mode is kept";
}

TEST(SettingsWriter, AFolderThatCannotBeWrittenLeavesTheOldFile)
{
    // Permission bits do not stop root, so the save would succeed and the test would prove
    // nothing.
    if (::geteuid() == 0) GTEST_SKIP() << "root writes into any folder";
    TempFolder dir;
    const std::string folder = dir.path() + "/brennic";
    const std::string path = folder + "/config.ini";
    ASSERT_EQ(::mkdir(folder.c_str(), 0700), 0);
    { std::ofstream(path) << "[graph] max_fps=5\n"; }
    ::chmod(folder.c_str(), 0500);
    std::string error;
    // The folder can be entered but takes no new entries, while the old file itself is still
    // writable. The save must fail rather than fall back to overwriting that file in place.
    EXPECT_FALSE(save_settings_file(path, default_settings(), error));
    EXPECT_NE(error.find("cannot write"), std::string::npos) << error;
    EXPECT_EQ(read_file(path), "[graph] max_fps=5\n");
}

TEST(SettingsWriter, NothingIsWrittenWhereTheFileCannotBeReadOrPlaced)
{
    // One error string serves all the calls below, so each check relies on the failing call just
    // before it having replaced the text.
    TempFolder dir;
    std::string error;
    // The config home's parent missing: two folders up are not made.
    EXPECT_FALSE(save_settings_file(dir.path() + "/no/such/brennic/config.ini",
                                    default_settings(), error));
    EXPECT_NE(error.find("cannot make the folder"), std::string::npos) << error;
    // A folder where the file should be: it cannot be read as the old file.
    const std::string folder = dir.path() + "/brennic";
    ASSERT_EQ(::mkdir(folder.c_str(), 0700), 0);
    // A folder named config.ini exists but has no content to merge with, so the save must stop
    // instead of treating it as an empty old file.
    ASSERT_EQ(::mkdir((folder + "/config.ini").c_str(), 0700), 0);
    EXPECT_FALSE(save_settings_file(folder + "/config.ini", default_settings(), error));
    EXPECT_NE(error.find("a directory"), std::string::npos) << error;
    // A folder no one can make, not even root.
    EXPECT_FALSE(save_settings_file("/proc/brennic-no-such/config.ini", default_settings(), error));
    EXPECT_NE(error.find("cannot make the folder /proc/brennic-no-such"), std::string::npos)
        << error;
    // No path at all (neither XDG_CONFIG_HOME nor HOME).
    EXPECT_FALSE(save_settings_file("", default_settings(), error));
}

TEST(SettingsWriter, AConstantNoConfigValueGivesIsRefused)
{
    Settings s = default_settings();
    // Divided by 0.00001 this is 12345.6789, and phys_g can only be a whole number. Rounding would
    // quietly save a different gravity.
    s.gravity = 0.123456789f;
    std::string text, error;
    EXPECT_FALSE(settings_config_text("", s, text, error));
    EXPECT_NE(error.find("phys_g"), std::string::npos) << error;
    // A value the reader would replace does not read back: refused, not written.
    s = default_settings();
    // Above the default max_radius of 2, so the loader would put min_radius back to 1. The number
    // can be written, but it would not come back.
    s.min_radius = 5;
    EXPECT_FALSE(settings_config_text("", s, text, error));
    EXPECT_NE(error.find("min_radius=5 would not read back"), std::string::npos) << error;
}

}  // namespace
