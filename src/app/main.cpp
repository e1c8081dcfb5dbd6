// Brennic: start-up, the GLUT callbacks and the frame loop.
#include <GL/glut.h>
#include <GL/freeglut_ext.h>

#include <chrono>
#include <cstdarg>
#include <cstdio>
#include <cstdlib>
#include <iostream>
#include <memory>
#include <sstream>
#include <string>
#include <thread>

#include "app/controls.h"
#include "app/draw.h"
#include "app/frame.h"
#include "app/input.h"
#include "app/join_key.h"
#include "app/key_input.h"
#include "app/key_map.h"
#include "app/overlay.h"
#include "app/overlay_draw.h"
#include "app/panel.h"
#include "app/panel_model.h"
#include "app/recording.h"
#include "app/rewind.h"
#include "app/scene_actions.h"
#include "app/screenshot.h"
#include "app/screen_fit.h"
#include "app/startup_errors.h"
#include "app/strokes.h"
#include "app/swap_interval.h"
#include "app/view.h"
#include "app/view_draw.h"
#include "app/world_changes.h"
#include "app/x11_keys.h"
#include "app/x11_screen.h"
#include "config/settings.h"
#include "sim/history.h"
#include "sim/threaded_step.h"
#include "sim/world.h"

static_assert(special_key_f1 == GLUT_KEY_F1, "the key map's F1 is GLUT's");
static_assert(special_key_left == GLUT_KEY_LEFT && special_key_up == GLUT_KEY_UP &&
                  special_key_right == GLUT_KEY_RIGHT && special_key_down == GLUT_KEY_DOWN &&
                  special_key_home == GLUT_KEY_HOME,
              "the key map's arrows and Home are GLUT's");
static_assert(button_left == GLUT_LEFT_BUTTON && button_middle == GLUT_MIDDLE_BUTTON &&
                  button_right == GLUT_RIGHT_BUTTON,
              "the input's buttons are GLUT's");

