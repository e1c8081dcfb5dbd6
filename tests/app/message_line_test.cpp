/*
 * Checks the one-line message shown over the field: how long it is due, which text it keeps, its
 * colour and how it breaks into rows. A post stores the kind and text but starts no clock; the
 * first message_due call after it does, so a slow frame takes nothing from the time shown. A new
 * post replaces both text and timing.
 */
#include <gtest/gtest.h>

#include <string>

#include "alloc_count.h"
#include "app/message_line.h"

TEST(MessageLine, ShownForThreeSecondsFromItsFirstFrame)
{
    struct Case {
        const char* what;
        int posted_ms;      // clock when posted (frames before it saw nothing)
        int first_frame;    // clock of the first frame after the post
    };
    const Case cases[] = {
        {"a fast frame", 1000, 1001},
        {"a slow first frame", 1000, 6000},
        {"the clock about to wrap", 2147483000, 2147483640},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        MessageLine line{};
        // Asking before the post must not start the clock for the message to come.
        EXPECT_FALSE(message_due(line, c.posted_ms - 1)) << "nothing is due before a post";
        message_post(line, MessageKind::normal, "Saved scene x: 1 particles, 0 joints\n");
        EXPECT_TRUE(message_due(line, c.first_frame));
        // The sum is made in unsigned because the last case passes the largest int, where signed
        // addition would overflow.
        const unsigned first = static_cast<unsigned>(c.first_frame);
        EXPECT_TRUE(message_due(line, static_cast<int>(first + message_shown_ms - 1)));
        EXPECT_FALSE(message_due(line, static_cast<int>(first + message_shown_ms)));
        // This time lies inside the shown span again, so the expiry must have been stored, not
        // worked out anew from the clock.
        EXPECT_FALSE(message_due(line, static_cast<int>(first + 1))) << "gone for good";
    }
}

TEST(MessageLine, ANewPostRestartsTheTimeAndReplacesTheText)
{
    MessageLine line{};
    message_post(line, MessageKind::normal, "first");
    EXPECT_TRUE(message_due(line, 0));
    message_printf(line, MessageKind::failure, "Could not save scene %s: %s", "a.txt", "denied");
    // The second message starts its own 3000 ms here and ends at 5900; the first would have ended
    // at 3000.
    EXPECT_TRUE(message_due(line, 2900));
    EXPECT_TRUE(message_due(line, 5899));
    EXPECT_FALSE(message_due(line, 5900));
    EXPECT_STREQ(line.text, "Could not save scene a.txt: denied");
    EXPECT_EQ(line.kind, MessageKind::failure);
}

TEST(MessageLine, KeepsTheLastConsoleLineCutToTheBuffer)
{
    MessageLine line{};
    message_post(line, MessageKind::normal, "first line\nsecond line\n\n");
    EXPECT_STREQ(line.text, "second line");
    message_post(line, MessageKind::normal, "\n");
    EXPECT_STREQ(line.text, "second line") << "empty text leaves the message";
    const std::string longer(1000, 'x');
    message_post(line, MessageKind::normal, longer.c_str());
    // One byte of the buffer is kept for the terminating zero.
    EXPECT_EQ(std::string(line.text), longer.substr(0, message_text_size - 1));
}

TEST(MessageLine, FailuresInAColourOfTheirOwn)
{
    const MessageColour normal = message_colour(MessageKind::normal);
    const MessageColour failure = message_colour(MessageKind::failure);
    EXPECT_EQ(normal.r + normal.g + normal.b, 3.0f) << "white";
    // Orange: neither the field's red, green or blue nor white or yellow.
    EXPECT_EQ(failure.r, 1.0f);
    EXPECT_GT(failure.g, 0.3f);
    EXPECT_LT(failure.g, 0.8f);
    EXPECT_LT(failure.b, 0.3f);
}

// 400 pixels hold 46 cells; a long path breaks into rows, at most four.
TEST(MessageLine, RowsForANarrowWindow)
{
    MessageLine line{};
    message_post(line, MessageKind::normal, "Saved scene brennic-scene.txt: 77 particles, 142 joints");
    TextRow rows[message_max_rows];
    // The first row takes 44 characters; a space and "142" would make 48, over the 46 cells. The
    // space at the break belongs to neither row.
    ASSERT_EQ(message_rows(line, 46, rows), 2);
    EXPECT_EQ(std::string(rows[0].start, rows[0].length), "Saved scene brennic-scene.txt: 77 particles,");
    EXPECT_EQ(std::string(rows[1].start, rows[1].length), "142 joints");
    // With no space to break at, the path has to be split inside the word, and the row count stops
    // at the size of the array.
    const std::string path(600, 'p');
    message_post(line, MessageKind::failure, ("Could not save scene " + path).c_str());
    EXPECT_EQ(message_rows(line, 46, rows), message_max_rows);
}

TEST(MessageLine, NoAllocation)
{
    MessageLine line{};
    // The loop uses only literals and stack arrays, so an allocation counted here comes from the
    // message functions.
    const std::uint64_t before = allocation_count();
    for (int k = 0; k < 10; ++k) {
        message_printf(line, MessageKind::normal, "Joined particles %d and %d", k, k + 1);
        message_due(line, k * 700);
        TextRow rows[message_max_rows];
        message_rows(line, 46, rows);
    }
    EXPECT_EQ(allocation_count() - before, 0u);
}
