// Draws a pile of 10 000 particles through zoomed and panned views, each
// view twice: as the program draws it (draw_field_in_view, which leaves out
// what lies outside the view) and with every particle and joint sent
// (draw_field), in the same projection and viewport. Compares the two
// pictures pixel by pixel and prints one line per view; exits 0 when every
// pair is identical. For the end-to-end test of the view.
// Usage: brennic_view_probe
#include <GL/glut.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <vector>

#include "app/draw.h"
#include "app/view.h"
#include "app/view_draw.h"
#include "sim/scene.h"

namespace {

constexpr int window_w = 1000;
constexpr int window_h = 700;

std::unique_ptr<World> world;
Settings settings;
int frames = 0;

std::vector<unsigned char> pixels(WindowSize window)
{
    std::vector<unsigned char> rgb(static_cast<std::size_t>(window.w) * window.h * 3);
    glPixelStorei(GL_PACK_ALIGNMENT, 1);
    glReadBuffer(GL_BACK);
    glReadPixels(0, 0, window.w, window.h, GL_RGB, GL_UNSIGNED_BYTE, rgb.data());
    return rgb;
}

// Both pictures of one view in a window of this size (the window's lower
// left part, its viewport set as a reshape sets it); true when they agree.
bool same_pictures(const View& view, WindowSize window)
{
    glViewport(0, 0, window.w, window.h);
    view_load_projection(view);
    draw_field_in_view(*world, -1, view, window);
    const std::vector<unsigned char> drawn = pixels(window);

    const Viewport vp = view_viewport(view, window);
    glViewport(vp.x, vp.y, vp.w, vp.h);
    draw_field(*world);
    const std::vector<unsigned char> every = pixels(window);
    glViewport(0, 0, window.w, window.h);

    const FieldRect r = view_rect(view);
    int inside = 0;
    for (int i = 0; i < world->particle_count; ++i) {
        const Particle& p = world->particles[i];
        inside += p.x >= r.x0 && p.x <= r.x1 && p.y >= r.y0 && p.y <= r.y1;
    }
    long lit = 0;
    long differ = 0;
    for (std::size_t k = 0; k < drawn.size(); k += 3) {
        lit += every[k] != 0 || every[k + 1] != 0 || every[k + 2] != 0;
        differ += std::memcmp(&drawn[k], &every[k], 3) != 0;
    }
    std::printf("%dx%d keep_aspect=%d zoom %.2f at (%.2f, %.2f): %d centres inside, %ld pixels "
                "lit, %ld differ\n",
                window.w, window.h, view.keep_aspect ? 1 : 0, view_zoom(view), r.x0, r.y0,
                inside, lit, differ);
    return differ == 0 && lit > 0;
}

void on_display()
{
    // The first frames may come before the window is mapped.
    if (++frames < 10) {
        glutSwapBuffers();
        return;
    }
    struct Shape {
        WindowSize window;
        int keep_aspect;
    };
    int failed = 0;
    for (const Shape& shape : {Shape{{800, 600}, 0}, Shape{{1000, 500}, 1}, Shape{{500, 700}, 1},
                               Shape{{1000, 700}, 0}}) {
        Settings s = settings;
        s.keep_aspect = shape.keep_aspect;
        const WindowSize w = shape.window;
        for (const int notches : {1, 4, 9, view_max_notches}) {
            // About points in the pile near the floor, then panned along it.
            for (const int k : {1, 3}) {
                View view = view_for(s);
                view_zoom_at(view, w, w.w * k / 4, w.h * 9 / 10, notches);
                if (!same_pictures(view, w)) ++failed;
                view_pan(view, 3 - 2 * k, 1);
                if (!same_pictures(view, w)) ++failed;
            }
        }
    }
    std::exit(failed == 0 ? 0 : 1);
}

void on_idle()
{
    glutPostRedisplay();
}

}  // namespace

int main(int argc, char** argv)
{
    glutInit(&argc, argv);
    settings = scene_settings_for(max_particles);
    world = std::make_unique<World>();
    world_init(*world, settings, 1);
    build_floor_pile(*world, max_particles);
    settle(*world, 300);
    glutInitDisplayMode(GLUT_DOUBLE | GLUT_RGB);
    glutInitWindowSize(window_w, window_h);
    glutCreateWindow("view probe");
    glutDisplayFunc(on_display);
    glutIdleFunc(on_idle);
    glClearColor(0.0f, 0.0f, 0.0f, 0.0f);
    glutMainLoop();
    return 1;
}