namespace {

// The program's single instances, alive from start-up to the end of the process.
Settings settings;
std::unique_ptr<World> world;
FrameLoop frame_loop;
FrameLimiter frame_limiter;
ThreadedStep physics_threads;
InputState input;
WindowSize window_size;
View view;
int projection_changes = 0;  // view.changes when the projection was last set
char title[160];
std::string program_name = "brennic";
Controls controls;
KeyInput keys;
Strokes strokes;
History history;
WorldChanges changes;  // the one way the shell changes the world, and the kept past
Playback playback;
Recording recording;
TitleFigures last_figures;
HelpText help_text;
HelpPage help_page;
// The pointer's latest window pixel from any mouse or key event.
struct PointerSpot {
    int mx, my;
    bool seen;
};
PointerSpot pointer_spot{0, 0, false};
std::string scene_path;  // the scene file S writes and L reads
std::string config_path;       // the config.ini read at start
std::string user_config_file;  // the user's own, which the panel's Save settings writes
Panel panel;

const char* gl_text(GLenum name)
{
    const GLubyte* text = glGetString(name);
    return text != nullptr ? reinterpret_cast<const char*>(text) : "";
}

void set_stats_title(const TitleFigures& figures)
{
    format_title(title, sizeof title, figures, world->particle_count, world->joint_count);
    glutSetWindowTitle(title);
    last_figures = figures;
}

void draw_overlays(Modifiers mods)
{
    if (controls.help_shown) {
        help_text_build(help_text, HelpStatus{last_figures, world->particle_count,
                                              world->joint_count, mods, controls.paused,
                                              history.undo_count, history.redo_count});
        const TextCells cells = help_cells(window_size);
        help_layout(help_page, help_text, controls.help_page, cells.columns, cells.rows);
        controls.help_page = help_page.page;
        controls.help_pages = help_page.page_count;
        draw_help(help_page, window_size);
    }
    if (controls.paused) draw_paused_mark(window_size);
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

// Runs action(out, err), an action that reports in console lines: they go
// to standard output and error as they would have, and the last one also to
// the message line.
template <typename Action>
bool run_reported(Action action)
{
    std::ostringstream out, err;
    const bool ok = action(out, err);
    std::cout << out.str() << std::flush;
    std::cerr << err.str() << std::flush;
    const std::string shown = ok ? out.str() : err.str();
    message_post(controls.message, ok ? MessageKind::normal : MessageKind::failure, shown.c_str());
    return ok;
}

// S and L, carried out before the pointer acts; then the step rate and the
// other settings, which a load, or an undo or redo across one or across a
// change in the panel, may have changed.
void run_scene_file_actions()
{
    if (controls.save_wanted)
        run_reported([](std::ostream& out, std::ostream& err) {
            return save_scene_action(*world, scene_path, out, err);
        });
    if (controls.load_wanted && run_reported([](std::ostream& out, std::ostream& err) {
            return load_scene_action(changes, *world, frame_loop, history, scene_path, out, err);
        }))
        world_replaced(controls);
    controls.save_wanted = false;
    controls.load_wanted = false;
    follow_world_settings(*world, settings, frame_loop, frame_limiter, physics_threads);
    world_changes_follow_settings(changes, *world);
}

// V, carried out where the kept past is.
void run_record_action()
{
    if (!controls.record_wanted) return;
    controls.record_wanted = false;
    run_reported([](std::ostream& out, std::ostream& err) {
        return record_action(recording, changes, *world, ".", out, err);
    });
}

// R and Home, and the arrows: the view moves under the pointer, and the
// cursor goes with what is drawn under it.
void run_view_actions()
{
    const int before = view.changes;
    // keep_aspect changed in the panel, or by an undo across such a change.
    if (view.keep_aspect != (settings.keep_aspect != 0)) {
        view.keep_aspect = settings.keep_aspect != 0;
        ++view.changes;
    }
    if (controls.view_reset_wanted) view_reset(view);
    view_pan(view, controls.pan_right, controls.pan_up);
    controls.view_reset_wanted = false;
    controls.pan_right = 0;
    controls.pan_up = 0;
    if (view.changes != before) cursor_follow_view(input, view, window_size);
}

// Esc and Q: the console flushed, the process ended without the static
// destructors, which join the physics workers one by one and on a busy
// machine can hold the exit for seconds; nothing else is left to release.
[[noreturn]] void quit_now()
{
    std::fflush(nullptr);
    std::_Exit(0);
}

using Ms = std::chrono::duration<double, std::milli>;

// GLUT's clock counts whole milliseconds: too coarse for frame times that are
// no whole number of them, and for a step that can take less than one.
double fine_clock_ms()
{
    return Ms(std::chrono::steady_clock::now().time_since_epoch()).count();
}

// Sleeps until the next frame is due under frame_limit.
void hold_frame_limit()
{
    const double wait = frame_limiter_delay(frame_limiter, fine_clock_ms());
    if (wait > 0.0) std::this_thread::sleep_for(Ms(wait));
}

// The steps due, either way, each timed, until the frame's physics time is
// spent or no step is left to take.
void run_physics_steps()
{
    StepBudget budget = step_budget_for(physics_steps_due(controls, frame_loop));
    double before = fine_clock_ms();
    while (step_budget_allows(budget)) {
        if (!world_step(controls, changes, playback, *world, physics_threads, controls.steps_back))
            break;
        const double after = fine_clock_ms();
        step_budget_spend(budget, after - before);
        before = after;
    }
    frame_drop_steps(frame_loop, budget);
}

void on_display()
{
    frame_begin(frame_loop, glutGet(GLUT_ELAPSED_TIME));
    if (pointer_spot.seen)
        window_to_world(view, window_size, pointer_spot.mx, pointer_spot.my, controls.pointer_x,
                        controls.pointer_y);
    run_key_actions(controls, keys, changes, *world, history, frame_loop.last_time);
    // A recording under way is written before the program ends.
    if (controls.quit_wanted && recording.on) controls.record_wanted = true;
    run_record_action();
    if (controls.quit_wanted) quit_now();
    run_scene_file_actions();
    run_view_actions();
    const Modifiers mods = modifier_keys_read();
    // Only a held flag can be stale; without one the server is not asked.
    PointerButtons buttons;
    if (any_button_held(input) && pointer_buttons_read(buttons))
        release_lost_buttons(input, buttons);
    run_strokes(strokes, controls, changes, *world, history, input, settings,
                StrokeFrame{mods, frame_loop.last_time, frame_loop.step_interval_ms});
    run_physics_steps();
    playback_follow(playback, controls, changes);

    const int t1 = glutGet(GLUT_ELAPSED_TIME);
    if (view.changes != projection_changes) {
        view_load_projection(view);
        projection_changes = view.changes;
    }
    draw_field_in_view(*world, controls.join_mark, view, window_size);
    draw_overlays(mods);
    if (screenshot_due(controls))
        run_reported([](std::ostream& out, std::ostream& err) {
            return screenshot_action(window_size.w, window_size.h, out, err);
        });
    // After the screenshot, which shows the sandbox without its controls.
    PanelHost host{changes,     *world,           settings,   controls,   history,
                   frame_loop,  frame_limiter,    physics_threads, scene_path,
                   config_path, user_config_file};
    panel_frame(panel, host, last_figures, mods);
    // Over the panel too; not in the screenshot, which shows the field, not
    // what the keys said.
    if (message_due(controls.message, frame_loop.last_time))
        draw_message(controls.message, window_size);
    glutSwapBuffers();
    const int t2 = glutGet(GLUT_ELAPSED_TIME);

    TitleFigures figures;
    if (frame_end(frame_loop, t1, t2, figures)) set_stats_title(figures);
    // At the frame's end: the events GLUT reads before the next frame are
    // then as fresh as the modifier keys that frame samples.
    hold_frame_limit();
}

void on_idle()
{
    glutPostRedisplay();
}

void on_reshape(int w, int h)
{
    glViewport(0, 0, w, h);
    window_size = WindowSize{w, h};
    panel_reshape(panel, w, h);
}

// Where the pointer is, button held or not, for J: window pixels, taken to
// the field at the frame's start, through the view as it is then.
void pointer_seen(int mx, int my)
{
    pointer_spot = PointerSpot{mx, my, true};
}

void on_mouse(int button, int state, int mx, int my)
{
    if (panel_mouse(panel, controls, button, state, mx, my)) return;
    on_mouse(input, view, window_size, button, state, mx, my);
    // The event's own modifiers: a click latched for the next frame acts with them.
    const int m = glutGetModifiers();
    strokes_on_mouse(strokes, input, button, state,
                     Modifiers{(m & GLUT_ACTIVE_SHIFT) != 0, (m & GLUT_ACTIVE_CTRL) != 0,
                               (m & GLUT_ACTIVE_ALT) != 0});
    pointer_seen(mx, my);
}

void on_motion(int mx, int my)
{
    panel_motion(panel, controls, mx, my);
    on_motion(input, view, window_size, mx, my);
    pointer_seen(mx, my);
}

// Motion with no button held matters only to the panel's widgets and J.
void on_passive_motion(int mx, int my)
{
    pointer_seen(mx, my);
    panel_motion(panel, controls, mx, my);
}

bool ctrl_held()
{
    return (glutGetModifiers() & GLUT_ACTIVE_CTRL) != 0;
}

// A press of a key already down is its auto-repeat (key_went_down): dropped.
void pressed(Key key, bool ctrl)
{
    const int now = glutGet(GLUT_ELAPSED_TIME);
    if (key_went_down(keys, key, ctrl, now)) key_press(keys, key_action(key, ctrl), now);
}

void released(Key key, bool ctrl)
{
    key_went_up(keys, key, ctrl);
    key_release(keys, key_action(key, ctrl));
}

// A key event also says where the pointer is.
void on_key(unsigned char key, int x, int y)
{
    pointer_seen(x, y);
    if (panel_key(panel, controls, key, x, y)) return;
    pressed(Key{key, false}, ctrl_held());
}

void on_key_up(unsigned char key, int x, int y)
{
    panel_key_up(panel, key, x, y);
    released(Key{key, false}, ctrl_held());
}

void on_special(int key, int x, int y)
{
    pointer_seen(x, y);
    if (panel_special(panel, controls, key, x, y)) return;
    pressed(Key{key, true}, false);
}

void on_special_up(int key, int x, int y)
{
    panel_special_up(panel, key, x, y);
    released(Key{key, true}, false);
}

// With the pointer gone the focus may go too, and with it the key releases.
void on_entry(int state)
{
    if (state == GLUT_LEFT) key_release_all(keys);
}

}  // namespace

int main(int argc, char** argv)
{
    // Line-buffered, so the banner reaches a file or pipe at once.
    std::setvbuf(stdout, nullptr, _IOLBF, 0);

    const ConfigEnv env{std::getenv("XDG_CONFIG_HOME"), std::getenv("HOME"),
                        std::getenv("XDG_CONFIG_DIRS")};
    config_path = find_config(config_places(argc > 0 && argv[0] != nullptr ? argv[0] : "", env),
                              config_file_state, std::cerr);
    user_config_file = user_config_path(env.xdg_config_home, env.home);
    settings = load_settings(config_path);

    if (argc > 0 && argv[0] != nullptr && *argv[0] != '\0') program_name = argv[0];
    glutInitErrorFunc(on_glut_error);
    glutInit(&argc, argv);
    glutInitDisplayMode(GLUT_DOUBLE | GLUT_RGB);

    // A scene file that exists replaces config.ini's settings with its own,
    // and so does a recording, which then plays; S and L then use the
    // default scene file, never the recording.
    scene_path = scene_path_from_args(argc, argv);
    world = std::make_unique<World>();
    bool scene_loaded = false;
    if (open_startup_replay(playback, *world, scene_path, scene_loaded))
        scene_path = default_scene_path;
    else
        scene_loaded = open_startup_scene(*world, scene_path) == StartupScene::loaded;
    if (scene_loaded) {
        copy_run_settings(world->settings, settings);
        settings = world->settings;
    }
    fit_window_to_work_area(settings, glutGet(GLUT_SCREEN_WIDTH), glutGet(GLUT_SCREEN_HEIGHT),
                            screen_work_area(), std::cerr);
    report_frame_limit(settings.max_fps, settings.steps_per_frame, settings.frame_limit, std::cerr);
    glutInitWindowSize(settings.window_w, settings.window_h);
    window_size = WindowSize{settings.window_w, settings.window_h};
    panel_reshape(panel, window_size.w, window_size.h);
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
    glutPassiveMotionFunc(on_passive_motion);
    glutKeyboardFunc(on_key);
    glutKeyboardUpFunc(on_key_up);
    glutSpecialFunc(on_special);
    glutSpecialUpFunc(on_special_up);
    glutEntryFunc(on_entry);
    // Repeats come from key_input's clock, and only for the keys that repeat.
    // The server's come as presses alone where it can (key_repeat_detectable),
    // and those are dropped; elsewhere GLUT drops them in pairs.
    glutIgnoreKeyRepeat(1);
    key_repeat_detectable();

    glClearColor(0.0f, 0.0f, 0.0f, 0.0f);
    view = view_for(settings);
    view_load_projection(view);
    disable_swap_wait();
    modifier_keys_open();

    if (scene_loaded) {
        world->settings.window_w = settings.window_w;
        world->settings.window_h = settings.window_h;
        if (playback.path.empty()) report_scene_loaded(*world, scene_path);
    } else {
        world_init(*world, settings);
    }
    history_init(history);
    world_changes_init(changes, *world);
    if (!playback.path.empty()) playback_start(playback, changes, *world);
    const std::string held = step_threads_held_line(settings.threads, usable_cpus());
    if (!held.empty()) std::fprintf(stderr, "%s\n", held.c_str());
    threaded_step_start(physics_threads, step_threads_for_setting(settings.threads, usable_cpus()));

    input = InputState{};
    controls = Controls{};
    controls.paint_loose = settings.joints == 0;
    keys = KeyInput{};
    frame_loop_init(frame_loop, settings.max_fps, 0, settings.steps_per_frame);
    frame_limiter_init(frame_limiter, settings.frame_limit);
    set_stats_title(TitleFigures{});
    frame_loop.last_time = glutGet(GLUT_ELAPSED_TIME);
    glutMainLoop();
    return 0;
}
