/*
 * Checks the help overlay from its text to its place on screen. help_text_build turns a HelpStatus
 * into lines, help_layout breaks those into the rows of one page for a given number of columns and
 * rows, and help_place and paused_place give the pixel boxes. The helpers here join rows back into
 * strings with blanks squeezed, so that a line broken across rows can still be found whole.
 * Building and laying out must leave the allocation counter as it was.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <string>

#include "alloc_count.h"
#include "app/key_map.h"
#include "app/overlay.h"

namespace {

// Puts a newline after each line, so a search string that ends in one also pins the end of the
// line. The mode line cases use this to show that PAUSED is absent when it should be.
std::string all_text(const HelpText& t)
{
    std::string s;
    for (int k = 0; k < t.count; ++k) s += std::string(t.lines[k]) + "\n";
    return s;
}

// The figures here reappear in the strings the tests look for: 1851 as FPS, 120 objects, 236
// joints, undo 3 and redo 1. A change to one has to be made in both places.
HelpStatus status()
{
    return HelpStatus{TitleFigures{1851, 300, 0.495f, 0.243f}, 120, 236,
                      Modifiers{false, false, false}, false, 3, 1};
}

}  // namespace

TEST(HelpText, MouseTableEveryKeyAndTheLiveLine)
{
    HelpText t;
    help_text_build(t, status());
    const std::string s = all_text(t);
    EXPECT_NE(s.find("add fixed particles"), std::string::npos);
    EXPECT_NE(s.find("cut its joints"), std::string::npos);
    // Walks the key table itself, so a binding added there has to show up in the help without a
    // change to this test.
    for (std::size_t k = 0; k < key_binding_count; ++k) {
        EXPECT_NE(s.find(key_bindings[k].label), std::string::npos) << key_bindings[k].label;
        EXPECT_NE(s.find(key_bindings[k].what), std::string::npos) << key_bindings[k].what;
    }
    EXPECT_NE(s.find("FPS 1851  PPS 300  Render 0.495 ms  Phys 0.243 ms  Objects 120  Joints 236"),
              std::string::npos);
    EXPECT_NE(s.find("mouse: editing   undo 3, redo 1\n"), std::string::npos);
    EXPECT_LE(t.count, help_max_lines);
    // A line cut to its buffer would hold help_line_size - 1 characters, so a strictly shorter one
    // shows that nothing was cut off.
    for (int k = 0; k < t.count; ++k) EXPECT_LT(std::strlen(t.lines[k]), help_line_size - 1u);
}

TEST(HelpText, ModeLineFollowsTheModifiersAndPause)
{
    struct Case {
        Modifiers mods;
        bool paused;
        const char* want;
    };
    // Shift wins when all three modifiers are down, and Ctrl or Alt without it give the same
    // words. The pause mark comes after the undo and redo counts, so the newline in the first
    // three cases rules it out.
    const Case cases[] = {
        {{true, false, false}, false, "mouse: Shift: adding and deleting   undo 3, redo 1\n"},
        {{true, true, true}, false, "mouse: Shift: adding and deleting   undo 3, redo 1\n"},
        {{false, true, false}, false, "mouse: Ctrl/Alt: editing suspended   undo 3, redo 1\n"},
        {{false, false, true}, true, "mouse: Ctrl/Alt: editing suspended   undo 3, redo 1   PAUSED\n"},
    };
    for (const Case& c : cases) {
        HelpStatus st = status();
        st.mods = c.mods;
        st.paused = c.paused;
        HelpText t;
        help_text_build(t, st);
        EXPECT_NE(all_text(t).find(c.want), std::string::npos) << c.want;
    }
}

TEST(HelpText, BuiltWithoutAllocation)
{
    HelpText t;
    const HelpStatus st = status();
    // Text and status exist before the count is read, so the ten builds are all that lies between
    // the two readings.
    const std::uint64_t before = allocation_count();
    for (int k = 0; k < 10; ++k) help_text_build(t, st);
    EXPECT_EQ(allocation_count() - before, 0u);
}

namespace {

// The widest status the footer can show.
HelpStatus widest_status()
{
    return HelpStatus{TitleFigures{99999, 99999, 999.999f, 999.999f}, max_particles, max_joints,
                      Modifiers{false, true, false}, true, 32, 32};
}

// A page's rows as one string, runs of blanks as one.
std::string page_text(const HelpPage& page)
{
    // A row is a start and a length, so both are needed to make a string of it. The blank added
    // after each row stands where a line may have been broken, and the squeeze merges it with
    // blanks already there.
    std::string s;
    for (int r = 0; r < page.row_count; ++r)
        s += std::string(page.rows[r].start, page.rows[r].length) + " ";
    std::string squeezed;
    for (const char c : s)
        if (c != ' ' || squeezed.empty() || squeezed.back() != ' ') squeezed += c;
    return squeezed;
}

// The same squeeze for a single line, so that both sides of a search are in one form. A leading
// run shrinks to one blank, not to none: "   ab" becomes " ab".
std::string squeezed(const char* line)
{
    std::string s;
    for (const char* c = line; *c != '\0'; ++c)
        if (*c != ' ' || s.empty() || s.back() != ' ') s += *c;
    return s;
}

// GLUT_BITMAP_8_BY_13's glyphs: 13 pixels high, 2 of them below the baseline.
constexpr int glyph_h = 13;
constexpr int glyph_below = 2;

// The overlay's panel lies inside the window and around every cell of its
// rows, with between half a margin and a margin of panel on each side.
void expect_holds_its_text(const OverlayPlace& place, const HelpPage& page, WindowSize window)
{
    const PixelBox& p = place.panel;
    EXPECT_GE(p.x0, 0);
    EXPECT_GE(p.y0, 0);
    EXPECT_LE(p.x1, window.w);
    EXPECT_LE(p.y1, window.h);
    // Starts as a box of no width at the text origin and grows to the union of the rows' cells.
    // Pixel y runs upward here, so row k has its baseline k * overlay_line_h below text_y, and its
    // glyphs reach from baseline - 2 to baseline + 11.
    PixelBox text{place.text_x, place.text_y - glyph_below, place.text_x, place.text_y};
    for (int k = 0; k < page.row_count; ++k) {
        const int baseline = place.text_y - k * overlay_line_h;
        const TextRow& row = page.rows[k];
        text.x0 = std::min(text.x0, place.text_x + row.indent * overlay_char_w);
        text.x1 = std::max(text.x1, place.text_x + (row.indent + row.length) * overlay_char_w);
        text.y0 = std::min(text.y0, baseline - glyph_below);
        text.y1 = std::max(text.y1, baseline - glyph_below + glyph_h);
    }
    // The pads are left, right, bottom and top. Testing both bounds on each side catches a panel
    // of the right size that sits off its text.
    for (const int pad : {text.x0 - p.x0, p.x1 - text.x1, text.y0 - p.y0, p.y1 - text.y1}) {
        EXPECT_GE(pad, overlay_margin / 2) << "panel " << p.x0 << " " << p.y0 << " " << p.x1
                                           << " " << p.y1 << ", text " << text.x0 << " "
                                           << text.y0 << " " << text.x1 << " " << text.y1;
        EXPECT_LE(pad, overlay_margin);
    }
}

// Every page of the help fits the cells of the window, and every line of
// the help shows whole on one of the pages, the footer on every one.
void expect_fits(const HelpText& text, WindowSize window)
{
    SCOPED_TRACE(testing::Message() << window.w << " x " << window.h);
    const TextCells cells = help_cells(window);
    HelpPage page;
    // This first layout is for the page count; the loop then lays out each page in turn into the
    // same HelpPage, and the count must stay the same throughout.
    help_layout(page, text, 0, cells.columns, cells.rows);
    const int pages = page.page_count;
    std::string all;
    for (int p = 0; p < pages; ++p) {
        help_layout(page, text, p, cells.columns, cells.rows);
        EXPECT_EQ(page.page, p);
        EXPECT_EQ(page.page_count, pages);
        EXPECT_LE(page.row_count, cells.rows);
        EXPECT_LE(page.widest, cells.columns);
        expect_holds_its_text(help_place(page, window), page, window);
        const std::string shown = page_text(page);
        for (int k = text.footer_from; k < text.count; ++k)
            EXPECT_NE(shown.find(squeezed(text.lines[k])), std::string::npos) << text.lines[k];
        if (pages > 1) {
            // rfind from position 0 can match at the start only, so the page has to begin with its
            // number, such as "Help 1/2".
            const std::string title = "Help " + std::to_string(p + 1) + "/" + std::to_string(pages);
            EXPECT_EQ(shown.rfind(title, 0), 0u) << shown;
        }
        all += shown + "\n";
    }
    for (int k = 1; k < text.footer_from; ++k)
        EXPECT_NE(all.find(squeezed(text.lines[k])), std::string::npos) << text.lines[k];
}

}  // namespace

TEST(HelpLayout, EveryPageFitsTheWindowAndEveryLineIsShown)
{
    HelpText t;
    help_text_build(t, widest_status());
    for (const WindowSize w : {WindowSize{400, 300}, WindowSize{420, 320}, WindowSize{640, 480},
                               WindowSize{800, 600}, WindowSize{1280, 1024}})
        expect_fits(t, w);
}

// Keys added later go into the same pages: a help twice as long still fits.
TEST(HelpLayout, MoreKeysMorePages)
{
    HelpText t;
    help_text_build(t, widest_status());
    HelpText longer = t;
    // Refilled from the top with count as the write position. Each line's indent has to move along
    // with its text.
    longer.count = 0;
    for (int k = 0; k < t.footer_from; ++k) {
        std::snprintf(longer.lines[longer.count], help_line_size, "%s", t.lines[k]);
        longer.indent[longer.count++] = t.indent[k];
    }
    for (int k = 0; k < 12; ++k) {
        std::snprintf(longer.lines[longer.count], help_line_size,
                      "Ctrl+%-3d zoom the view a step nearer to the pointer, then back", k);
        longer.indent[longer.count++] = 9;
    }
    // Moved to where the footer now begins, before its lines are copied back. Left at the old
    // value, it would make expect_fits look for the added key lines on every page.
    longer.footer_from = longer.count;
    for (int k = t.footer_from; k < t.count; ++k) {
        std::snprintf(longer.lines[longer.count], help_line_size, "%s", t.lines[k]);
        longer.indent[longer.count++] = t.indent[k];
    }
    ASSERT_LE(longer.count, help_max_lines);
    expect_fits(longer, WindowSize{400, 300});
    HelpPage page;
    const TextCells cells = help_cells(WindowSize{400, 300});
    help_layout(page, longer, 0, cells.columns, cells.rows);
    EXPECT_GE(page.page_count, 3);
}

TEST(HelpLayout, OnePageWhereItFitsAndPagesHeldToThoseThereAre)
{
    HelpText t;
    help_text_build(t, status());
    HelpPage page;
    const TextCells big = help_cells(WindowSize{800, 600});
    // A page number out of range is held to the pages there are: 5 gives page 0 of one here, and
    // further down 99 gives the last page and -1 the first.
    help_layout(page, t, 5, big.columns, big.rows);
    EXPECT_EQ(page.page_count, 1);
    EXPECT_EQ(page.page, 0);
    EXPECT_EQ(std::string(page.rows[0].start, page.rows[0].length), t.lines[0]);
    EXPECT_EQ(page.row_count, t.count) << "one row a line, nothing broken";

    const TextCells small = help_cells(WindowSize{400, 300});
    help_layout(page, t, 99, small.columns, small.rows);
    EXPECT_GT(page.page_count, 1);
    EXPECT_EQ(page.page, page.page_count - 1);
    // The index of "H: hide" must be the length of "Help 2/2 - ", which is 11: the page number
    // takes the place of the line's start and the hint after it is kept. This also pins the count
    // at two pages.
    EXPECT_EQ(std::string(page.rows[0].start, page.rows[0].length).find("H: hide"),
              std::string("Help 2/2 - ").size());
    help_layout(page, t, -1, small.columns, small.rows);
    EXPECT_EQ(page.page, 0);
}

// A window too small for the help gives rows cut off, never more than the table holds.
TEST(HelpLayout, TinyWindowsStayWithinTheTables)
{
    HelpText t;
    help_text_build(t, widest_status());
    for (const WindowSize w : {WindowSize{1, 1}, WindowSize{0, 0}, WindowSize{60, 40},
                               WindowSize{100000, 100000}}) {
        const TextCells cells = help_cells(w);
        HelpPage page;
        help_layout(page, t, 0, cells.columns, cells.rows);
        EXPECT_GE(page.page_count, 1);
        EXPECT_LE(page.row_count, help_max_rows);
        // No expectation of their own for the later pages; laying them out just has to run
        // through.
        for (int p = 1; p < page.page_count; ++p) help_layout(page, t, p, cells.columns, cells.rows);
    }
}

TEST(HelpLayout, NoAllocation)
{
    HelpText t;
    help_text_build(t, status());
    HelpPage page;
    const std::uint64_t before = allocation_count();
    // Asking for three pages is valid whatever the count, as a number past the last is held to the
    // last.
    for (int p = 0; p < 3; ++p) help_layout(page, t, p, 46, 18);
    EXPECT_EQ(allocation_count() - before, 0u);
}

// The help at the top left and PAUSED at the top right, each a fixed gap
// from the window's corner, in windows of any size the help fits; in the
// default window they stand apart.
TEST(OverlayPlaces, HelpTopLeftPausedTopRight)
{
    HelpText t;
    help_text_build(t, widest_status());
    HelpPage paused_row{};
    // paused_place gives a place without a page, so a page of one row is made by hand to let the
    // same helper check it.
    paused_row.rows[0] = TextRow{paused_mark, static_cast<int>(std::strlen(paused_mark)), 0};
    paused_row.row_count = 1;
    paused_row.widest = paused_row.rows[0].length;
    for (const WindowSize w : {WindowSize{400, 300}, WindowSize{800, 600}, WindowSize{1280, 1024}}) {
        SCOPED_TRACE(testing::Message() << w.w << " x " << w.h);
        const TextCells cells = help_cells(w);
        HelpPage page;
        help_layout(page, t, 0, cells.columns, cells.rows);
        const PixelBox help = help_place(page, w).panel;
        EXPECT_EQ(help.x0, overlay_margin);
        EXPECT_EQ(help.y1, w.h - overlay_margin);

        const OverlayPlace paused = paused_place(w);
        expect_holds_its_text(paused, paused_row, w);
        EXPECT_EQ(paused.panel.x1, w.w - overlay_margin / 2);
        EXPECT_EQ(paused.panel.y1, w.h - overlay_margin / 2);
        // Below the default width of 800 the two boxes are not required to stand apart; at 400 the
        // help may reach under PAUSED.
        if (w.w >= 800) {
            EXPECT_LT(help.x1, paused.panel.x0) << "PAUSED is drawn over the help";
        }
    }
}
