/*
 * Carries out settings changes in a running world and the file-name checks and folder listing
 * around scene files. Widget integers become Settings by way of config text, so the config
 * reader's rules decide what each value turns into. A change then enters the world as an edit, can
 * be recorded as one undo step, and is passed on to the loop, limiter and threads by comparing the
 * world's settings with the program's copy. The scene half reads a folder into a sorted, capped
 * list and turns odd file names into text that can be drawn.
 */
#include "app/panel_model.h"

#include <dirent.h>
#include <sys/stat.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <sstream>

#include "config/read_file.h"
#include "sim/scene_file.h"

// values needs room for setting_key_count() ints and should be filled beforehand, since a key
// without a value leaves its slot untouched.
void setting_values_of(const Settings& s, int* values)
{
    for (std::size_t k = 0; k < setting_key_count(); ++k) setting_key_value(s, k, values[k]);
}

Settings settings_from_values(const int* values, std::string& notes)
{
    std::string text;
    // Each key gets a line with its own section header, so the keys may come in any order and need
    // no grouping by section.
    for (std::size_t k = 0; k < setting_key_count(); ++k) {
        const IniKey key = setting_key(k);
        text += std::string("[") + key.section + "] " + key.key + "=" + std::to_string(values[k]) +
                "\n";
    }
    std::ostringstream warnings;
    const Settings s = settings_from_config(ConfigText{text}, warnings);
    // Assigned rather than appended, so notes from an earlier call never linger.
    notes = warnings.str();
    return s;
}

namespace {

// The settings fixed at start-up: the window and the field by the window and
// projection made then, max_radius by the collision grid allocated then (and
// every undo step has its size).
struct RestartOnly {
    const char* key;
    int Settings::*field;
    const char* why;
};

// Both setting_needs_restart and change_world_settings read this table, so one new row explains a
// setting and also keeps it from changing.
constexpr RestartOnly restart_only[] = {
    {"window_w", &Settings::window_w, "the window's size at start"},
    {"window_h", &Settings::window_h, "the window's size at start"},
    {"field_w", &Settings::field_w, "the field is fixed at start"},
    {"field_h", &Settings::field_h, "the field is fixed at start"},
    {"max_radius", &Settings::max_radius, "it sizes the collision grid, made at start"},
};

}  // namespace

// The result points at a string literal, so the caller neither frees nor copies it.
const char* setting_needs_restart(std::size_t k)
{
    const char* key = setting_key(k).key;
    for (const RestartOnly& r : restart_only)
        if (std::strcmp(key, r.key) == 0) return r.why;
    return "";
}

void change_world_settings(WorldChanges& changes, World& world, const Settings& to)
{
    Settings next = to;
    // Overwrites the fixed fields with the world's current values, so a caller may pass a whole
    // Settings without sorting out which fields are allowed to change.
    for (const RestartOnly& r : restart_only) next.*r.field = world.settings.*r.field;
    apply_world_edit(changes, world, edit_settings(next));
}

void record_settings_step(History& history, World& world, const Settings& before)
{
    // The old settings are in the world only while history_record runs; the current ones must be
    // put back afterwards, or the change itself would be undone here.
    const Settings now = world.settings;
    world.settings = before;
    history_record(history, world);
    world.settings = now;
}

// Each comparison needs the program's old copy, so that copy is overwritten only at the end.
// Calling this again with nothing changed restarts neither the limiter nor the threads.
void follow_world_settings(const World& world, Settings& settings, FrameLoop& loop,
                           FrameLimiter& limiter, ThreadedStep& threads)
{
    const Settings& w = world.settings;
    if (w.max_fps != settings.max_fps) loop.step_interval_ms = step_interval_for(w.max_fps);
    if (w.steps_per_frame != settings.steps_per_frame)
        loop.steps_per_frame = steps_per_frame_for(w.steps_per_frame);
    if (w.frame_limit != settings.frame_limit) frame_limiter_init(limiter, w.frame_limit);
    if (w.threads != settings.threads) {
        // The running threads are stopped before the same object is started with the new count.
        threaded_step_stop(threads);
        threaded_step_start(threads, step_threads_for_setting(w.threads, usable_cpus()));
    }
    // Set aside because the whole-struct copy below would replace the program's window size with
    // the world's.
    const int window_w = settings.window_w;
    const int window_h = settings.window_h;
    settings = w;
    settings.window_w = window_w;
    settings.window_h = window_h;
}

