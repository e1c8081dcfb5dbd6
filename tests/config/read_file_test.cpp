#include <gtest/gtest.h>
#include <sys/stat.h>

#include <string>

#include "config/read_file.h"
#include "config/temp_file.h"

namespace {

constexpr std::size_t limit = 8;

struct LimitCase {
    const char* name;
    std::size_t size;  // bytes in the file
    FileLimit longer;
    FileRead::State state;
    std::size_t kept;  // bytes of it in the text
    bool cut;
};

void PrintTo(const LimitCase& c, std::ostream* os)
{
    *os << c.name;
}

class ReadFileLimit : public ::testing::TestWithParam<LimitCase> {};

// Around the limit, with each way of taking a longer file: a file of exactly
// the limit is whole, one byte more is too long.
TEST_P(ReadFileLimit, KeepsOrRefusesWhatIsBeyondIt)
{
    const LimitCase& c = GetParam();
    std::string bytes;
    for (std::size_t k = 0; k < c.size; ++k) bytes += static_cast<char>('a' + k % 26);
    const TempFile file(bytes);
    std::string text = "left over";
    const FileRead found = read_regular_file(file.path(), limit, c.longer, text);
    EXPECT_EQ(found.state, c.state);
    EXPECT_EQ(found.cut, c.cut);
    EXPECT_EQ(found.size, static_cast<long long>(c.size));
    EXPECT_EQ(text, bytes.substr(0, c.kept));
}

INSTANTIATE_TEST_SUITE_P(
    ReadFile, ReadFileLimit,
    ::testing::Values(
        LimitCase{"empty", 0, FileLimit::refuse, FileRead::State::read, 0, false},
        LimitCase{"under", limit - 1, FileLimit::refuse, FileRead::State::read, limit - 1, false},
        LimitCase{"at", limit, FileLimit::refuse, FileRead::State::read, limit, false},
        LimitCase{"over", limit + 1, FileLimit::refuse, FileRead::State::too_large, 0, false},
        LimitCase{"far_over", 3 * limit, FileLimit::refuse, FileRead::State::too_large, 0, false},
        LimitCase{"head_at", limit, FileLimit::keep_head, FileRead::State::read, limit, false},
        LimitCase{"head_over", limit + 1, FileLimit::keep_head, FileRead::State::read, limit, true},
        LimitCase{"head_far_over", 3 * limit, FileLimit::keep_head, FileRead::State::read, limit,
                  true}),
    [](const ::testing::TestParamInfo<LimitCase>& info) { return std::string(info.param.name); });

// A regular file may hold more than its size says when opened (as the
// kernel's own files do, all of size 0, or one that grows while read): the
// text grows to all of it, and within the limit only.
TEST(ReadFile, AFileLongerThanItsSizeIsReadToItsEndOrTheLimit)
{
    const std::string path = "/proc/self/status";
    std::string whole;
    const FileRead found = read_regular_file(path, 1 << 20, FileLimit::refuse, whole);
    ASSERT_EQ(found.state, FileRead::State::read);
    ASSERT_EQ(found.size, 0);
    EXPECT_GT(whole.size(), limit);
    EXPECT_EQ(whole.compare(0, 5, "Name:"), 0) << whole;

    std::string text;
    EXPECT_EQ(read_regular_file(path, limit, FileLimit::refuse, text).state,
              FileRead::State::too_large);
    EXPECT_EQ(text, "");
    const FileRead head = read_regular_file(path, limit, FileLimit::keep_head, text);
    EXPECT_TRUE(head.cut);
    EXPECT_EQ(text, whole.substr(0, limit));
}

}  // namespace

namespace {

// The first-line test of scenes and recordings: the word, then a space or a
// tab, in a regular file; anything else, or a file that cannot block the
// caller, is no match.
TEST(ReadFile, StartsWithWordOnlyWhereAWordAndABlankOpenARegularFile)
{
    const struct {
        const char* name;
        const char* text;
        bool match;
    } cases[] = {
        {"word and space", "brennic-scene 1\n", true},
        {"word and tab", "brennic-scene\t1\n", true},
        {"word alone", "brennic-scene", false},
        {"word glued to more", "brennic-scenes 1\n", false},
        {"another word", "brennic-replay 1\n", false},
        {"empty", "", false},
    };
    for (const auto& c : cases) {
        const TempFile file(c.text);
        FileRead found;
        EXPECT_EQ(file_starts_with_word(file.path(), "brennic-scene", found), c.match) << c.name;
        EXPECT_EQ(found.state, FileRead::State::read) << c.name;
    }
    const TempFolder folder;
    FileRead found;
    EXPECT_FALSE(file_starts_with_word(folder.path(), "brennic-scene", found));
    EXPECT_EQ(found.state, FileRead::State::not_regular);
    const std::string fifo = folder.path() + "/fifo";
    ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
    EXPECT_FALSE(file_starts_with_word(fifo, "brennic-scene", found));
    EXPECT_FALSE(file_starts_with_word(folder.path() + "/none", "brennic-scene", found));
    EXPECT_EQ(found.state, FileRead::State::missing);
}

}  // namespace
