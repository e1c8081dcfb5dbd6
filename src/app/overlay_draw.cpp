#include "app/overlay_draw.h"

#include <GL/glut.h>

#include <cstring>

namespace {

// GLUT_BITMAP_8_BY_13, drawn on lines this far apart, pixels.
constexpr int char_w = 8;
constexpr int line_h = 15;
constexpr int margin = 8;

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

void panel(int x0, int y0, int x1, int y1)
{
    glColor3f(0.08f, 0.08f, 0.12f);
    glRecti(x0, y0, x1, y1);
}

// One line with its baseline at (x, y); glRasterPos drops the whole line when
// its start lies outside the window.
void text_at(int x, int y, const char* s)
{
    glRasterPos2i(x, y);
    for (; *s != '\0'; ++s)
        glutBitmapCharacter(GLUT_BITMAP_8_BY_13, static_cast<unsigned char>(*s));
}

}  // namespace

void draw_help(const HelpText& text, WindowSize window)
{
    int widest = 0;
    for (int k = 0; k < text.count; ++k) {
        const int len = static_cast<int>(std::strlen(text.lines[k]));
        if (len > widest) widest = len;
    }
    begin_pixels(window);
    const int top = window.h - margin;
    panel(margin, top - text.count * line_h - margin, 3 * margin + widest * char_w, top);
    glColor3f(1.0f, 1.0f, 1.0f);
    for (int k = 0; k < text.count; ++k) text_at(2 * margin, top - (k + 1) * line_h, text.lines[k]);
    end_pixels();
}

void draw_paused_mark(WindowSize window)
{
    const int w = static_cast<int>(std::strlen(paused_mark)) * char_w;
    const int x = window.w - margin - w;
    const int y = window.h - margin - line_h;
    begin_pixels(window);
    panel(x - margin / 2, y - margin / 2, window.w - margin / 2, window.h - margin / 2);
    glColor3f(1.0f, 1.0f, 0.0f);
    text_at(x, y + 3, paused_mark);
    end_pixels();
}
