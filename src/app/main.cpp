// Brennic: start-up, the GLUT callbacks and the frame loop.
#include <GL/glut.h>
#include <GL/freeglut_ext.h>

#include <cstdarg>
#include <cstdio>
#include <cstdlib>
#include <iostream>
#include <memory>
#include <string>

#include "app/draw.h"
#include "app/frame.h"
#include "app/input.h"
#include "app/scene_actions.h"
#include "app/screen_fit.h"
#include "app/startup_errors.h"
#include "app/swap_interval.h"
#include "app/x11_keys.h"
#include "config/settings.h"
#include "sim/world.h"

namespace {

// The program's single instances, alive from start-up to the end of the process.
Settings settings;
std::unique_ptr<World> world;
FrameLoop frame_loop;
InputState input;
WindowSize window_size;
char title[160];
std::string program_name = "brennic";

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

// freeglut's fatal errors (no display, above all): one line of ours, exit 1.
void on_glut_error(const char* format, va_list args)
{
    char message[512];
    std::vsnprintf(message, sizeof message, format, args);
    std::fprintf(stderr, "%s\n",
                 startup_error_line(message, std::getenv("DISPLAY"), program_name).c_str());
    std::exit(1);
}

void on_display()
{
    frame_begin(frame_loop, glutGet(GLUT_ELAPSED_TIME));
    const Modifiers mods = modifier_keys_read();
    PointerButtons buttons;
    if (pointer_buttons_read(buttons)) release_lost_buttons(input, buttons);
    dispatch_pointer_actions(*world, input, mods);
    if (frame_take_step(frame_loop)) physics_step(*world);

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

    settings = load_settings(find_config(argc > 0 && argv[0] != nullptr ? argv[0] : "",
                                         std::getenv("XDG_CONFIG_HOME"), std::getenv("HOME"),
                                         config_file_readable));

    if (argc > 0 && argv[0] != nullptr && *argv[0] != '\0') program_name = argv[0];
    glutInitErrorFunc(on_glut_error);
    glutInit(&argc, argv);
    glutInitDisplayMode(GLUT_DOUBLE | GLUT_RGB);

    // A scene file that exists replaces config.ini's settings with its own.
    const std::string scene_path = scene_path_from_args(argc, argv);
    world = std::make_unique<World>();
    const bool scene_loaded = open_startup_scene(*world, scene_path) == StartupScene::loaded;
    if (scene_loaded) settings = world->settings;
    fit_window_to_screen(settings, glutGet(GLUT_SCREEN_WIDTH), glutGet(GLUT_SCREEN_HEIGHT),
                         std::cerr);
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

    if (scene_loaded) {
        world->settings.window_w = settings.window_w;
        world->settings.window_h = settings.window_h;
        report_scene_loaded(*world, scene_path);
    } else {
        world_init(*world, settings);
    }

    input = InputState{};
    frame_loop_init(frame_loop, settings.max_fps, 0);
    set_stats_title(TitleFigures{});
    frame_loop.last_time = glutGet(GLUT_ELAPSED_TIME);
    glutMainLoop();
    return 0;
}
