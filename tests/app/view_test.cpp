#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <ostream>
#include <vector>

#include "app/view.h"
#include "app/view_support.h"
#include "test_support.h"

namespace {

bool same_bits(float a, float b)
{
    return std::memcmp(&a, &b, sizeof a) == 0;
}

struct MapCase {
    int w, h;    // window, pixels
    int mx, my;  // pointer, pixels from the top left
    float x, y;  // field coordinates
};

void PrintTo(const MapCase& c, std::ostream* os)
{
    *os << c.w << "x" << c.h << " at (" << c.mx << ", " << c.my << ")";
}

class WindowToWorld : public ::testing::TestWithParam<MapCase> {};

// The whole field stretched over the window: x = mx / w * 81 and
// y = (h - my) / h * 61, in double and then rounded to float, bit for bit.
TEST_P(WindowToWorld, WholeFieldMapsPixelsToTheField)
{
    const MapCase& c = GetParam();
    float x = -1.0f;
    float y = -1.0f;
    ASSERT_TRUE(window_to_world(whole_view(), WindowSize{c.w, c.h}, c.mx, c.my, x, y));
    EXPECT_NEAR(x, c.x, 1e-4f);
    EXPECT_NEAR(y, c.y, 1e-4f);
    EXPECT_TRUE(same_bits(x, static_cast<float>(static_cast<double>(c.mx) / c.w * 81.0))) << x;
    EXPECT_TRUE(same_bits(y, static_cast<float>(static_cast<double>(c.h - c.my) / c.h * 61.0)))
        << y;
}

// The default field shows 0 ... 81 across and 0 ... 61 up.
INSTANTIATE_TEST_SUITE_P(
    View, WindowToWorld,
    ::testing::Values(MapCase{800, 600, 400, 300, 40.5f, 30.5f},
                      MapCase{800, 600, 0, 599, 0.0f, 61.0f / 600.0f},
                      MapCase{800, 600, 0, 600, 0.0f, 0.0f},
                      MapCase{800, 600, 0, 0, 0.0f, 61.0f},
                      MapCase{800, 600, 800, 600, 81.0f, 0.0f},
                      MapCase{800, 600, 799, 1, 80.89875f, 60.898333f},
                      MapCase{800, 600, 333, 77, 33.71625f, 53.171667f},
                      // The field stretches with the window.
                      MapCase{1600, 600, 800, 300, 40.5f, 30.5f},
                      MapCase{1600, 600, 1600, 0, 81.0f, 61.0f},
                      MapCase{400, 1200, 200, 600, 40.5f, 30.5f},
                      MapCase{1000, 500, 123, 456, 9.963f, 5.368f},
                      MapCase{1, 1, 0, 0, 0.0f, 61.0f},
                      // Outside the window: outside the field area, not clamped.
                      MapCase{800, 600, -800, 1200, -81.0f, -61.0f},
                      MapCase{800, 600, 1600, -600, 162.0f, 122.0f}));

TEST(View, WholeFieldIsTheStretchedProjection)
{
    const View v = whole_view();
    EXPECT_TRUE(view_is_whole(v));
    EXPECT_EQ(view_zoom(v), 1.0);
    const FieldRect r = view_rect(v);
    EXPECT_EQ(r.x0, 0.0);
    EXPECT_EQ(r.y0, 0.0);
    EXPECT_EQ(r.x1, 81.0);
    EXPECT_EQ(r.y1, 61.0);
    for (const WindowSize w : {WindowSize{800, 600}, WindowSize{1600, 600}, WindowSize{1, 1}}) {
        const Viewport vp = view_viewport(v, w);
        EXPECT_EQ(vp.x, 0);
        EXPECT_EQ(vp.y, 0);
        EXPECT_EQ(vp.w, w.w);
        EXPECT_EQ(vp.h, w.h);
    }
}

TEST(View, WindowToWorldUsesTheField)
{
    Settings s = default_settings();
    s.field_w = 199;
    s.field_h = 99;
    float x = 0.0f;
    float y = 0.0f;
    ASSERT_TRUE(window_to_world(view_for(s), WindowSize{800, 600}, 200, 150, x, y));
    EXPECT_FLOAT_EQ(x, 50.0f);
    EXPECT_FLOAT_EQ(y, 75.0f);
}

TEST(View, WindowWithoutAreaMapsNothing)
{
    View zoomed = whole_view(1);
    view_zoom_at(zoomed, WindowSize{800, 600}, 100, 100, 3);
    for (const View& v : {whole_view(), whole_view(1), zoomed}) {
        for (const WindowSize w : {WindowSize{0, 600}, WindowSize{800, 0}, WindowSize{0, 0},
                                   WindowSize{-5, 600}, WindowSize{800, -1}}) {
            float x = 12.5f;
            float y = 7.25f;
            EXPECT_FALSE(window_to_world(v, w, 400, 300, x, y)) << w.w << " x " << w.h;
            EXPECT_EQ(x, 12.5f);
            EXPECT_EQ(y, 7.25f);
        }
    }
}

// The field point under window pixel (mx, my), double precision.
void point_at(const View& v, WindowSize w, int mx, int my, double& x, double& y)
{
    float fx = 0.0f;
    float fy = 0.0f;
    ASSERT_TRUE(window_to_world(v, w, mx, my, fx, fy));
    x = fx;
    y = fy;
}

struct ZoomCase {
    const char* name;
    int keep_aspect;
    WindowSize window;
    std::vector<int> notches;  // wheel steps, one after another
    int mx, my;                // at this pixel
};

void PrintTo(const ZoomCase& c, std::ostream* os)
{
    *os << c.name;
}

class ZoomAbout : public ::testing::TestWithParam<ZoomCase> {};

// After every notch the field point under the pointer is still under it, to
// float rounding, and the view lies on the field.
TEST_P(ZoomAbout, KeepsThePointUnderThePointer)
{
    const ZoomCase& c = GetParam();
    View v = whole_view(c.keep_aspect);
    double x0 = 0.0;
    double y0 = 0.0;
    point_at(v, c.window, c.mx, c.my, x0, y0);
    for (const int n : c.notches) {
        const int changes = v.changes;
        view_zoom_at(v, c.window, c.mx, c.my, n);
        EXPECT_EQ(v.changes, changes + 1);
        double x = 0.0;
        double y = 0.0;
        point_at(v, c.window, c.mx, c.my, x, y);
        EXPECT_NEAR(x, x0, 1e-4);
        EXPECT_NEAR(y, y0, 1e-4);
        const FieldRect r = view_rect(v);
        EXPECT_GE(r.x0, 0.0);
        EXPECT_GE(r.y0, 0.0);
        EXPECT_LE(r.x1, 81.0 + 1e-9);
        EXPECT_LE(r.y1, 61.0 + 1e-9);
    }
}

INSTANTIATE_TEST_SUITE_P(
    View, ZoomAbout,
    ::testing::Values(ZoomCase{"centre", 0, {800, 600}, {1, 1, 1}, 400, 300},
                      ZoomCase{"off_centre_in_and_out", 0, {800, 600}, {1, 1, 1, -1, 2, -2}, 123, 456},
                      ZoomCase{"near_a_corner", 0, {800, 600}, {1, 1, 1, 1, 1}, 2, 597},
                      ZoomCase{"to_the_limit", 0, {800, 600}, {5, 5, 5, 4}, 640, 120},
                      ZoomCase{"wide_window", 0, {1600, 600}, {1, 1, 1}, 1200, 100},
                      ZoomCase{"kept_aspect_wide", 1, {1000, 500}, {1, 1, 1, -1}, 300, 200},
                      ZoomCase{"kept_aspect_tall", 1, {500, 1000}, {1, 2, 3}, 250, 600}),
    [](const ::testing::TestParamInfo<ZoomCase>& info) { return std::string(info.param.name); });

TEST(View, ZoomStopsAtTheLimitAndAtTheWholeField)
{
    const WindowSize w{800, 600};
    View v = whole_view();
    for (int k = 0; k < 30; ++k) view_zoom_at(v, w, 250, 250, 1);
    EXPECT_EQ(v.notches, view_max_notches);
    EXPECT_EQ(view_zoom(v), view_max_zoom);
    EXPECT_LT(std::pow(view_zoom_step, view_max_notches - 1), view_max_zoom);
    const int changes = v.changes;
    view_zoom_at(v, w, 250, 250, 1);
    EXPECT_EQ(v.changes, changes);
    const FieldRect r = view_rect(v);
    EXPECT_NEAR(r.x1 - r.x0, 81.0 / 64.0, 1e-12);

    // Out again, from elsewhere, to exactly the whole field: the mapping is
    // the stretched one again, bit for bit.
    for (int k = 0; k < 30; ++k) view_zoom_at(v, w, 700, 20, -1);
    EXPECT_TRUE(view_is_whole(v));
    EXPECT_EQ(v.x0, 0.0);
    EXPECT_EQ(v.y0, 0.0);
    for (int mx = -3; mx <= 803; mx += 7) {
        float x = 0.0f;
        float y = 0.0f;
        ASSERT_TRUE(window_to_world(v, w, mx, 599 - mx / 2, x, y));
        EXPECT_TRUE(same_bits(x, static_cast<float>(static_cast<double>(mx) / 800 * 81.0)));
        EXPECT_TRUE(same_bits(
            y, static_cast<float>(static_cast<double>(600 - (599 - mx / 2)) / 600 * 61.0)));
    }
}

TEST(View, PanStaysOnTheField)
{
    const WindowSize w{800, 600};
    View v = whole_view();
    // The whole field has nowhere to go.
    view_pan(v, 1, -1);
    EXPECT_EQ(v.x0, 0.0);
    EXPECT_EQ(v.y0, 0.0);

    view_zoom_at(v, w, 400, 300, 4);  // 2.44 times: the view is 33.18 x 24.99
    const FieldRect start = view_rect(v);
    view_pan(v, 1, 0);
    EXPECT_NEAR(view_rect(v).x0 - start.x0, (start.x1 - start.x0) * view_pan_share, 1e-9);
    EXPECT_EQ(view_rect(v).y0, start.y0);
    view_pan(v, 0, 1);
    EXPECT_NEAR(view_rect(v).y0 - start.y0, (start.y1 - start.y0) * view_pan_share, 1e-9);

    struct Limit {
        int right, up;
        double x0, y0;  // where a long pan stops; -1: where it was
    };
    const double w_view = start.x1 - start.x0;
    const double h_view = start.y1 - start.y0;
    for (const Limit& l : {Limit{-1, 0, 0.0, -1}, Limit{1, 0, 81.0 - w_view, -1},
                           Limit{0, -1, -1, 0.0}, Limit{0, 1, -1, 61.0 - h_view},
                           Limit{-1, -1, 0.0, 0.0}}) {
        SCOPED_TRACE(::testing::Message() << l.right << ", " << l.up);
        const FieldRect before = view_rect(v);
        for (int k = 0; k < 40; ++k) view_pan(v, l.right, l.up);
        const FieldRect r = view_rect(v);
        EXPECT_NEAR(r.x0, l.x0 < 0 ? before.x0 : l.x0, 1e-9);
        EXPECT_NEAR(r.y0, l.y0 < 0 ? before.y0 : l.y0, 1e-9);
        EXPECT_NEAR(r.x1 - r.x0, w_view, 1e-9);
        EXPECT_LE(r.x1, 81.0 + 1e-9);
        EXPECT_LE(r.y1, 61.0 + 1e-9);
    }
    // Several presses in one go are as many single ones.
    View a = v;
    View b = v;
    view_pan(a, 3, 2);
    for (int k = 0; k < 3; ++k) view_pan(b, 1, 0);
    for (int k = 0; k < 2; ++k) view_pan(b, 0, 1);
    EXPECT_NEAR(a.x0, b.x0, 1e-9);
    EXPECT_NEAR(a.y0, b.y0, 1e-9);

    view_reset(v);
    EXPECT_TRUE(view_is_whole(v));
    EXPECT_EQ(v.x0, 0.0);
    EXPECT_EQ(v.y0, 0.0);
}

// Zoomed out at an edge, the point cannot stay under the pointer: the view
// keeps to the field instead.
TEST(View, ZoomOutAtAnEdgeKeepsToTheField)
{
    const WindowSize w{800, 600};
    View v = whole_view();
    view_zoom_at(v, w, 0, 600, 6);
    EXPECT_NEAR(v.x0, 0.0, 1e-12);
    EXPECT_NEAR(v.y0, 0.0, 1e-12);
    for (int k = 0; k < 40; ++k) view_pan(v, 1, 1);
    view_zoom_at(v, w, 400, 300, -3);
    const FieldRect r = view_rect(v);
    EXPECT_GE(r.x0, 0.0);
    EXPECT_GE(r.y0, 0.0);
    EXPECT_NEAR(r.x1, 81.0, 1e-9);
    EXPECT_NEAR(r.y1, 61.0, 1e-9);
}

struct LetterboxCase {
    const char* name;
    WindowSize window;
    Viewport want;
};

void PrintTo(const LetterboxCase& c, std::ostream* os)
{
    *os << c.name;
}

class Letterbox : public ::testing::TestWithParam<LetterboxCase> {};

// keep_aspect: the largest rectangle of the field's proportions (81 x 61),
// centred; the pointer maps through it, so its centre is the field's centre
// and a bar lies beyond the field.
TEST_P(Letterbox, KeepsTheFieldsProportions)
{
    const LetterboxCase& c = GetParam();
    const View v = whole_view(1);
    const Viewport vp = view_viewport(v, c.window);
    EXPECT_EQ(vp.x, c.want.x);
    EXPECT_EQ(vp.y, c.want.y);
    EXPECT_EQ(vp.w, c.want.w);
    EXPECT_EQ(vp.h, c.want.h);
    // Round circles: the pixels per field unit agree within a pixel's rounding.
    EXPECT_NEAR(vp.w / 81.0, vp.h / 61.0, 1.0 / 61.0);

    double x = 0.0;
    double y = 0.0;
    point_at(v, c.window, vp.x + vp.w / 2, c.window.h - vp.y - vp.h / 2, x, y);
    EXPECT_NEAR(x, 40.5, 81.0 / vp.w);
    EXPECT_NEAR(y, 30.5, 61.0 / vp.h);
    point_at(v, c.window, vp.x, c.window.h - vp.y, x, y);
    EXPECT_EQ(x, 0.0);
    EXPECT_EQ(y, 0.0);
    point_at(v, c.window, vp.x + vp.w, c.window.h - vp.y - vp.h, x, y);
    EXPECT_EQ(x, 81.0);
    EXPECT_EQ(y, 61.0);
    if (vp.x > 0) {
        point_at(v, c.window, vp.x / 2, c.window.h / 2, x, y);
        EXPECT_LT(x, 0.0);
        point_at(v, c.window, c.window.w - 1 - vp.x / 2, c.window.h / 2, x, y);
        EXPECT_GT(x, 81.0);
    }
    if (vp.y > 0) {
        point_at(v, c.window, c.window.w / 2, c.window.h - vp.y / 2, x, y);
        EXPECT_LT(y, 0.0);
        point_at(v, c.window, c.window.w / 2, vp.y / 2, x, y);
        EXPECT_GT(y, 61.0);
    }
}

// 1000 x 500: 500 / 61 pixels a unit, 663.9 across. 500 x 1000: 500 / 81
// a unit, 376.5 up.
INSTANTIATE_TEST_SUITE_P(
    View, Letterbox,
    ::testing::Values(LetterboxCase{"wide", {1000, 500}, {168, 0, 664, 500}},
                      LetterboxCase{"tall", {500, 1000}, {0, 311, 500, 377}},
                      LetterboxCase{"default_window", {800, 600}, {1, 0, 797, 600}},
                      LetterboxCase{"the_fields_own_shape", {810, 610}, {0, 0, 810, 610}},
                      LetterboxCase{"one_pixel", {1, 1}, {0, 0, 1, 1}},
                      LetterboxCase{"a_line", {1000, 1}, {499, 0, 1, 1}}),
    [](const ::testing::TestParamInfo<LetterboxCase>& info) {
        return std::string(info.param.name);
    });

struct InverseCase {
    const char* name;
    int keep_aspect;
    WindowSize window;
    int notches, mx, my;  // zoomed at this pixel
    int right, up;        // then panned
};

void PrintTo(const InverseCase& c, std::ostream* os)
{
    *os << c.name;
}

class ProjectionInverse : public ::testing::TestWithParam<InverseCase> {};

// The pixel that the field's projection (gluOrtho2D of view_rect into the
// viewport, as GL computes it) puts a field point in maps back to that point
// within one pixel, and the float rounding of the result.
TEST_P(ProjectionInverse, WindowToWorldUndoesTheProjection)
{
    const InverseCase& c = GetParam();
    View v = whole_view(c.keep_aspect);
    view_zoom_at(v, c.window, c.mx, c.my, c.notches);
    view_pan(v, c.right, c.up);
    const FieldRect r = view_rect(v);
    const Viewport vp = view_viewport(v, c.window);
    // Field units per pixel, and a float's rounding of coordinates below 128.
    const double unit_x = (r.x1 - r.x0) / vp.w;
    const double unit_y = (r.y1 - r.y0) / vp.h;
    const double rounding = 8e-6;
    int checked = 0;
    for (int i = 0; i <= 20; ++i) {
        for (int j = 0; j <= 20; ++j) {
            const double fx = r.x0 + (r.x1 - r.x0) * (i + 0.37) / 21.0;
            const double fy = r.y0 + (r.y1 - r.y0) * (j + 0.61) / 21.0;
            // Normalised device coordinates, then window coordinates (y up).
            const double nx = 2.0 * (fx - r.x0) / (r.x1 - r.x0) - 1.0;
            const double ny = 2.0 * (fy - r.y0) / (r.y1 - r.y0) - 1.0;
            const double wx = vp.x + (nx + 1.0) * 0.5 * vp.w;
            const double wy = vp.y + (ny + 1.0) * 0.5 * vp.h;
            // The pixel holding it, row 0 at the top.
            const int mx = static_cast<int>(std::floor(wx));
            const int my = c.window.h - 1 - static_cast<int>(std::floor(wy));
            double x = 0.0;
            double y = 0.0;
            point_at(v, c.window, mx, my, x, y);
            EXPECT_NEAR(x, fx, unit_x + rounding) << i << ", " << j;
            EXPECT_NEAR(y, fy, unit_y + rounding) << i << ", " << j;
            ++checked;
        }
    }
    EXPECT_EQ(checked, 441);
}

INSTANTIATE_TEST_SUITE_P(
    View, ProjectionInverse,
    ::testing::Values(InverseCase{"whole", 0, {800, 600}, 0, 0, 0, 0, 0},
                      InverseCase{"zoomed", 0, {800, 600}, 3, 200, 150, 0, 0},
                      InverseCase{"zoomed_and_panned", 0, {800, 600}, 7, 600, 500, -2, 3},
                      InverseCase{"at_the_limit", 0, {1600, 600}, view_max_notches, 1, 1, 1, 0},
                      InverseCase{"kept_aspect_wide", 1, {1000, 500}, 2, 500, 250, 1, -1},
                      InverseCase{"kept_aspect_tall", 1, {500, 1000}, 5, 100, 400, 0, 2},
                      InverseCase{"kept_aspect_whole", 1, {1000, 500}, 0, 0, 0, 0, 0}),
    [](const ::testing::TestParamInfo<InverseCase>& info) {
        return std::string(info.param.name);
    });

}  // namespace
