#include "app/panel.h"

#include <GL/freeglut.h>
#include <backends/imgui_impl_glut.h>
#include <backends/imgui_impl_opengl2.h>
#include <imgui.h>

#include <climits>
#include <cstdio>
#include <cstring>
#include <iostream>
#include <sstream>

#include "app/key_map.h"
#include "app/scene_actions.h"
#include "config/settings_writer.h"

namespace {

// GLUT's buttons (left 0, middle 1, right 2) as ImGui numbers them.
constexpr int imgui_button[button_count] = {0, 2, 1};

// A slider's ends for a key, for dragging; a value typed in (Ctrl+click)
// may lie anywhere, and the config reader's rules hold it.
struct SliderRange {
    const char* key;
    int lo, hi;
};

constexpr SliderRange slider_ranges[] = {
    {"phys_g", -1000, 1000},   {"phys_obj", 0, 1000},     {"joint_force", 0, 10000},
    {"tormoz", 0, 10000},      {"max_fps", 0, 1000},      {"steps_per_frame", 1, 64},
    {"frame_limit", 0, 240},   {"threads", 0, 16},        {"min_radius", 1, 10},
    {"max_joint", 0, 40},
};

// The keys first in the panel, in this order; the reader's others follow in its order.
constexpr const char* first_keys[] = {"phys_g", "phys_obj", "joint_force", "tormoz", "max_fps",
                                      "steps_per_frame", "frame_limit", "threads", "min_radius",
                                      "max_joint"};

// The k-th key in the panel's order.
std::size_t panel_key(std::size_t k)
{
    const std::size_t n = setting_key_count();
    std::size_t found = 0;
    for (const char* name : first_keys)
        for (std::size_t c = 0; c < n; ++c)
            if (std::strcmp(setting_key(c).key, name) == 0 && found++ == k) return c;
    for (std::size_t c = 0; c < n; ++c) {
        bool first = false;
        for (const char* name : first_keys) first = first || std::strcmp(setting_key(c).key, name) == 0;
        if (!first && found++ == k) return c;
    }
    return k;
}

SliderRange slider_range(std::size_t k)
{
    const char* key = setting_key(k).key;
    for (const SliderRange& r : slider_ranges)
        if (std::strcmp(r.key, key) == 0) return r;
    const int lowest = setting_key_lowest(k);
    const int lo = lowest > 0 ? lowest : 0;
    const int highest = setting_key_highest(k);
    return {key, lo, highest - lo < 10 ? highest : lo + 10};
}

bool over_panel(const Panel& p, int x, int y)
{
    return x >= p.rect_x0 && x < p.rect_x1 && y >= p.rect_y0 && y < p.rect_y1;
}

bool active(const Panel& panel, const Controls& controls)
{
    return panel.ready && controls.panel_shown;
}

// A text field is in use, or a widget is held: keys are the panel's. With
// keyboard navigation off, ImGui wants no other key.
bool wants_keys()
{
    const ImGuiIO& io = ImGui::GetIO();
    return io.WantTextInput || io.WantCaptureKeyboard;
}

// A key's release as the GLUT back end's callbacks give it to ImGui, for a
// release let through outside the callbacks, where the back end's call of
// glutGetModifiers is not allowed (the modifiers come from this frame's).
void key_up_later(int code, bool special)
{
    bool* down = ImGui::GetIO().KeysDown;
    if (special) {
        down[256 + code] = false;
    } else if (code >= 1 && code <= 26) {
        down[code] = down[code - 1 + 'a'] = down[code - 1 + 'A'] = false;
    } else if (code >= 'a' && code <= 'z') {
        down[code] = down[code - 'a' + 'A'] = false;
    } else if (code >= 'A' && code <= 'Z') {
        down[code] = down[code - 'A' + 'a'] = false;
    } else {
        down[code] = false;
    }
}

// The modifiers GLUT reports with an input event, kept for the frame that
// sees the event: the program's own per-frame sample may come after a quick
// Ctrl+A has let Ctrl go. Only in GLUT's input callbacks.
void latch_modifiers(Panel& panel)
{
    const int m = glutGetModifiers();
    panel.latched.shift = panel.latched.shift || (m & GLUT_ACTIVE_SHIFT) != 0;
    panel.latched.ctrl = panel.latched.ctrl || (m & GLUT_ACTIVE_CTRL) != 0;
    panel.latched.alt = panel.latched.alt || (m & GLUT_ACTIVE_ALT) != 0;
}

void set_message(Panel& panel, const std::string& text, bool failed)
{
    panel.message = text;
    panel.message_failed = failed;
}

// The first line of a report, for the panel; the whole of it also goes to
// the console as S and L print it.
void forward(Panel& panel, const std::ostringstream& out, const std::ostringstream& err)
{
    std::cout << out.str() << std::flush;
    std::cerr << err.str() << std::flush;
    const bool failed = !err.str().empty();
    std::string text = failed ? err.str() : out.str();
    if (!text.empty() && text.back() == '\n') text.pop_back();
    set_message(panel, text, failed);
}

void set_up(Panel& panel)
{
    IMGUI_CHECKVERSION();
    ImGui::CreateContext();
    ImGuiIO& io = ImGui::GetIO();
    // No imgui.ini in whatever folder the program runs in.
    io.IniFilename = nullptr;
    io.LogFilename = nullptr;
    ImGui::StyleColorsDark();
    ImGui_ImplGLUT_Init();
    ImGui_ImplOpenGL2_Init();
    io.DisplaySize = ImVec2(static_cast<float>(panel.window.w), static_cast<float>(panel.window.h));
    panel.ready = true;
}

// ---- the widgets ----

const char* rule_text(std::size_t k, char* buf, std::size_t size)
{
    const int lowest = setting_key_lowest(k);
    const int highest = setting_key_highest(k);
    if (lowest == INT_MIN && highest == INT_MAX) return "any";
    if (highest == INT_MAX)
        std::snprintf(buf, size, ">= %d", lowest);
    else if (highest == lowest + 1)
        std::snprintf(buf, size, "%d or %d", lowest, highest);
    else
        std::snprintf(buf, size, "%d ... %d", lowest, highest);
    return buf;
}

// The derived per-step constant beside a physics key, or "".
void derived_text(const Settings& s, const char* key, char* buf, std::size_t size)
{
    buf[0] = '\0';
    if (std::strcmp(key, "phys_g") == 0) std::snprintf(buf, size, "gravity %g", static_cast<double>(s.gravity));
    if (std::strcmp(key, "phys_obj") == 0) std::snprintf(buf, size, "collide_k %g", static_cast<double>(s.collide_k));
    if (std::strcmp(key, "joint_force") == 0) std::snprintf(buf, size, "joint_k %g", static_cast<double>(s.joint_k));
    if (std::strcmp(key, "tormoz") == 0) std::snprintf(buf, size, "damping %g", static_cast<double>(s.damping));
}

// The settings rows: a slider per key that can change while the world runs,
// the others as text. True when a value changed this frame.
bool settings_rows(Panel& panel, const Settings& running)
{
    bool changed = false;
    char rule[32], derived[64], label[64];
    for (std::size_t row = 0; row < setting_key_count(); ++row) {
        const std::size_t k = panel_key(row);
        const IniKey key = setting_key(k);
        const char* restart = setting_needs_restart(k);
        if (restart[0] != '\0') continue;
        const SliderRange r = slider_range(k);
        std::snprintf(label, sizeof label, "##%s", key.key);
        ImGui::SetNextItemWidth(150.0f);
        // A flag's two values, off and on, as a box to tick.
        if (setting_key_highest(k) == setting_key_lowest(k) + 1) {
            bool on = panel.values[k] == setting_key_highest(k);
            if (ImGui::Checkbox(label, &on)) {
                panel.values[k] = on ? setting_key_highest(k) : setting_key_lowest(k);
                changed = true;
            }
        } else if (ImGui::SliderInt(label, &panel.values[k], r.lo, r.hi)) {
            changed = true;
        }
        derived_text(running, key.key, derived, sizeof derived);
        ImGui::SameLine();
        ImGui::Text("%s (%s) %s", key.key, rule_text(k, rule, sizeof rule), derived);
    }
    // Read-only, side by side as far as they fit; the reason in a tooltip.
    ImGui::TextDisabled("needs a restart:");
    for (std::size_t k = 0; k < setting_key_count(); ++k) {
        const char* restart = setting_needs_restart(k);
        if (restart[0] == '\0') continue;
        char text[64];
        std::snprintf(text, sizeof text, "%s=%d", setting_key(k).key, panel.values[k]);
        ImGui::SameLine();
        if (ImGui::CalcTextSize(text).x > ImGui::GetContentRegionAvail().x) ImGui::NewLine();
        ImGui::TextDisabled("%s", text);
        if (ImGui::IsItemHovered()) ImGui::SetTooltip("%s", restart);
    }
    return changed;
}

void apply_values(Panel& panel, PanelHost& host)
{
    std::string notes;
    const Settings to = settings_from_values(panel.values, notes);
    change_world_settings(host.changes, host.world, to);
    follow_world_settings(host.world, host.settings, host.loop, host.limiter, host.threads);
    // Shown at once; printed, as the reader prints them, once the widget is let go.
    panel.notes = notes;
    if (!notes.empty()) {
        if (notes.back() == '\n') notes.pop_back();
        set_message(panel, notes, true);
    }
}

// One button per key action, through the path the keys take.
void action_buttons(PanelHost& host)
{
    float used = 0.0f;
    const float width = ImGui::GetContentRegionAvail().x;
    for (std::size_t b = 0; b < key_binding_count; ++b) {
        const KeyBinding& kb = key_bindings[b];
        char label[96];
        std::snprintf(label, sizeof label, "%s##action%zu", kb.what, b);
        const float w = ImGui::CalcTextSize(kb.what).x + 2.0f * ImGui::GetStyle().FramePadding.x;
        if (used > 0.0f && used + w <= width)
            ImGui::SameLine();
        else
            used = 0.0f;
        used += w + ImGui::GetStyle().ItemSpacing.x;
        if (ImGui::Button(label))
            apply_key_action(host.controls, host.changes, host.world, host.history, kb.action);
        if (ImGui::IsItemHovered()) ImGui::SetTooltip("key: %s", kb.label);
    }
}

void scene_files(Panel& panel, PanelHost& host)
{
    if (!panel.scenes_read) {
        panel.scenes = scene_files_in(".");
        panel.scenes_read = true;
    }
    ImGui::Text("Scene file for S and L: %s", host.scene_path.c_str());
    ImGui::SetNextItemWidth(190.0f);
    ImGui::InputText("##file_name", panel.file_name, sizeof panel.file_name);
    ImGui::SameLine();
    const bool save_as = ImGui::Button("Save As");
    ImGui::SameLine();
    const bool open = ImGui::Button("Open");
    ImGui::SameLine();
    if (ImGui::Button("Refresh")) panel.scenes_read = false;
    const std::string name = panel.file_name;
    if (save_as || open) {
        const std::string problem = save_as ? scene_name_problem(name)
                                            : (name.empty() ? "no file name given" : "");
        if (!problem.empty()) {
            std::cerr << (save_as ? "Could not save scene: " : "Could not load scene: ")
                      << problem << std::endl;
            set_message(panel, open ? problem : problem + "; nothing written", true);
        } else {
            std::ostringstream out, err;
            bool done;
            if (save_as) {
                done = save_scene_action(host.world, name, out, err);
            } else {
                done = load_scene_action(host.changes, host.world, host.loop, host.history, name,
                                         out, err);
                if (done) world_replaced(host.controls);
                follow_world_settings(host.world, host.settings, host.loop, host.limiter,
                                      host.threads);
            }
            forward(panel, out, err);
            if (done) host.scene_path = name;
            panel.scenes_read = false;
        }
    }
    if (ImGui::BeginListBox("##scenes", ImVec2(-1.0f, 5.0f * ImGui::GetTextLineHeightWithSpacing()))) {
        for (std::size_t i = 0; i < panel.scenes.files.size(); ++i) {
            const SceneFileEntry& f = panel.scenes.files[i];
            ImGui::PushID(static_cast<int>(i));
            if (ImGui::Selectable(f.shown.c_str(), name == f.name))
                std::snprintf(panel.file_name, sizeof panel.file_name, "%s", f.name.c_str());
            ImGui::PopID();
        }
        ImGui::EndListBox();
    }
    ImGui::BeginChild("##scene_note", ImVec2(0.0f, 2.0f * ImGui::GetTextLineHeightWithSpacing()));
    ImGui::TextWrapped("%s", panel.scenes.note.c_str());
    ImGui::EndChild();
}

void save_settings(Panel& panel, PanelHost& host)
{
    if (ImGui::Button("Save settings")) {
        std::string error;
        if (save_settings_file(host.user_config, host.world.settings, error)) {
            std::cout << "Saved settings " << host.user_config << std::endl;
            set_message(panel, "Saved settings " + host.user_config, false);
        } else {
            std::cerr << "Could not save settings " << host.user_config << ": " << error
                      << std::endl;
            set_message(panel, "Could not save settings: " + error, true);
        }
    }
    ImGui::SameLine();
    ImGui::TextWrapped("to %s", host.user_config.empty() ? "(no folder)" : host.user_config.c_str());
    if (!host.config_path.empty() && host.config_path != host.user_config)
        ImGui::TextDisabled("read at start: %s", host.config_path.c_str());
}

void build(Panel& panel, PanelHost& host, const TitleFigures& f)
{
    World& world = host.world;
    if (!panel.edit_open) {
        setting_values_of(world.settings, panel.values);
        panel.edit_before = world.settings;
    }
    // As tall as its open sections, at most the window: the software
    // renderer's time goes with the pixels it covers.
    const float w = static_cast<float>(panel_width);
    ImGui::SetNextWindowPos(ImVec2(0.0f, 0.0f));
    ImGui::SetNextWindowSizeConstraints(ImVec2(w, 0.0f),
                                        ImVec2(w, static_cast<float>(panel.window.h)));
    ImGui::Begin("Brennic settings (Tab hides)", nullptr,
                 ImGuiWindowFlags_NoMove | ImGuiWindowFlags_AlwaysAutoResize |
                     ImGuiWindowFlags_NoCollapse | ImGuiWindowFlags_NoSavedSettings);
    ImGui::Text("FPS %d  PPS %d  Render %.3f  Phys %.3f", f.fps, f.pps,
                static_cast<double>(f.render_avg_ms), static_cast<double>(f.physics_avg_ms));
    ImGui::Text("Objects %d  Joints %d  undo %d  redo %d%s", world.particle_count,
                world.joint_count, host.history.undo_count, host.history.redo_count,
                host.controls.paused ? "  PAUSED" : "");
    // The last action's outcome, in two lines of room that are always kept,
    // so the widgets below never move.
    ImGui::BeginChild("##message", ImVec2(0.0f, 2.0f * ImGui::GetTextLineHeightWithSpacing()));
    const ImVec4 colour = panel.message_failed ? ImVec4(1.0f, 0.45f, 0.35f, 1.0f)
                                               : ImVec4(0.6f, 1.0f, 0.6f, 1.0f);
    ImGui::PushStyleColor(ImGuiCol_Text, colour);
    ImGui::TextWrapped("%s", panel.message.c_str());
    ImGui::PopStyleColor();
    ImGui::EndChild();
    // The sections of fixed size first, so each one's place does not hang
    // on how many keys the config reader has.
    if (ImGui::CollapsingHeader("Scene files")) scene_files(panel, host);
    if (ImGui::CollapsingHeader("Settings file")) save_settings(panel, host);
    if (ImGui::CollapsingHeader("Actions")) action_buttons(host);
    if (ImGui::CollapsingHeader("Settings", ImGuiTreeNodeFlags_DefaultOpen) &&
        settings_rows(panel, world.settings)) {
        apply_values(panel, host);
        panel.edit_open = true;
    }
    // One undo step per change, once its widget is let go.
    if (panel.edit_open && !ImGui::IsAnyItemActive()) {
        record_settings_step(host.history, world, panel.edit_before);
        panel.edit_open = false;
        std::cerr << panel.notes << std::flush;
    }
    const ImVec2 pos = ImGui::GetWindowPos();
    const ImVec2 size = ImGui::GetWindowSize();
    panel.rect_x0 = pos.x;
    panel.rect_y0 = pos.y;
    panel.rect_x1 = pos.x + size.x;
    panel.rect_y1 = pos.y + size.y;
    ImGui::End();
}

}  // namespace

