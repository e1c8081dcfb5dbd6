#include "app/view.h"

#include <algorithm>
#include <cmath>

namespace {

// The view's extent, field units. Whole, exactly full_w and full_h, so the
// whole field maps as the stretched projection always has.
double view_w(const View& v)
{
    return v.full_w / view_zoom(v);
}

double view_h(const View& v)
{
    return v.full_h / view_zoom(v);
}

// Holds the view on the field: whole, at exactly 0, 0.
void keep_on_field(View& v)
{
    v.x0 = std::clamp(v.x0, 0.0, v.full_w - view_w(v));
    v.y0 = std::clamp(v.y0, 0.0, v.full_h - view_h(v));
}

}  // namespace

View view_for(const Settings& settings)
{
    View v{};
    v.full_w = settings.field_w + 1.0;
    v.full_h = settings.field_h + 1.0;
    v.keep_aspect = settings.keep_aspect != 0;
    return v;
}

void view_reset(View& view)
{
    view.notches = 0;
    view.x0 = 0.0;
    view.y0 = 0.0;
    ++view.changes;
}

bool view_is_whole(const View& view)
{
    return view.notches == 0;
}

double view_zoom(const View& view)
{
    return std::min(std::pow(view_zoom_step, view.notches), view_max_zoom);
}

FieldRect view_rect(const View& view)
{
    return FieldRect{view.x0, view.y0, view.x0 + view_w(view), view.y0 + view_h(view)};
}

Viewport view_viewport(const View& view, WindowSize window)
{
    if (!view.keep_aspect) return Viewport{0, 0, window.w, window.h};
    // Pixels per field unit alike both ways: as many as the tighter side allows.
    const double scale = std::min(window.w / view.full_w, window.h / view.full_h);
    const int w = std::clamp(static_cast<int>(std::lround(view.full_w * scale)), 1, window.w);
    const int h = std::clamp(static_cast<int>(std::lround(view.full_h * scale)), 1, window.h);
    return Viewport{(window.w - w) / 2, (window.h - h) / 2, w, h};
}

bool window_to_world(const View& view, WindowSize window, int mx, int my, float& x, float& y)
{
    if (window.w <= 0 || window.h <= 0) return false;
    const Viewport vp = view_viewport(view, window);
    // Pixels from the viewport's left and bottom edges; field y grows upwards.
    // Whole and stretched, the offsets are 0 and the sums add 0 exactly.
    x = static_cast<float>(view.x0 +
                           static_cast<double>(mx - vp.x) / vp.w * view_w(view));
    y = static_cast<float>(view.y0 + static_cast<double>(window.h - my - vp.y) / vp.h *
                                         view_h(view));
    return true;
}

void view_zoom_at(View& view, WindowSize window, int mx, int my, int notches)
{
    const int to = std::clamp(view.notches + notches, 0, view_max_notches);
    if (to == view.notches || window.w <= 0 || window.h <= 0) return;
    const Viewport vp = view_viewport(view, window);
    // The pointer's place in the view, 0 ... 1 from its bottom left, and the
    // field point there, in double precision.
    const double fx = static_cast<double>(mx - vp.x) / vp.w;
    const double fy = static_cast<double>(window.h - my - vp.y) / vp.h;
    const double px = view.x0 + fx * view_w(view);
    const double py = view.y0 + fy * view_h(view);
    view.notches = to;
    view.x0 = px - fx * view_w(view);
    view.y0 = py - fy * view_h(view);
    keep_on_field(view);
    ++view.changes;
}

void view_pan(View& view, int right, int up)
{
    if (right == 0 && up == 0) return;
    view.x0 += right * view_pan_share * view_w(view);
    view.y0 += up * view_pan_share * view_h(view);
    keep_on_field(view);
    ++view.changes;
}
