// Brennic: start-up, the GLUT callbacks and the frame loop.
#include <GL/glut.h>

#include <chrono>
#include <cstdio>
#include <memory>
#include <thread>

#include "app/draw.h"
#include "app/frame.h"
#include "app/input.h"
#include "app/swap_interval.h"
#include "app/x11_keys.h"
#include "config/settings.h"
#include "sim/step_threads.h"
#include "sim/world.h"

namespace {

// The program's single instances, alive from start-up to the end of the process.
Settings settings;
std::unique_ptr<World> world;
FrameLoop frame_loop;
FrameLimiter frame_limiter;
StepThreads physics_threads;
InputState input;
WindowSize window_size;
char title[160];

const char* gl_text(GLenum name)
{
    const GLubyte* text = glGetString(name);
    return text != nullptr ? reinterpret_cast<const char*>(text) : "";
}

void set_stats_title(const TitleFigures& figures)
{
    format_title(title, sizeof title, figures, world->particle_count, world->joint_count);
    glutSetWindowTitle(title);
}

// Holds a configured window size to the screen's: X and the GL driver fail on
// windows far beyond it (sizes past 65535 do not even fit the protocol).
int fit_to_screen(int configured, int screen, const char* key)
{
    if (screen <= 0 || configured <= screen) return configured;
    std::fprintf(stderr, "config.ini: %s=%d is larger than the screen, using %s=%d\n", key,
                 configured, key, screen);
    return screen;
}

// Sleeps until the next frame is due under frame_limit; GLUT's clock counts
// whole milliseconds, too coarse for 16.67 ms frames.
void hold_frame_limit()
{
    using Ms = std::chrono::duration<double, std::milli>;
    const double now = Ms(std::chrono::steady_clock::now().time_since_epoch()).count();
    const double wait = frame_limiter_delay(frame_limiter, now);
    if (wait > 0.0) std::this_thread::sleep_for(Ms(wait));
}

void on_display()
{
    hold_frame_limit();
    frame_begin(frame_loop, glutGet(GLUT_ELAPSED_TIME));
    dispatch_pointer_actions(*world, input, modifier_keys_read());
    for (int steps = frame_take_step(frame_loop); steps > 0; --steps)
        physics_step(*world, physics_threads);

    const int t1 = glutGet(GLUT_ELAPSED_TIME);
    draw_world(*world);
    const int t2 = glutGet(GLUT_ELAPSED_TIME);

    TitleFigures figures;
    if (frame_end(frame_loop, t1, t2, figures)) set_stats_title(figures);
}

void on_idle()
{
    glutPostRedisplay();
}

void on_reshape(int w, int h)
{
    glViewport(0, 0, w, h);
    window_size = WindowSize{w, h};
}

void on_mouse(int button, int state, int mx, int my)
{
    on_mouse(input, settings, window_size, button, state, mx, my);
}

void on_motion(int mx, int my)
{
    on_motion(input, settings, window_size, mx, my);
}

}  // namespace

int main(int argc, char** argv)
{
    // Line-buffered, so the banner reaches a file or pipe at once.
    std::setvbuf(stdout, nullptr, _IOLBF, 0);

    settings = load_settings(config_path_for(argc > 0 && argv[0] != nullptr ? argv[0] : ""));

    // Without a display glutInit reports it on standard error and exits non-zero.
    glutInit(&argc, argv);
    glutInitDisplayMode(GLUT_DOUBLE | GLUT_RGB);
    settings.window_w = fit_to_screen(settings.window_w, glutGet(GLUT_SCREEN_WIDTH), "window_w");
    settings.window_h = fit_to_screen(settings.window_h, glutGet(GLUT_SCREEN_HEIGHT), "window_h");
    glutInitWindowSize(settings.window_w, settings.window_h);
    window_size = WindowSize{settings.window_w, settings.window_h};
    glutCreateWindow(init_title);

    std::printf("%s\n", "Brennic v 1.04");
    std::printf("OpenGL Info:\n");
    std::printf("- Vendor:     %s\n", gl_text(GL_VENDOR));
    std::printf("- Renderer:   %s\n", gl_text(GL_RENDERER));
    std::printf("- Version:    %s\n", gl_text(GL_VERSION));
    std::printf("- Extensions: %s\n", gl_text(GL_EXTENSIONS));

    glutDisplayFunc(on_display);
    glutIdleFunc(on_idle);
    glutReshapeFunc(on_reshape);
    glutMouseFunc(on_mouse);
    glutMotionFunc(on_motion);

    glClearColor(0.0f, 0.0f, 0.0f, 0.0f);
    gluOrtho2D(0.0, settings.field_w + 1.0, 0.0, settings.field_h + 1.0);
    disable_swap_wait();
    modifier_keys_open();

    world = std::make_unique<World>();
    world_init(*world, settings);
    step_threads_start(physics_threads, step_threads_for_setting(settings.threads, usable_cpus()),
                       settings.threads);

    input = InputState{};
    frame_loop_init(frame_loop, settings.max_fps, 0, settings.steps_per_frame);
    frame_limiter_init(frame_limiter, settings.frame_limit);
    set_stats_title(TitleFigures{});
    frame_loop.last_time = glutGet(GLUT_ELAPSED_TIME);
    glutMainLoop();
    return 0;
}
