// The frame at a full world against a minimal loop that draws the same
// octagons and lines and swaps, in one GLUT window and one run: the figure is
// a ratio, what our frame costs beyond what the renderer itself needs. Then
// the frame zoomed in on the pile against the frame with the whole field, and
// the frame with the settings panel shown against the same frame with it
// hidden, which is the program's frame as it runs by default.
//
//   brennic_frame_bench [frames_per_round [rounds]]
//
// Frames are driven here, one glutMainLoopEvent per frame for the window's
// events, since glutMainLoop never returns.
#include <GL/freeglut.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <vector>

#include "app/controls.h"
#include "app/draw.h"
#include "app/frame.h"
#include "app/input.h"
#include "app/octagon.h"
#include "app/panel.h"
#include "app/strokes.h"
#include "app/swap_interval.h"
#include "app/view.h"
#include "app/view_draw.h"
#include "app/x11_keys.h"
#include "sim/scene.h"

namespace {

using Clock = std::chrono::steady_clock;

constexpr int scene_n = max_particles;
// The full pile stops sinking after about 1 500 steps.
constexpr int settle_steps = 2000;
constexpr int warmup_frames = 5;

double ms_since(Clock::time_point t0)
{
    return std::chrono::duration<double, std::milli>(Clock::now() - t0).count();
}

// The program's frame, stage by stage: clock, keys (none pressed), stroke
// and pointer actions (no button held), at most one physics step, drawing
// with the swap through the view, statistics title.
struct RealFrame {
    World& world;
    History& history;
    View view;
    WindowSize window;
    FrameLoop loop;
    InputState input;
    Controls controls{};
    KeyInput keys{};
    char title[160];
    Strokes strokes{};
    WorldChanges changes{};  // a kept past of no length: the frame without it
    double pointer_ms = 0;  // both summed over the timed frames
    double physics_ms = 0;
    int steps = 0;
    // The settings panel, drawn as the program draws it (hidden unless
    // controls.panel_shown), when set.
    Panel* panel = nullptr;
    PanelHost* host = nullptr;
    TitleFigures figures{};

    void run()
    {
        const Clock::time_point start = Clock::now();
        frame_begin(loop, glutGet(GLUT_ELAPSED_TIME));
        run_key_actions(controls, keys, changes, world, history, loop.last_time);
        const Modifiers mods = modifier_keys_read();
        PointerButtons buttons;
        if (any_button_held(input) && pointer_buttons_read(buttons))
            release_lost_buttons(input, buttons);
        run_strokes(strokes, controls, changes, world, history, input, world.settings,
                    StrokeFrame{mods, loop.last_time, loop.step_interval_ms});
        const Clock::time_point pointer_done = Clock::now();
        for (int due = physics_steps_due(controls, loop); due > 0; --due) {
            physics_step(world);
            ++steps;
        }
        pointer_ms += std::chrono::duration<double, std::milli>(pointer_done - start).count();
        physics_ms += ms_since(pointer_done);
        const int t1 = glutGet(GLUT_ELAPSED_TIME);
        draw_field_in_view(world, controls.join_mark, view, window);
        if (host != nullptr) panel_frame(*panel, *host, figures, mods);
        glutSwapBuffers();
        const int t2 = glutGet(GLUT_ELAPSED_TIME);
        if (frame_end(loop, t1, t2, figures)) {
            format_title(title, sizeof title, figures, world.particle_count, world.joint_count);
            glutSetWindowTitle(title);
        }
    }
};

// The same primitives from arrays filled before the round: one line loop per
// particle in its colour, then every joint in one block of lines.
struct MinimalFrame {
    std::vector<float> octagons;  // 8 vertices per particle, field units
    std::vector<int> moving;
    std::vector<float> lines;  // 2 vertices per joint

    void capture(const World& world)
    {
        octagons.resize(static_cast<std::size_t>(world.particle_count) * octagon_vertex_count * 2);
        moving.resize(static_cast<std::size_t>(world.particle_count));
        for (int i = 0; i < world.particle_count; ++i) {
            const Particle& p = world.particles[i];
            float xy[octagon_vertex_count][2];
            octagon_vertices(p.x, p.y, p.radius, xy);
            std::copy(&xy[0][0], &xy[0][0] + octagon_vertex_count * 2,
                      octagons.begin() + static_cast<std::ptrdiff_t>(i) * octagon_vertex_count * 2);
            moving[static_cast<std::size_t>(i)] = p.moving;
        }
        lines.clear();
        for (int j = 0; j < world.joint_count; ++j) {
            const Particle& a = world.particles[world.joints[j].a];
            const Particle& b = world.particles[world.joints[j].b];
            lines.insert(lines.end(), {a.x, a.y, b.x, b.y});
        }
    }