namespace {

// The length of the valid UTF-8 sequence at s[i], or 0 when there is none.
std::size_t utf8_length(const std::string& s, std::size_t i)
{
    const auto byte = [&](std::size_t j) { return static_cast<unsigned char>(s[j]); };
    const unsigned char c = byte(i);
    std::size_t n;
    unsigned lowest;
    if (c < 0x80) return 1;
    // The lead byte gives the length and the smallest code that needs it. C0 and C1 are left out
    // because they could only begin overlong forms, and F5 and above would pass 0x10FFFF.
    if (c >= 0xC2 && c <= 0xDF) n = 2, lowest = 0x80;
    else if (c >= 0xE0 && c <= 0xEF) n = 3, lowest = 0x800;
    else if (c >= 0xF0 && c <= 0xF4) n = 4, lowest = 0x10000;
    else return 0;
    if (i + n > s.size()) return 0;
    // Keeps the lead byte's payload bits: the mask is 0x1F, 0x0F or 0x07 for n of 2, 3 or 4. E2 82
    // AC gives 2, then 0x82, then 0x20AC.
    unsigned code = c & (0x7F >> n);
    for (std::size_t j = 1; j < n; ++j) {
        if ((byte(i + j) & 0xC0) != 0x80) return 0;
        code = code << 6 | (byte(i + j) & 0x3F);
    }
    // Refuses overlong forms such as E0 80 80, which decodes to 0, below 0x800; also codes past
    // Unicode's end and the surrogates.
    if (code < lowest || code > 0x10FFFF || (code >= 0xD800 && code <= 0xDFFF)) return 0;
    return n;
}

// name as valid UTF-8: control characters as '?', other bytes that are not
// UTF-8 as \xNN. False when anything was replaced.
bool shown_name(const std::string& name, std::string& shown)
{
    bool exact = true;
    shown.clear();
    for (std::size_t i = 0; i < name.size();) {
        const std::size_t n = utf8_length(name, i);
        const auto c = static_cast<unsigned char>(name[i]);
        if (n == 0) {
            char hex[8];
            std::snprintf(hex, sizeof hex, "\\x%02X", c);
            shown += hex;
            exact = false;
            // Only one byte is skipped, so a valid sequence right after a bad byte is still
            // recognised.
            ++i;
        } else if (n == 1 && (c < 0x20 || c == 0x7F)) {
            shown += '?';
            exact = false;
            ++i;
        } else {
            shown.append(name, i, n);
            i += n;
        }
    }
    return exact;
}

}  // namespace

SceneFileList scene_files_in(const std::string& dir)
{
    SceneFileList list;
    DIR* d = ::opendir(dir.c_str());
    if (d == nullptr) {
        list.note = "cannot read the folder " + dir + ": " + std::strerror(errno);
        return list;
    }
    std::size_t examined = 0, not_utf8 = 0;
    bool cut_short = false;
    errno = 0;
    while (const dirent* e = ::readdir(d)) {
        // Counts every entry, "." and ".." and files of other kinds included, so the limit bounds
        // the work done and not just the matches.
        if (++examined > scene_list_scan_most) {
            cut_short = true;
            break;
        }
        const std::string name = e->d_name;
        if (name == "." || name == "..") continue;
        SceneFileEntry entry{name, "", 0};
        FileRead found;
        if (!file_starts_with_word(dir == "." ? name : dir + "/" + name, scene_magic, found))
            continue;
        entry.mtime_ns = found.mtime_ns;
        if (!shown_name(name, entry.shown)) ++not_utf8;
        list.files.push_back(std::move(entry));
    }
    const int read_error = errno;
    ::closedir(d);
    // Sorted before the list is cut to length, so the files dropped are the oldest. Equal times
    // fall back to the name, which keeps the order steady between readings.
    std::sort(list.files.begin(), list.files.end(),
              [](const SceneFileEntry& a, const SceneFileEntry& b) {
                  return a.mtime_ns != b.mtime_ns ? a.mtime_ns > b.mtime_ns : a.name < b.name;
              });
    std::string& note = list.note;
    const auto add = [&note](const std::string& text) { note += (note.empty() ? "" : "; ") + text; };
    if (list.files.size() > scene_list_most) {
        // The message needs the full count, so it is built before the resize.
        add(std::to_string(list.files.size()) + " scene files; the newest " +
            std::to_string(scene_list_most) + " are shown");
        list.files.resize(scene_list_most);
    }
    if (cut_short)
        add("the folder has more than " + std::to_string(scene_list_scan_most) +
            " entries; only the first are searched");
    if (!cut_short && read_error != 0)
        add(std::string("the folder could not be read to its end: ") + std::strerror(read_error));
    if (not_utf8 > 0)
        add(std::to_string(not_utf8) + " names are not UTF-8 or hold control characters; "
            "their odd bytes are shown as \\xNN or ?");
    // Said only when no other note explains the empty list.
    if (list.files.empty() && note.empty()) note = "no scene files in " + dir;
    return list;
}

std::string scene_name_problem(const std::string& path)
{
    if (path.empty()) return "no file name given";
    struct stat st {};
    // An existing folder is caught here with or without a trailing slash; the next test catches a
    // name like "new/" whose folder does not exist.
    if (::stat(path.c_str(), &st) == 0 && S_ISDIR(st.st_mode)) return path + " is a folder";
    if (path.back() == '/') return path + " names a folder";
    const std::size_t slash = path.find_last_of('/');
    if (slash != std::string::npos) {
        // "runs/a" gives "runs". For "/a" the slash is at 0 and substr would give an empty name,
        // so the root is named outright. A path without a slash needs no folder check.
        const std::string dir = slash == 0 ? "/" : path.substr(0, slash);
        if (::stat(dir.c_str(), &st) != 0 || !S_ISDIR(st.st_mode))
            return "the folder " + dir + " does not exist";
    }
    return "";
}