void panel_reshape(Panel& panel, int w, int h)
{
    panel.window = WindowSize{w, h};
    if (panel.ready) ImGui_ImplGLUT_ReshapeFunc(w, h);
}

bool panel_mouse(Panel& panel, const Controls& controls, int button, int state, int x, int y)
{
    // A release of a press the panel took goes to the panel, even once hidden.
    if (button >= 0 && button < button_count && state == GLUT_UP && panel.owned[button]) {
        panel.owned[button] = false;
        if (panel.ready) {
            ImGui::GetIO().MousePos = ImVec2(static_cast<float>(x), static_cast<float>(y));
            // A press no frame has seen yet is held down for one more frame.
            if (panel.press_unseen[button])
                panel.release_due[button] = true;
            else
                ImGui::GetIO().MouseDown[imgui_button[button]] = false;
        }
        return true;
    }
    if (!active(panel, controls)) return false;
    ImGuiIO& io = ImGui::GetIO();
    io.MousePos = ImVec2(static_cast<float>(x), static_cast<float>(y));
    // By the position alone: ImGui's WantCaptureMouse is as of the last
    // frame, and a busy machine can bring the pointer's move and the press
    // together before a frame has seen the move.
    const bool mine = over_panel(panel, x, y);
    if ((button == button_wheel_up || button == button_wheel_down) && mine) {
        if (state == GLUT_DOWN) io.MouseWheel += button == button_wheel_up ? 1.0f : -1.0f;
        return true;
    }
    if (button < 0 || button >= button_count || state != GLUT_DOWN || !mine) return false;
    latch_modifiers(panel);
    panel.owned[button] = true;
    panel.press_unseen[button] = true;
    panel.release_due[button] = false;
    io.MouseDown[imgui_button[button]] = true;
    return true;
}