    void run() const
    {
        glClear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT);
        const float* v = octagons.data();
        for (const int m : moving) {
            glColor3f(m ? 0.0f : 1.0f, m ? 1.0f : 0.0f, 0.0f);
            glBegin(GL_LINE_LOOP);
            for (int k = 0; k < octagon_vertex_count; ++k, v += 2) glVertex2fv(v);
            glEnd();
        }
        glColor3f(0.0f, 0.0f, 1.0f);
        glBegin(GL_LINES);
        for (std::size_t k = 0; k < lines.size(); k += 2) glVertex2fv(&lines[k]);
        glEnd();
        glutSwapBuffers();
    }
};

// The panel alone over a cleared window, or the clear alone: what drawing
// the panel costs, without the field's much larger and noisier share.
struct PanelOnlyFrame {
    Panel& panel;
    PanelHost& host;
    bool draw;

    void run() const
    {
        glClear(GL_COLOR_BUFFER_BIT);
        if (draw) panel_frame(panel, host, TitleFigures{}, Modifiers{false, false, false});
        glutSwapBuffers();
    }
};

// Milliseconds per frame over a batch, the queue drained at its end.
template <class Frame>
double batch_ms(Frame& frame, int frames)
{
    const Clock::time_point start = Clock::now();
    for (int k = 0; k < frames; ++k) {
        glutMainLoopEvent();
        frame.run();
    }
    glFinish();
    return ms_since(start) / frames;
}

double median(std::vector<double> v)
{
    std::sort(v.begin(), v.end());
    const std::size_t m = v.size() / 2;
    return v.size() % 2 != 0 ? v[m] : 0.5 * (v[m - 1] + v[m]);
}

const char* gl_text(GLenum name)
{
    const GLubyte* text = glGetString(name);
    return text != nullptr ? reinterpret_cast<const char*>(text) : "";
}

void on_display() {}

void on_reshape(int w, int h)
{
    glViewport(0, 0, w, h);
}

}  // namespace

