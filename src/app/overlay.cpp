#include "app/overlay.h"

#include <cstdarg>
#include <cstdio>
#include <cstring>

#include "app/key_map.h"

namespace {

// Checked like printf by the compiler. `indent`: cells a wrapped line's
// further rows start at.
__attribute__((format(printf, 3, 4))) void add_line(HelpText& text, int indent,
                                                    const char* format, ...)
{
    if (text.count >= help_max_lines) return;
    va_list args;
    va_start(args, format);
    std::vsnprintf(text.lines[text.count], help_line_size, format, args);
    va_end(args);
    text.indent[text.count++] = indent;
}

// What the held buttons do with the modifiers held now (the mouse table's column).
const char* mouse_mode(Modifiers m)
{
    if (m.shift) return "Shift: adding and deleting";
    if (m.ctrl || m.alt) return "Ctrl/Alt: editing suspended";
    return "editing";
}

// Cells between a key's label and what it does.
constexpr int key_column = 9;

// Rows the line needs at this width.
int rows_of(const HelpText& text, int line, int columns)
{
    return wrap_text(text.lines[line], columns, text.indent[line], nullptr, 0);
}

bool is_blank_line(const HelpText& text, int line)
{
    return text.lines[line][0] == '\0';
}

void append_rows(HelpPage& page, const char* s, int columns, int indent)
{
    const int room = help_max_rows - page.row_count;
    const int needed = wrap_text(s, columns, indent, page.rows + page.row_count, room);
    page.row_count += needed < room ? needed : room;
}

}  // namespace

void help_text_build(HelpText& text, const HelpStatus& s)
{
    text.count = 0;
    add_line(text, 0, "Brennic  -  H or F1 hides this help");
    add_line(text, 0, "%s", "");
    const char* const row = "%-7s %-21s %s";
    add_line(text, 8, row, "mouse", "with Shift", "alone");
    add_line(text, 8, row, "left", "add fixed particles", "drag a particle");
    add_line(text, 8, row, "right", "add moving particles", "fixed <-> moving");
    add_line(text, 8, row, "middle", "delete a particle", "cut its joints");
    add_line(text, 8, "%s", "with Ctrl or Alt (no Shift): nothing");
    add_line(text, 8, "%-7s %s", "wheel", "zoom in / out about the pointer");
    add_line(text, 0, "%s", "");
    add_line(text, key_column, "%-8s %s", "keys", "(Shift, Ctrl and Alt may be held)");
    for (std::size_t k = 0; k < key_binding_count; ++k)
        add_line(text, key_column, "%-8s %s", key_bindings[k].label, key_bindings[k].what);
    add_line(text, 2, "%s", "A .replay file as the argument plays back; Space, N, Backspace work");
    text.footer_from = text.count;
    add_line(text, 0, "%s", "");
    const TitleFigures& f = s.figures;
    add_line(text, 2, "FPS %d  PPS %d  Render %.3f ms  Phys %.3f ms  Objects %d  Joints %d", f.fps,
             f.pps, static_cast<double>(f.render_avg_ms), static_cast<double>(f.physics_avg_ms),
             s.objects, s.joints);
    add_line(text, 2, "mouse: %s   undo %d, redo %d%s", mouse_mode(s.mods), s.undo_steps,
             s.redo_steps, s.paused ? "   PAUSED" : "");
}

TextCells help_cells(WindowSize window)
{
    // A panel a margin in from the window's edges, with a margin inside it
    // on every side and one more to the right of the text.
    return TextCells{(window.w - 4 * overlay_margin) / overlay_char_w,
                     (window.h - 3 * overlay_margin) / overlay_line_h};
}

void help_layout(HelpPage& page, const HelpText& text, int page_index, int columns, int rows)
{
    if (columns < 1) columns = 1;
    if (rows > help_max_rows) rows = help_max_rows;
    const int footer_rows = [&] {
        int n = 0;
        for (int k = text.footer_from; k < text.count; ++k) n += rows_of(text, k, columns);
        return n;
    }();
    // The title takes one row, as every page's title is written to fit one.
    int room = rows - 1 - footer_rows;
    if (room < 1) room = 1;

    // Pages of whole body lines, [first, end) each; a page starts with no blank line.
    int first[help_max_lines];
    int end[help_max_lines];
    int pages = 0;
    int used = 0;
    for (int k = 1; k < text.footer_from; ++k) {
        const int need = rows_of(text, k, columns);
        if (pages == 0) {
            first[pages++] = k;
        } else if (used + need > room) {
            if (is_blank_line(text, k)) continue;
            first[pages++] = k;
            used = 0;
        }
        used += need;
        end[pages - 1] = k + 1;
    }
    if (pages == 0) {
        first[0] = end[0] = text.footer_from;
        pages = 1;
    }

    page.page_count = pages;
    page.page = page_index < 0 ? 0 : page_index >= pages ? pages - 1 : page_index;
    page.row_count = 0;
    if (pages == 1) {
        append_rows(page, text.lines[0], columns, 0);
    } else {
        std::snprintf(page.title, sizeof page.title, "Help %d/%d - H: %s", page.page + 1, pages,
                      page.page + 1 < pages ? "next page" : "hide");
        append_rows(page, page.title, columns, 0);
    }
    // The first row only, should a narrow window break the title.
    page.row_count = page.row_count > 0 ? 1 : 0;
    for (int k = first[page.page]; k < end[page.page]; ++k)
        append_rows(page, text.lines[k], columns, text.indent[k]);
    for (int k = text.footer_from; k < text.count; ++k)
        append_rows(page, text.lines[k], columns, text.indent[k]);
    page.widest = 0;
    for (int r = 0; r < page.row_count; ++r) {
        const int w = page.rows[r].indent + page.rows[r].length;
        if (w > page.widest) page.widest = w;
    }
}

OverlayPlace help_place(const HelpPage& page, WindowSize window)
{
    constexpr int m = overlay_margin;
    const int top = window.h - m;
    return OverlayPlace{
        PixelBox{m, top - page.row_count * overlay_line_h - m, 3 * m + page.widest * overlay_char_w,
                 top},
        2 * m, top - overlay_line_h};
}

OverlayPlace paused_place(WindowSize window)
{
    constexpr int m = overlay_margin;
    const int x = window.w - m - static_cast<int>(std::strlen(paused_mark)) * overlay_char_w;
    const int y = window.h - m - overlay_line_h;
    return OverlayPlace{PixelBox{x - m / 2, y - m / 2, window.w - m / 2, window.h - m / 2}, x,
                        y + 3};
}
