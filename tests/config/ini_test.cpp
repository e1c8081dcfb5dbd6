/*
 * Tests the parsing of config.ini text and the reading of the file, mostly through tables of
 * cases. ini_get and ini_check receive text directly as ConfigText, while read_config gets real
 * files, pipes and links. Together the tables fix one grammar: white space cuts the text into
 * tokens, a token that begins with '[' opens a section, and key=value tokens belong to the section
 * opened last. Lookups pass over what does not fit in silence, and ini_check puts it into
 * warnings. parse_int and number_form split their work in a similar way, one giving a value and
 * the other saying what was odd about the text.
 */
#include <gtest/gtest.h>

#include <climits>
#include <ostream>
#include <sstream>
#include <vector>
#include <string>

#include "config/settings.h"
#include "config/temp_file.h"
#include "config/file_kinds.h"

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

// The UTF-8 form of the mark, three bytes long. As a plain pointer it has to be wrapped in
// std::string before + can join it to a literal.
const char* const bom = "\xEF\xBB\xBF";

// The rows follow from cutting at blanks. "[graph] max_fps = 60" is four tokens, [graph], max_fps,
// = and 60, none of them a max_fps entry with a value, so the default comes back. In "[gra]ph]
// max_fps=60" the name runs from '[' to the first ']', which gives gra, and the rest of the token
// is dropped. A value starts after the first '=', so max_fps=6=0 holds 6=0. A lone ';' is a token
// like any other, while ";max_fps=60" has a different key.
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
    // "DEF" occurs in no row's contents, so getting it back means that nothing matched.
    EXPECT_EQ(ini_get(ConfigText{c.contents}, c.section, c.key, "DEF"), c.expected);
}

INSTANTIATE_TEST_SUITE_P(Ini, IniGetTable, ::testing::ValuesIn(ini_cases),
                         [](const ::testing::TestParamInfo<IniCase>& info) {
                             return std::string(info.param.name);
                         });

// The lookups go against file order: graph near the end, then phys at the beginning, then graph
// again. A read position kept between calls would make the second lookup miss phys.
TEST(Ini, EveryLookupReadsFromTheStart)
{
    const ConfigText config{"[phys] field_w=100 [graph] max_fps=60"};
    EXPECT_EQ(ini_get(config, "graph", "max_fps", "DEF"), "60");
    EXPECT_EQ(ini_get(config, "phys", "field_w", "DEF"), "100");
    EXPECT_EQ(ini_get(config, "graph", "max_fps", "DEF"), "60");
}