void panel_motion(Panel& panel, const Controls& controls, int x, int y)
{
    if (active(panel, controls)) ImGui_ImplGLUT_MotionFunc(x, y);
}

bool panel_key(Panel& panel, const Controls& controls, unsigned char key, int x, int y)
{
    if (!active(panel, controls)) return false;
    const bool typing = wants_keys();
    if (typing) {
        ImGui_ImplGLUT_KeyboardFunc(key, x, y);
        latch_modifiers(panel);
        panel.key_unseen[0][key] = true;
    }
    return typing;
}

// ImGui 1.86 reads keys as held or not at each frame: the release of a press
// no frame has seen yet (Enter pressed and let go between two slow frames)
// waits for the next frame, as a button's does.
void panel_key_up(Panel& panel, unsigned char key, int x, int y)
{
    if (!panel.ready) return;
    if (panel.key_unseen[0][key])
        panel.key_release_due[0][key] = true;
    else
        ImGui_ImplGLUT_KeyboardUpFunc(key, x, y);
}

bool panel_special(Panel& panel, const Controls& controls, int key, int x, int y)
{
    if (!active(panel, controls)) return false;
    const bool typing = wants_keys();
    if (typing) {
        ImGui_ImplGLUT_SpecialFunc(key, x, y);
        latch_modifiers(panel);
        if (key >= 0 && key < panel_key_codes) panel.key_unseen[1][key] = true;
    }
    return typing;
}

