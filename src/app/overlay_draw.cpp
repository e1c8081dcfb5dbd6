#include "app/overlay_draw.h"

#include <GL/glut.h>

namespace {

constexpr int char_w = overlay_char_w;
constexpr int line_h = overlay_line_h;
constexpr int margin = overlay_margin;

// Window pixels, origin bottom left, for the duration of an overlay.
void begin_pixels(WindowSize window)
{
    glMatrixMode(GL_PROJECTION);
    glPushMatrix();
    glLoadIdentity();
    gluOrtho2D(0.0, window.w, 0.0, window.h);
    glMatrixMode(GL_MODELVIEW);
    glPushMatrix();
    glLoadIdentity();
}

// Back to the field's projection (start-up leaves it in the model-view matrix).
void end_pixels()
{
    glPopMatrix();
    glMatrixMode(GL_PROJECTION);
    glPopMatrix();
    glMatrixMode(GL_MODELVIEW);
}

void panel(PixelBox box)
{
    glColor3f(0.08f, 0.08f, 0.12f);
    glRecti(box.x0, box.y0, box.x1, box.y1);
}

// One line with its baseline at (x, y); glRasterPos drops the whole line when
// its start lies outside the window.
void text_at(int x, int y, const char* s)
{
    glRasterPos2i(x, y);
    for (; *s != '\0'; ++s)
        glutBitmapCharacter(GLUT_BITMAP_8_BY_13, static_cast<unsigned char>(*s));
}

// One row of a text laid out in cells, its baseline at (x, y).
void row_at(int x, int y, const TextRow& row)
{
    glRasterPos2i(x + row.indent * char_w, y);
    for (int k = 0; k < row.length; ++k)
        glutBitmapCharacter(GLUT_BITMAP_8_BY_13, static_cast<unsigned char>(row.start[k]));
}

}  // namespace

void draw_help(const HelpPage& page, WindowSize window)
{
    const OverlayPlace place = help_place(page, window);
    begin_pixels(window);
    panel(place.panel);
    glColor3f(1.0f, 1.0f, 1.0f);
    for (int k = 0; k < page.row_count; ++k)
        row_at(place.text_x, place.text_y - k * line_h, page.rows[k]);
    end_pixels();
}

void draw_message(const MessageLine& line, WindowSize window)
{
    TextRow rows[message_max_rows];
    const int n = message_rows(line, (window.w - 3 * margin) / char_w, rows);
    int widest = 0;
    for (int k = 0; k < n; ++k)
        if (rows[k].indent + rows[k].length > widest) widest = rows[k].indent + rows[k].length;
    begin_pixels(window);
    // Rows upwards from the bottom margin, a margin of panel around them.
    const int bottom = margin / 2;
    panel(PixelBox{margin / 2, bottom, 2 * margin + widest * char_w, bottom + n * line_h + margin});
    const MessageColour c = message_colour(line.kind);
    glColor3f(c.r, c.g, c.b);
    for (int k = 0; k < n; ++k)
        row_at(margin + margin / 2, bottom + margin / 2 + 3 + (n - 1 - k) * line_h, rows[k]);
    end_pixels();
}

void draw_paused_mark(WindowSize window)
{
    const OverlayPlace place = paused_place(window);
    begin_pixels(window);
    panel(place.panel);
    glColor3f(1.0f, 1.0f, 0.0f);
    text_at(place.text_x, place.text_y, paused_mark);
    end_pixels();
}