// The text is a header of 302 characters, an entry of 5301 and then short=1. Finding short in the
// long section shows that the long entry was taken as one token and the scan went on behind it.
TEST(Ini, TokensOfAnyLength)
{
    // Far beyond the 255 characters a fixed token buffer would hold.
    const std::string long_value(5000, '7');
    const std::string long_key(300, 'k');
    const std::string long_section(300, 's');
    const ConfigText config{"[" + long_section + "] " + long_key + "=" + long_value + " short=1"};
    EXPECT_EQ(ini_get(config, long_section, long_key, "DEF"), long_value);
    EXPECT_EQ(ini_get(config, long_section, "short", "DEF"), "1");
    // A prefix of the long names must not match.
    EXPECT_EQ(ini_get(config, long_section, std::string(255, 'k'), "DEF"), "DEF");
    // Had the section name been cut to 255 characters, this would find short=1.
    EXPECT_EQ(ini_get(config, std::string(255, 's'), "short", "DEF"), "DEF");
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

// parse_int has no way to report failure: text without leading digits gives 0, so a 0 may stand
// for "0", "abc" or nothing at all.
TEST_P(ParseIntTable, Converts)
{
    EXPECT_EQ(parse_int(GetParam().text), GetParam().expected) << "text \"" << GetParam().text
                                                               << "\"";
}

// After an optional sign, reading stops at the first character that is no digit: "12abc" gives 12,
// "0x10" gives the 0 before the x, and "+-5" has no digit after its sign and gives 0. The large
// values tell clamping from wrapping: 4294967296 is 2 to the 32nd and would wrap to 0 in 32 bits,
// 18446744073709551617 is 2 to the 64th plus 1 and would wrap to 1 in 64 bits, and both must give
// INT_MAX.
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

// The quotes keep an empty path visible in a message.
void PrintTo(const PathCase& c, std::ostream* os)
{
    *os << '"' << c.program << '"';
}

class ConfigPathTable : public ::testing::TestWithParam<PathCase> {};

TEST_P(ConfigPathTable, BesideTheProgram)
{
    EXPECT_EQ(config_path_for(GetParam().program), GetParam().expected);
}

// Everything up to and including the last separator is kept, and config.ini is put behind it. Both
// the slash and the backslash count, whatever system the tests run on. "build/" ends in a
// separator, so nothing is cut off; "a//b" keeps both slashes; the dot in "dir.v2/prog.exe" plays
// no part.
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

// ---- read_config: one safe read of whatever the path names ----------------

TEST(ReadConfig, MissingFileGivesEmptyTextInSilence)
{
    std::ostringstream warnings;
    // Having no config file is an ordinary state, so no warning may appear either.
    EXPECT_EQ(read_config(::testing::TempDir() + "brennic_no_such_file.ini", warnings).bytes, "");
    EXPECT_EQ(warnings.str(), "");
}

TEST(ReadConfig, RegularFileIsReadWhole)
{
    // The count 19 is needed because the literal holds a zero byte after "[graph]"; without it the
    // string would end there, at 7 characters. The reader has to keep that byte and all that
    // follows, 5019 bytes in total.
    const std::string contents = std::string("[graph]\0max_fps=60 ", 19) + std::string(5000, 'x');
    const TempFile file(contents);
    std::ostringstream warnings;
    EXPECT_EQ(read_config(file.path(), warnings).bytes, contents);
    EXPECT_EQ(warnings.str(), "");
}

// Paths that exist but name no readable regular file: the defaults, and one
// line naming the path and the reason. None of them may block or run away.
struct UnusableCase {
    const char* name;
    FileKind kind;
    const char* reason;  // part of the warning
};

void PrintTo(const UnusableCase& c, std::ostream* os)
{
    *os << c.name;
}

class UnusableConfigTable : public ::testing::TestWithParam<UnusableCase> {};

// Failure shows only as empty text plus a warning, so both are checked. The warning is searched
// for pieces, as "too long" and "symbolic links" are just parts of the system's error texts.
TEST_P(UnusableConfigTable, DefaultsWithOneLine)
{
    const UnusableCase& c = GetParam();
    // Makes the pipe, link or directory and removes it when the case ends. For path_too_long
    // nothing is created, and path() is a longer path below the name that was built, so always ask
    // place for the path.
    const FilePlace place(c.kind);
    std::ostringstream warnings;
    EXPECT_EQ(read_config(place.path(), warnings).bytes, "");
    const std::string w = warnings.str();
    EXPECT_EQ(std::count(w.begin(), w.end(), '\n'), 1) << w;
    EXPECT_NE(w.find(place.path()), std::string::npos) << w;
    EXPECT_NE(w.find(c.reason), std::string::npos) << w;
    EXPECT_NE(w.find("using the defaults"), std::string::npos) << w;
}

// FileKind::unreadable is absent because its outcome depends on the user who runs the tests;
// UnreadableFileWarns covers it. The FIFO has no writer, so an ordinary blocking open would hang,
// and /dev/zero never ends, so reading up to the end of file would not return.
INSTANTIATE_TEST_SUITE_P(
    ReadConfig, UnusableConfigTable,
    ::testing::Values(UnusableCase{"directory", FileKind::directory, "a directory"},
                      UnusableCase{"fifo", FileKind::fifo, "a FIFO"},
                      UnusableCase{"link_to_dev_zero", FileKind::link_to_dev_zero,
                                   "a character device"},
                      UnusableCase{"link_to_dev_urandom", FileKind::link_to_dev_urandom,
                                   "a character device"},
                      UnusableCase{"path_too_long", FileKind::path_too_long, "too long"},
                      UnusableCase{"link_loop", FileKind::link_loop, "symbolic links"}),
    [](const ::testing::TestParamInfo<UnusableCase>& info) {
        return std::string(info.param.name);
    });

TEST(ReadConfig, UnreadableFileWarns)
{
    // Root reads any file, so the check runs as an unprivileged user where it can.
    const TempFile file("[graph] max_fps=60");
    // ASSERT, because with the permission bits still set the file would be readable and the checks
    // below would prove nothing.
    ASSERT_EQ(chmod(file.path().c_str(), 0), 0);
    // For root this text comes out of a child process through a pipe, so only the warnings can be
    // checked here, not the ConfigText.
    const std::string w = warnings_of_read_as_nobody(file.path());
    if (w == "skip") GTEST_SKIP() << "cannot become an unprivileged user here";
    EXPECT_EQ(std::count(w.begin(), w.end(), '\n'), 1) << w;
    EXPECT_NE(w.find(file.path()), std::string::npos) << w;
    EXPECT_NE(w.find("Permission denied"), std::string::npos) << w;
}

TEST(ReadConfig, LongFileGivesItsFirstMebibyteWithAWarning)
{
    // An entry inside the first max_config_bytes counts, one beyond it does not.
    std::string contents = "[graph] window_w=1024 ";
    // Pads the text so that the limit falls right before [phys]. The opening entry has 22
    // characters; with a limit of 1048576, 1048553 spaces bring it to 1048575, and the newline
    // added next fills the last byte that is read.
    contents += std::string(max_config_bytes - contents.size() - 1, ' ');
    contents += "\n[phys] field_w=100\n" + std::string(max_config_bytes, ';');
    const TempFile file(contents);
    std::ostringstream warnings;
    const ConfigText config = read_config(file.path(), warnings);
    EXPECT_EQ(config.bytes.size(), max_config_bytes);
    EXPECT_EQ(config.bytes, contents.substr(0, max_config_bytes));
    EXPECT_EQ(ini_get(config, "graph", "window_w", "DEF"), "1024");
    EXPECT_EQ(ini_get(config, "phys", "field_w", "DEF"), "DEF");
    const std::string w = warnings.str();
    EXPECT_EQ(std::count(w.begin(), w.end(), '\n'), 1) << w;
    EXPECT_NE(w.find(file.path()), std::string::npos) << w;
    // The limit is spelled out here, so this text has to change along with max_config_bytes.
    EXPECT_NE(w.find("larger than 1048576 bytes"), std::string::npos) << w;
}

// The other side of the boundary: a file that just fills the limit loses nothing and must not be
// reported. The reader therefore has to find out whether more follows and cannot judge by the
// number of bytes it holds.
TEST(ReadConfig, FileOfExactlyTheLimitIsReadInSilence)
{
    const TempFile file(std::string(max_config_bytes, ' '));
    std::ostringstream warnings;
    EXPECT_EQ(read_config(file.path(), warnings).bytes.size(), max_config_bytes);
    EXPECT_EQ(warnings.str(), "");
}

// ---- ini_check: what the lookups ignore, said once -------------------------

const IniKey check_keys[] = {{"graph", "window_w"}, {"graph", "max_fps"}, {"phys", "field_w"}};

struct CheckCase {
    const char* name;
    std::string contents;
    std::vector<std::string> lines;  // each warning line, in order, without "config.ini: "
};

void PrintTo(const CheckCase& c, std::ostream* os)
{
    *os << c.name;
}

// The quoted texts show how stray tokens are grouped. In "[graph] max_fps = 60 window_w=1" the
// tokens max_fps, = and 60 form one run, joined by single blanks, until the proper entry
// window_w=1 ends it, so one line covers all three. That run holds a lone '=' and gets the hint
// about blanks; the runs in the other rows get the hint about ';'. In quotes, control characters
// become '?', and a word of 100 characters is cut to 60 with "..." added.
const CheckCase check_cases[] = {
    {"clean", "; settings\n[graph] window_w=800 ;fast max_fps=300 [phys] field_w=80", {}},
    {"preamble_words_pass", "Settings for the sandbox. [graph] max_fps=60", {}},
    {"unknown_key", "[phys] fild_w=90", {"unknown key \"fild_w\" in [phys]; ignored"}},
    {"key_of_the_other_section", "[graph] field_w=90",
     {"unknown key \"field_w\" in [graph] (field_w belongs in [phys]); ignored"}},
    {"unknown_section", "[Graph] max_fps=60 other=1 [graph] max_fps=70",
     {"unknown section \"[Graph]\"; its entries are ignored"}},
    {"blanks_around_equals", "[graph] max_fps = 60 window_w=1",
     {"\"max_fps = 60\" in [graph] is not a key=value entry; ignored (write key=value as one "
      "token, with no blanks around '=')"}},
    {"comment_words", "[graph] ; two words max_fps=60 ;x",
     {"\"two words\" in [graph] is not a key=value entry; ignored (a ';' comment covers one "
      "token only)"}},
    {"entry_before_any_section", "max_fps=60 [graph]",
     {"\"max_fps=60\" comes before any [section] header; ignored"}},
    {"empty_value", "[graph] max_fps= max_fps=60",
     {"\"max_fps=\" in [graph] has no value; ignored"}},
    {"repeated_key", "[graph] max_fps=60 [phys] [graph] max_fps=70",
     {"\"max_fps=70\" in [graph] repeats max_fps; ignored (the first entry counts)"}},
    {"glued_header", "[graph]max_fps=60",
     {"text after ']' in \"[graph]max_fps=60\" is ignored"}},
    {"byte_order_mark", std::string(bom) + "[graph] max_fps=60",
     {"\"" + std::string(bom) + "[graph]\" is no section header ('[' must come first)",
      "\"max_fps=60\" comes before any [section] header; ignored"}},
    {"entries_of_unknown_sections_pass", "[extra] a=1 b c", {"unknown section \"[extra]\"; its "
                                                             "entries are ignored"}},
    {"run_over_lines_stays_one_line", "[graph] two\n\n words\r\n\there max_fps=60",
     {"\"two words here\" in [graph] is not a key=value entry; ignored (a ';' comment covers "
      "one token only)"}},
    {"control_characters_shown_as_marks", "[phys] bell\x07\x1b",
     {"\"bell??\" in [phys] is not a key=value entry; ignored (a ';' comment covers one token "
      "only)"}},
    {"long_run_shortened", "[phys] " + std::string(100, 'w'),
     {"\"" + std::string(60, 'w') + "...\" in [phys] is not a key=value entry; ignored (a ';' "
                                    "comment covers one token only)"}},
};

class IniCheckTable : public ::testing::TestWithParam<CheckCase> {};

TEST_P(IniCheckTable, OneLineEach)
{
    const CheckCase& c = GetParam();
    std::ostringstream warnings;
    // What counts as known comes from check_keys alone, three keys in two sections. The hint that
    // field_w belongs in [phys] is drawn from the same list.
    ini_check(ConfigText{c.contents}, check_keys, std::size(check_keys), warnings);
    std::vector<std::string> lines;
    std::istringstream in(warnings.str());
    for (std::string line; std::getline(in, line);) {
        // With start 0, rfind can match only at the very beginning, so this tests for the prefix.
        // The prefix has 12 characters, which is the number cut off in the next line; change both
        // together.
        ASSERT_EQ(line.rfind("config.ini: ", 0), 0u) << line;
        lines.push_back(line.substr(12));
    }
    EXPECT_EQ(lines, c.lines);
}

INSTANTIATE_TEST_SUITE_P(Ini, IniCheckTable, ::testing::ValuesIn(check_cases),
                         [](const ::testing::TestParamInfo<CheckCase>& info) {
                             return std::string(info.param.name);
                         });

// The keys x0 to x999 are all unknown, so without a bound there would be 1000 warnings.
TEST(IniCheck, LinesAreBounded)
{
    std::string contents = "[graph]";
    for (int k = 0; k < 1000; ++k) contents += " x" + std::to_string(k) + "=1";
    std::ostringstream warnings;
    ini_check(ConfigText{contents}, check_keys, std::size(check_keys), warnings);
    const std::string w = warnings.str();
    // One line more than max_ini_notes, for the notice that the list was cut. The notice is
    // expected to say 20, so that text has to follow any change of max_ini_notes.
    EXPECT_EQ(std::count(w.begin(), w.end(), '\n'), max_ini_notes + 1);
    EXPECT_NE(w.find("only the first 20 are shown"), std::string::npos);
}

struct FormCase {
    const char* text;
    NumberForm form;
};

void PrintTo(const FormCase& c, std::ostream* os)
{
    *os << '"' << c.text << '"';
}

class NumberFormTable : public ::testing::TestWithParam<FormCase> {};

// The form tells what parse_int did with the same text in silence: dropped its tail, took it for
// 0, or clamped it to a limit.
TEST_P(NumberFormTable, Classifies)
{
    EXPECT_EQ(number_form(GetParam().text), GetParam().form);
}

// Size is judged ahead of what follows the digits: "99999999999x" is both too large and followed
// by text, and counts as out_of_range. "1e2", "1.5" and "0x10" begin with the valid numbers 1, 1
// and 0, so they are trailing_text and not not_a_number. Each 32-bit limit is still exact, and the
// next value beyond it is not.
INSTANTIATE_TEST_SUITE_P(
    Ini, NumberFormTable,
    ::testing::Values(FormCase{"60", NumberForm::exact}, FormCase{"-7", NumberForm::exact},
                      FormCase{"+5", NumberForm::exact}, FormCase{"007", NumberForm::exact},
                      FormCase{"2147483647", NumberForm::exact},
                      FormCase{"-2147483648", NumberForm::exact},
                      FormCase{"000000000000002147483647", NumberForm::exact},
                      FormCase{"12abc", NumberForm::trailing_text},
                      FormCase{"1e2", NumberForm::trailing_text},
                      FormCase{"0x10", NumberForm::trailing_text},
                      FormCase{"1.5", NumberForm::trailing_text},
                      FormCase{"abc", NumberForm::not_a_number},
                      FormCase{"", NumberForm::not_a_number}, FormCase{"-", NumberForm::not_a_number},
                      FormCase{"+-5", NumberForm::not_a_number},
                      FormCase{"2147483648", NumberForm::out_of_range},
                      FormCase{"-2147483649", NumberForm::out_of_range},
                      FormCase{"99999999999x", NumberForm::out_of_range}));

}  // namespace