void panel_special_up(Panel& panel, int key, int x, int y)
{
    if (!panel.ready) return;
    if (key >= 0 && key < panel_key_codes && panel.key_unseen[1][key])
        panel.key_release_due[1][key] = true;
    else
        ImGui_ImplGLUT_SpecialUpFunc(key, x, y);
}

void panel_frame(Panel& panel, PanelHost& host, const TitleFigures& figures, Modifiers mods)
{
    if (!host.controls.panel_shown) return;
    // Everything ImGui and its OpenGL 2 back end set (enables, blending,
    // scissor, viewport, texture binding, client arrays, pixel store, the
    // matrices, the current colour) goes back as it was.
    glPushAttrib(GL_ALL_ATTRIB_BITS);
    glPushClientAttrib(GL_CLIENT_ALL_ATTRIB_BITS);
    for (const GLenum m : {GL_TEXTURE, GL_PROJECTION, GL_MODELVIEW}) {
        glMatrixMode(m);
        glPushMatrix();
    }
    if (!panel.ready) set_up(panel);
    ImGuiIO& io = ImGui::GetIO();
    io.KeyShift = mods.shift || panel.latched.shift;
    io.KeyCtrl = mods.ctrl || panel.latched.ctrl;
    io.KeyAlt = mods.alt || panel.latched.alt;
    panel.latched = Modifiers{false, false, false};
    ImGui_ImplOpenGL2_NewFrame();
    ImGui_ImplGLUT_NewFrame();
    // The presses this frame has seen; their releases are due to the next.
    for (int b = 0; b < button_count; ++b) {
        panel.press_unseen[b] = false;
        if (panel.release_due[b]) io.MouseDown[imgui_button[b]] = false;
        panel.release_due[b] = false;
    }
    for (int k = 0; k < panel_key_codes; ++k) {
        if (panel.key_release_due[0][k]) key_up_later(k, false);
        if (panel.key_release_due[1][k]) key_up_later(k, true);
        panel.key_unseen[0][k] = panel.key_unseen[1][k] = false;
        panel.key_release_due[0][k] = panel.key_release_due[1][k] = false;
    }
    build(panel, host, figures);
    ImGui::Render();
    ImGui_ImplOpenGL2_RenderDrawData(ImGui::GetDrawData());
    for (const GLenum m : {GL_MODELVIEW, GL_PROJECTION, GL_TEXTURE}) {
        glMatrixMode(m);
        glPopMatrix();
    }
    glPopClientAttrib();
    glPopAttrib();
}
