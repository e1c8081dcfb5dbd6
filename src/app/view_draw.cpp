#include "app/view_draw.h"

#include <GL/glut.h>

#include "app/draw.h"

void view_load_projection(const View& view)
{
    const FieldRect r = view_rect(view);
    glMatrixMode(GL_MODELVIEW);
    glLoadIdentity();
    gluOrtho2D(r.x0, r.x1, r.y0, r.y1);
}

void draw_field_in_view(const World& world, int join_mark, const View& view, WindowSize window)
{
    // A window without area: the field as always, and no mark.
    if (window.w <= 0 || window.h <= 0) {
        draw_field(world);
        return;
    }
    const Viewport vp = view_viewport(view, window);
    if (view.keep_aspect) glViewport(vp.x, vp.y, vp.w, vp.h);
    if (view_is_whole(view)) {
        draw_field(world);
    } else {
        // A pixel's margin: far more than the rounding of the vertices, so
        // nothing skipped would have reached a pixel of the view.
        const FieldRect r = view_rect(view);
        const double px = (r.x1 - r.x0) / vp.w;
        const double py = (r.y1 - r.y0) / vp.h;
        draw_field_within(world, FieldRect{r.x0 - px, r.y0 - py, r.x1 + px, r.y1 + py});
    }
    draw_join_mark(world, join_mark);
    if (view.keep_aspect) glViewport(0, 0, window.w, window.h);
}
