// The settings panel: Dear ImGui over the field, shown and hidden by Tab
// (Controls::panel_shown). Hidden, it costs nothing: no ImGui frame is
// begun, and before the first showing ImGui is not even set up. Drawn, it
// leaves the GL state exactly as it found it.
//
// The pointer and the keys go to the panel first: a press over the panel,
// the wheel over it, and keys while one of its text fields is in use belong
// to the panel alone and never reach the sandbox.
#pragma once

#include <string>

#include "app/controls.h"
#include "app/frame.h"
#include "app/input.h"
#include "app/panel_model.h"
#include "sim/history.h"
#include "sim/threaded_step.h"
#include "sim/world.h"

// The panel's window: at the window's top left, this wide, as tall as the
// window; the widgets stand in a fixed order, so a test can find them.
constexpr int panel_width = 400;
// GLUT's key codes, of characters and of special keys alike, are below this.
constexpr int panel_key_codes = 256;

// What the panel acts on: the program's single instances.
struct PanelHost {
    WorldChanges& changes;
    World& world;
    Settings& settings;
    Controls& controls;
    History& history;
    FrameLoop& loop;
    FrameLimiter& limiter;
    ThreadedStep& threads;
    std::string& scene_path;         // the scene file S and L use; Save As and Open change it
    const std::string& config_path;  // the config.ini the program read
    const std::string& user_config;  // where Save settings writes
};

struct Panel {
    bool ready;  // ImGui is set up (at the first showing)
    WindowSize window;
    // Per button (GLUT's left, middle, right): the press went to the panel,
    // and its release is due to ImGui once a frame has seen the press.
    bool owned[button_count];
    bool release_due[button_count];
    bool press_unseen[button_count];
    // Per key code, of characters [0] and special keys [1]: the same for the
    // keys the panel took.
    bool key_unseen[2][panel_key_codes];
    bool key_release_due[2][panel_key_codes];
    Modifiers latched;  // held with an input event since the last frame
    float rect_x0, rect_y0, rect_x1, rect_y1;  // the panel's window as last drawn, pixels
    int values[panel_max_keys];  // every key's value as the widgets show it
    bool edit_open;              // widgets changed settings and one is still held
    Settings edit_before;        // the settings when that edit began
    std::string notes;           // the config reader's lines on the values edited last
    char file_name[512];         // Save As and Open's name field
    SceneFileList scenes;
    bool scenes_read;
    std::string message;  // the last action's outcome
    bool message_failed;
};

// A window reshape; the panel needs the size at its first showing.
void panel_reshape(Panel& panel, int w, int h);
// GLUT's mouse callback, first: true when the event belongs to the panel.
bool panel_mouse(Panel& panel, const Controls& controls, int button, int state, int x, int y);
// Pointer motion, with or without a button held (never kept from the sandbox).
void panel_motion(Panel& panel, const Controls& controls, int x, int y);
// GLUT's key callbacks, first: true when the key belongs to the panel.
// Releases always reach ImGui too, and are never kept from the sandbox.
bool panel_key(Panel& panel, const Controls& controls, unsigned char key, int x, int y);
void panel_key_up(Panel& panel, unsigned char key, int x, int y);
bool panel_special(Panel& panel, const Controls& controls, int key, int x, int y);
void panel_special_up(Panel& panel, int key, int x, int y);

// Draws the panel over the frame when it is shown, and carries out what its
// widgets ask for. figures: the latest title's; mods: this frame's.
void panel_frame(Panel& panel, PanelHost& host, const TitleFigures& figures, Modifiers mods);
