#include <gtest/gtest.h>

#include <climits>
#include <ostream>
#include <string>

#include "config/settings.h"
#include "config/temp_file.h"

namespace {

struct IniCase {
    const char* name;
    std::string contents;
    const char* section;
    const char* key;
    std::string expected;  // "DEF" is the default passed in
};

void PrintTo(const IniCase& c, std::ostream* os)
{
    *os << c.name;
}

const char* const bom = "\xEF\xBB\xBF";

const IniCase ini_cases[] = {
    // Tokens and white space.
    {"one_line_two_sections", "[graph] max_fps=60 [phys] field_w=100", "graph", "max_fps", "60"},
    {"second_section_of_one_line", "[graph] max_fps=60 [phys] field_w=100", "phys", "field_w",
     "100"},
    {"key_of_other_section", "[graph] max_fps=60 [phys] field_w=100", "phys", "max_fps", "DEF"},
    {"every_blank_separates", "[graph]\t\r\n\v\fmax_fps=60\r\n", "graph", "max_fps", "60"},
    {"lines_mean_nothing", "[graph]\n\n   window_w=1\tmax_fps=60", "graph", "max_fps", "60"},
    {"no_final_newline", "[graph]\nmax_fps=60", "graph", "max_fps", "60"},
    {"blanks_around_equals", "[graph] max_fps = 60", "graph", "max_fps", "DEF"},
    {"blank_after_equals", "[graph] max_fps= 60", "graph", "max_fps", "DEF"},
    {"value_keeps_later_equals", "[graph] max_fps=6=0", "graph", "max_fps", "6=0"},
    {"value_kept_as_text", "[graph] max_fps=60;fast", "graph", "max_fps", "60;fast"},
    {"key_is_not_a_prefix", "[graph] max_fps_x=5 max_fp=6", "graph", "max_fps", "DEF"},
    {"key_case_matters", "[graph] MAX_FPS=60", "graph", "max_fps", "DEF"},
    {"empty_file", "", "graph", "max_fps", "DEF"},
    {"white_space_only", " \t\r\n \n\v\f ", "graph", "max_fps", "DEF"},

    // Sections.
    {"section_case_matters", "[Graph] max_fps=60", "graph", "max_fps", "DEF"},
    {"before_first_header", "max_fps=60 [graph]", "graph", "max_fps", "DEF"},
    {"other_section_ends_it", "[graph] [phys] max_fps=60", "graph", "max_fps", "DEF"},
    {"header_without_bracket", "[graph max_fps=60", "graph", "max_fps", "60"},
    {"header_trailing_text", "[graph]xyz max_fps=60", "graph", "max_fps", "60"},
    {"trailing_text_names_nothing", "[phys]graph max_fps=60", "graph", "max_fps", "DEF"},
    {"name_ends_at_first_bracket", "[gra]ph] max_fps=60", "gra", "max_fps", "60"},
    {"section_name_is_whole", "[graphs] max_fps=60", "graph", "max_fps", "DEF"},

    // Comments: one token each.
    {"comment_apart_hides_nothing", "[graph] ; max_fps=60", "graph", "max_fps", "60"},
    {"comment_glued_hides_entry", "[graph] ;max_fps=60", "graph", "max_fps", "DEF"},
    {"commented_header_is_no_header", "[phys] ;[graph] max_fps=60", "graph", "max_fps", "DEF"},
    {"comment_words_are_tokens", "[graph] ; slow: max_fps=60 ;max_fps=30", "graph", "max_fps",
     "60"},

    // Empty values are skipped and the scan goes on.
    {"empty_value_then_real", "[graph] max_fps= max_fps=60", "graph", "max_fps", "60"},
    {"empty_value_alone", "[graph] max_fps=", "graph", "max_fps", "DEF"},
    {"equals_alone", "[graph] =", "graph", "max_fps", "DEF"},

    // Glued header: the entry after "]" is never read.
    {"glued_header_only", "[graph]max_fps=60", "graph", "max_fps", "DEF"},
    {"glued_header_then_entry", "[graph]max_fps=60 max_fps=30", "graph", "max_fps", "30"},

    // A byte-order mark makes the first header no header.
    {"bom_before_header", std::string(bom) + "[graph] max_fps=60", "graph", "max_fps", "DEF"},
    {"bom_then_next_header", std::string(bom) + "[graph] max_fps=60 [graph] max_fps=70", "graph",
     "max_fps", "70"},

    // The first match in file order wins.
    {"first_of_two", "[graph] max_fps=60 max_fps=70", "graph", "max_fps", "60"},
    {"first_of_repeated_section", "[graph] max_fps=60 [phys] [graph] max_fps=70", "graph",
     "max_fps", "60"},
    {"section_entered_again", "[graph] [phys] max_fps=50 [graph] max_fps=70", "graph", "max_fps",
     "70"},
};

class IniGetTable : public ::testing::TestWithParam<IniCase> {};

TEST_P(IniGetTable, GivesExpectedValue)
{
    const IniCase& c = GetParam();
    const TempFile file(c.contents);
    EXPECT_EQ(ini_get(file.path(), c.section, c.key, "DEF"), c.expected);
}

INSTANTIATE_TEST_SUITE_P(Ini, IniGetTable, ::testing::ValuesIn(ini_cases),
                         [](const ::testing::TestParamInfo<IniCase>& info) {
                             return std::string(info.param.name);
                         });

TEST(Ini, MissingFileGivesDefault)
{
    EXPECT_EQ(ini_get(::testing::TempDir() + "brennic_no_such_file.ini", "graph", "max_fps", "300"),
              "300");
}

TEST(Ini, EveryLookupReadsFromTheStart)
{
    const TempFile file("[phys] field_w=100 [graph] max_fps=60");
    EXPECT_EQ(ini_get(file.path(), "graph", "max_fps", "DEF"), "60");
    EXPECT_EQ(ini_get(file.path(), "phys", "field_w", "DEF"), "100");
    EXPECT_EQ(ini_get(file.path(), "graph", "max_fps", "DEF"), "60");
}

TEST(Ini, TokensOfAnyLength)
{
    // Far beyond the 255 characters a fixed token buffer would hold.
    const std::string long_value(5000, '7');
    const std::string long_key(300, 'k');
    const std::string long_section(300, 's');
    const TempFile file("[" + long_section + "] " + long_key + "=" + long_value + " short=1");
    EXPECT_EQ(ini_get(file.path(), long_section, long_key, "DEF"), long_value);
    EXPECT_EQ(ini_get(file.path(), long_section, "short", "DEF"), "1");
    // A prefix of the long names must not match.
    EXPECT_EQ(ini_get(file.path(), long_section, std::string(255, 'k'), "DEF"), "DEF");
    EXPECT_EQ(ini_get(file.path(), std::string(255, 's'), "short", "DEF"), "DEF");
}

struct IntCase {
    const char* text;
    int expected;
};

void PrintTo(const IntCase& c, std::ostream* os)
{
    *os << '"' << c.text << '"';
}

class ParseIntTable : public ::testing::TestWithParam<IntCase> {};

TEST_P(ParseIntTable, Converts)
{
    EXPECT_EQ(parse_int(GetParam().text), GetParam().expected) << "text \"" << GetParam().text
                                                               << "\"";
}

INSTANTIATE_TEST_SUITE_P(
    Ini, ParseIntTable,
    ::testing::Values(
        IntCase{"0", 0}, IntCase{"60", 60}, IntCase{"-7", -7}, IntCase{"+5", 5},
        IntCase{"-0", 0}, IntCase{"12abc", 12}, IntCase{"1.5", 1}, IntCase{"abc", 0},
        IntCase{"0x10", 0}, IntCase{"", 0}, IntCase{"+", 0}, IntCase{"-", 0},
        IntCase{"--5", 0}, IntCase{"+-5", 0}, IntCase{"5-3", 5}, IntCase{"6=0", 6},
        // Leading zeros change nothing, also beyond the width of the limit.
        IntCase{"007", 7}, IntCase{"-007", -7},
        IntCase{"000000000000000000000000000042", 42},
        IntCase{"000000000000000000002147483647", INT_MAX},
        // Saturation at both 32-bit limits.
        IntCase{"2147483647", INT_MAX}, IntCase{"2147483648", INT_MAX},
        IntCase{"+2147483648", INT_MAX}, IntCase{"2147483647999", INT_MAX},
        IntCase{"99999999999999999999999999999999999999", INT_MAX},
        IntCase{"-2147483647", -INT_MAX}, IntCase{"-2147483648", INT_MIN},
        IntCase{"-2147483649", INT_MIN},
        IntCase{"-99999999999999999999999999999999999999", INT_MIN},
        IntCase{"4294967296", INT_MAX}, IntCase{"18446744073709551617", INT_MAX}));

struct PathCase {
    std::string program;
    std::string expected;
};

void PrintTo(const PathCase& c, std::ostream* os)
{
    *os << '"' << c.program << '"';
}

class ConfigPathTable : public ::testing::TestWithParam<PathCase> {};

TEST_P(ConfigPathTable, BesideTheProgram)
{
    EXPECT_EQ(config_path_for(GetParam().program), GetParam().expected);
}

INSTANTIATE_TEST_SUITE_P(
    Ini, ConfigPathTable,
    ::testing::Values(
        PathCase{"C:\\games\\sandbox.exe", "C:\\games\\config.ini"},
        PathCase{"/usr/local/bin/brennic", "/usr/local/bin/config.ini"},
        PathCase{"./brennic", "./config.ini"}, PathCase{"/brennic", "/config.ini"},
        PathCase{"build/", "build/config.ini"}, PathCase{"a//b", "a//config.ini"},
        PathCase{"dir.v2/prog.exe", "dir.v2/config.ini"},
        // Mixed separators: whichever comes last ends the directory.
        PathCase{"C:\\games/bin\\sandbox", "C:\\games/bin\\config.ini"},
        PathCase{"a\\b/sandbox", "a\\b/config.ini"},
        // No directory part: the current directory.
        PathCase{"sandbox", "config.ini"}, PathCase{"", "config.ini"},
        PathCase{"sand box.exe", "config.ini"},
        // Far longer than a 260-character path buffer.
        PathCase{std::string(4000, 'd') + "/" + std::string(300, 'p'),
                 std::string(4000, 'd') + "/config.ini"},
        PathCase{std::string(300, 'p'), "config.ini"}));

}  // namespace
