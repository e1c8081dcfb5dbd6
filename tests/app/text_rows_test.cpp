/*
 * Checks wrap_text against a table of texts with their expected rows, then checks its count when
 * the row array is too small or absent. The table goes through rows_of, which turns each row's
 * indent, start and length into a plain string.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "app/text_rows.h"

namespace {

// The rows as strings, each with its indent as blanks.
std::vector<std::string> rows_of(const char* text, int columns, int indent)
{
    TextRow rows[16];
    const int n = wrap_text(text, columns, indent, rows, 16);
    std::vector<std::string> out;
    // The count can exceed the array, so the second bound stops reads past its 16 rows.
    for (int k = 0; k < n && k < 16; ++k)
        out.push_back(std::string(rows[k].indent, ' ') + std::string(rows[k].start, rows[k].length));
    return out;
}

}  // namespace

TEST(WrapText, TableOfTexts)
{
    struct Case {
        const char* text;
        int columns, indent;
        std::vector<std::string> want;
    };
    // With 8 columns and indent 2, the long word splits into 8 characters, then 6 after two
    // blanks, then the remaining 5. Empty text still yields one empty row.
    const Case cases[] = {
        {"", 10, 0, {""}},
        {"fits exactly", 12, 0, {"fits exactly"}},
        {"one word too many", 12, 0, {"one word too", "many"}},
        {"J        join two particles", 20, 9, {"J        join two", "         particles"}},
        {"unbreakablewordhere", 8, 2, {"unbreaka", "  blewor", "  dhere"}},
        {"blanks    between", 9, 0, {"blanks", "between"}},
        // A run of blanks in the row's second half wins over a later single blank.
        {"FPS 759  PPS 300  Render 1.207 ms  Phys 0.230 ms", 40, 2,
         {"FPS 759  PPS 300  Render 1.207 ms", "  Phys 0.230 ms"}},
        {"a  b c d e f g h", 12, 0, {"a  b c d e f", "g h"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        const std::vector<std::string> got = rows_of(c.text, c.columns, c.indent);
        EXPECT_EQ(got, c.want);
        // The indent counts towards the width, since rows_of has already put it in the string.
        for (const std::string& row : got) EXPECT_LE(static_cast<int>(row.size()), c.columns);
    }
}

TEST(WrapText, CountsEveryRowButWritesOnlyTheRoomGiven)
{
    TextRow rows[2];
    EXPECT_EQ(wrap_text("aa bb cc dd ee", 2, 0, rows, 2), 5);
    EXPECT_EQ(std::string(rows[1].start, rows[1].length), "bb");
    // With no room at all a null array is accepted, and the count is still 5.
    EXPECT_EQ(wrap_text("aa bb cc dd ee", 2, 0, nullptr, 0), 5);
}