int main(int argc, char** argv)
{
    glutInit(&argc, argv);
    const int frames = argc > 1 ? std::max(1, std::atoi(argv[1])) : 10;
    const int rounds = argc > 2 ? std::max(1, std::atoi(argv[2])) : 9;

    const Settings settings = scene_settings_for(scene_n);
    glutInitDisplayMode(GLUT_DOUBLE | GLUT_RGB);
    glutInitWindowSize(settings.window_w, settings.window_h);
    glutCreateWindow("brennic frame benchmark");
    glutDisplayFunc(on_display);
    glutReshapeFunc(on_reshape);
    glClearColor(0.0f, 0.0f, 0.0f, 0.0f);
    const View whole = view_for(settings);
    view_load_projection(whole);
    disable_swap_wait();
    modifier_keys_open();

    auto world = std::make_unique<World>();
    world_init(*world, settings, 1);
    build_floor_pile(*world, scene_n);
    settle(*world, settle_steps);

    std::printf("renderer: %s (%s, %s)\n", gl_text(GL_RENDERER), gl_text(GL_VENDOR),
                gl_text(GL_VERSION));
    std::printf("scene: %d particles, %d joints, field %d x %d, window %d x %d\n",
                world->particle_count, world->joint_count, settings.field_w, settings.field_h,
                settings.window_w, settings.window_h);

    History history;
    history_init(history);
    const WindowSize window{settings.window_w, settings.window_h};
    RealFrame real{*world,     history,    whole, window, FrameLoop{}, InputState{},
                   Controls{}, KeyInput{}, {}};
    frame_loop_init(real.loop, settings.max_fps, glutGet(GLUT_ELAPSED_TIME));
    MinimalFrame minimal;
    minimal.capture(*world);

    // The same frame with the panel: hidden (as the program starts), shown.
    Settings running = settings;
    FrameLimiter limiter{};
    ThreadedStep threads;
    std::string scene_path = "brennic-scene.txt", config_path, user_config;
    RealFrame hidden{*world,     history,    whole, window, FrameLoop{}, InputState{},
                     Controls{}, KeyInput{}, {}};
    RealFrame shown{*world,     history,    whole, window, FrameLoop{}, InputState{},
                    Controls{}, KeyInput{}, {}};
    shown.controls.panel_shown = true;
    Panel panel_hidden{}, panel_shown{};
    for (Panel* p : {&panel_hidden, &panel_shown})
        panel_reshape(*p, settings.window_w, settings.window_h);
    PanelHost host_hidden{hidden.changes, *world,      running,    hidden.controls,
                          history,        hidden.loop, limiter,    threads,
                          scene_path,     config_path, user_config};
    PanelHost host_shown{shown.changes, *world,      running,    shown.controls,
                         history,       shown.loop,  limiter,    threads,
                         scene_path,    config_path, user_config};
    hidden.panel = &panel_hidden;
    hidden.host = &host_hidden;
    shown.panel = &panel_shown;
    shown.host = &host_shown;
    for (RealFrame* f : {&hidden, &shown})
        frame_loop_init(f->loop, settings.max_fps, glutGet(GLUT_ELAPSED_TIME));

    batch_ms(real, warmup_frames);
    batch_ms(minimal, warmup_frames);
    batch_ms(hidden, warmup_frames);
    batch_ms(shown, warmup_frames);

    // Alternating rounds, each ratio taken between neighbours, so drift in the
    // machine's load touches both loops alike.
    std::vector<double> real_ms, minimal_ms, ratios;
    real.pointer_ms = real.physics_ms = 0;
    real.steps = 0;
    std::printf("%5s %12s %12s %8s\n", "round", "frame ms", "minimal ms", "ratio");
    for (int r = 0; r < rounds; ++r) {
        real_ms.push_back(batch_ms(real, frames));
        minimal.capture(*world);
        minimal_ms.push_back(batch_ms(minimal, frames));
        ratios.push_back(real_ms.back() / minimal_ms.back());
        std::printf("%5d %12.3f %12.3f %8.3f\n", r + 1, real_ms.back(), minimal_ms.back(),
                    ratios.back());
    }

    const int timed = frames * rounds;
    double frame_sum = 0;
    for (const double ms : real_ms) frame_sum += ms * frames;
    const double pointer = real.pointer_ms / timed;
    const double physics = real.physics_ms / timed;
    std::printf("frame:           %.3f ms (median of %d rounds of %d frames)\n", median(real_ms),
                rounds, frames);
    std::printf("minimal loop:    %.3f ms\n", median(minimal_ms));
    std::printf("ratio:           %.3f (median of the rounds' ratios)\n", median(ratios));
    std::printf("pointer:         %.3f ms per frame\n", pointer);
    std::printf("physics:         %.3f ms per frame (%d steps in %d frames)\n", physics,
                real.steps, timed);
    std::printf("pointer+physics: %.1f %% of the frame\n",
                100.0 * (real.pointer_ms + real.physics_ms) / frame_sum);

    // Zoomed about a point in the pile near the floor, in rounds alternating
    // with the whole field.
    std::printf("%8s %10s %12s %12s %8s\n", "zoom", "particles", "zoomed ms", "whole ms",
                "ratio");
    for (const int notches : {3, 6, 12, view_max_notches}) {
        View zoomed = whole;
        view_zoom_at(zoomed, window, window.w / 2, window.h * 9 / 10, notches);
        const FieldRect r = view_rect(zoomed);
        int inside = 0;
        for (int i = 0; i < world->particle_count; ++i) {
            const Particle& p = world->particles[i];
            inside += p.x >= r.x0 && p.x <= r.x1 && p.y >= r.y0 && p.y <= r.y1;
        }
        std::vector<double> zoomed_ms, whole_ms, zoom_ratios;
        for (int k = 0; k < rounds; ++k) {
            real.view = zoomed;
            view_load_projection(zoomed);
            zoomed_ms.push_back(batch_ms(real, frames));
            real.view = whole;
            view_load_projection(whole);
            whole_ms.push_back(batch_ms(real, frames));
            zoom_ratios.push_back(zoomed_ms.back() / whole_ms.back());
        }
        std::printf("%7.1fx %10d %12.3f %12.3f %8.3f\n", view_zoom(zoomed), inside,
                    median(zoomed_ms), median(whole_ms), median(zoom_ratios));
    }

    std::vector<double> hidden_ms, shown_ms, panel_ratios;
    std::printf("%5s %12s %12s %8s\n", "round", "hidden ms", "shown ms", "ratio");
    for (int r = 0; r < rounds; ++r) {
        hidden_ms.push_back(batch_ms(hidden, frames));
        shown_ms.push_back(batch_ms(shown, frames));
        panel_ratios.push_back(shown_ms.back() / hidden_ms.back());
        std::printf("%5d %12.3f %12.3f %8.3f\n", r + 1, hidden_ms.back(), shown_ms.back(),
                    panel_ratios.back());
    }
    std::printf("panel hidden:    %.3f ms (median)\n", median(hidden_ms));
    std::printf("panel shown:     %.3f ms (median)\n", median(shown_ms));
    std::printf("shown / hidden:  %.3f (median of the rounds' ratios)\n", median(panel_ratios));

    // A paused world, so the panel's frames leave it as it is.
    shown.controls.paused = true;
    PanelOnlyFrame clear_only{panel_shown, host_shown, false};
    PanelOnlyFrame panel_only{panel_shown, host_shown, true};
    std::vector<double> clear_ms, panel_ms;
    for (int r = 0; r < rounds; ++r) {
        clear_ms.push_back(batch_ms(clear_only, 10 * frames));
        panel_ms.push_back(batch_ms(panel_only, 10 * frames));
    }
    const double panel_cost = median(panel_ms) - median(clear_ms);
    std::printf("clear + swap:    %.3f ms (median)\n", median(clear_ms));
    std::printf("panel + clear:   %.3f ms (median)\n", median(panel_ms));
    std::printf("panel alone:     %.3f ms, %.1f %% of the hidden frame\n", panel_cost,
                100.0 * panel_cost / median(hidden_ms));
    return 0;
}
