/*
 * Writes a stretch of the timeline as text, and reads such text back and plays it. The text is a
 * version line, 'start' with a scene, then 'edit' and 'state' records in step order, and 'finish'.
 * replay_text turns timeline events into records; ReplayReader checks each record and collects it
 * into a staged Replay, which replaces the caller's only when the whole text is good. For
 * playback, replay_start comes first, as it applies the changes of step 0; replay_advance then
 * moves the timeline one step at a time and applies what falls due.
 */
#include "sim/replay_file.h"


#include <cerrno>
#include <charconv>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <sstream>

#include "config/read_file.h"
#include "config/replace_file.h"
#include "sim/demo_scenes.h"
#include "sim/scene_file.h"

namespace {

// The record names of the edit kinds, indexed by EditKind, and the fields
// each takes after them: p for the point (two floats), i for a particle,
// o for the second particle, m for moving, n for a demo scene's number.
struct EditForm {
    const char* name;
    const char* fields;
};
// Writer and reader both walk the fields string, so a new kind needs only a row here, at its
// EditKind's place, unless it brings a new letter. set_settings has no letters because its
// key=value fields are handled apart.
constexpr EditForm edit_forms[edit_kind_count] = {
    {"add_particle", "pm"},     {"add_loose_particle", "pm"}, {"toggle_moving", "i"},
    {"toggle_moving_at", "p"},  {"drag_particle", "ip"},      {"drag_particle_to", "p"},
    {"throw_particle", "ip"},   {"unjoin_particle_at", "p"},  {"delete_particle", "i"},
    {"delete_particle_at", "p"}, {"join_particles", "io"},    {"clear_world", ""},
    {"demo_scene", "n"},        {"set_settings", ""},
};

void put_float(std::string& out, float v)
{
    char buf[32];
    const auto r = std::to_chars(buf, buf + sizeof buf, v);
    out.append(buf, r.ptr);
}

// Fails on a setting with no integer form in config.ini. What was appended before that stays in
// out, so callers drop the text on failure.
bool put_settings(std::string& out, const Settings& s, std::string& error)
{
    for (std::size_t k = 0; k < setting_key_count(); ++k) {
        int value = 0;
        if (!setting_key_value(s, k, value)) {
            error = std::string("setting ") + setting_key(k).key + " is no value config.ini can give";
            return false;
        }
        out += ' ';
        out += setting_key(k).key;
        out += '=';
        out += std::to_string(value);
    }
    return true;
}

// Appends one record line: moving particle added at (1.5, 2) in step 12 gives "edit 12
// add_particle 1.5 2 1".
bool put_edit(std::string& out, long long step, const WorldEdit& e, std::string& error)
{
    const EditForm& form = edit_forms[static_cast<int>(e.kind)];
    out += "edit ";
    out += std::to_string(step);
    out += ' ';
    out += form.name;
    for (const char* f = form.fields; *f != '\0'; ++f) {
        out += ' ';
        switch (*f) {
        case 'p':
            put_float(out, e.x);
            out += ' ';
            put_float(out, e.y);
            break;
        case 'i':
        case 'n': out += std::to_string(e.index); break;
        case 'o': out += std::to_string(e.other); break;
        case 'm': out += std::to_string(e.moving); break;
        }
    }
    if (e.kind == EditKind::set_settings && !put_settings(out, e.settings, error)) return false;
    out += '\n';
    return true;
}

bool put_scene(std::string& out, const World& world, std::string& error)
{
    // Built apart, so out gains nothing from a scene that fails.
    std::string scene;
    if (!scene_text(world, scene, error)) return false;
    out += scene;
    return true;
}

// ---- Reading ----

// The lines of a text, split into blank-separated fields.
class Lines {
public:
    // Keeps pointers into the caller's text, which must outlive this object; only the fields of
    // the current line are copied.
    Lines(const char* text, std::size_t size) : p_(text), end_(text + size) {}

    // The next line, blank and comment lines included when `all`; false at the end.
    bool next(bool all)
    {
        for (;;) {
            if (p_ >= end_) return false;
            begin_ = p_;
            const char* eol = static_cast<const char*>(std::memchr(p_, '\n', end_ - p_));
            const char* stop = eol != nullptr ? eol : end_;
            p_ = eol != nullptr ? eol + 1 : end_;
            // Skipped lines count too, so messages give the line's number in the file.
            ++line_;
            split(begin_, stop);
            // split stores no empty field, so the first character exists whenever there is a
            // field.
            if (all || (!fields_.empty() && fields_[0][0] != '#')) return true;
        }
    }
    int line() const { return line_; }
    // next refills this same vector: a reference held across a call shows the new line's fields,
    // and the old ones are gone.
    const std::vector<std::string>& fields() const { return fields_; }
    // begin is the start of the current line and rest the start of the one after it, so a run of
    // lines can be cut out of the text byte for byte.
    const char* begin() const { return begin_; }
    const char* rest() const { return p_; }

private:
    void split(const char* a, const char* b)
    {
        fields_.clear();
        // Drops the carriage return of Windows line ends, which would otherwise stick to the last
        // field.
        if (b > a && b[-1] == '\r') --b;
        while (a < b) {
            while (a < b && (*a == ' ' || *a == '\t')) ++a;
            const char* s = a;
            while (a < b && *a != ' ' && *a != '\t') ++a;
            if (a > s) fields_.emplace_back(s, a);
        }
    }

    const char* p_;
    const char* end_;
    const char* begin_ = nullptr;
    int line_ = 0;
    std::vector<std::string> fields_;
};

bool read_long(const std::string& s, long long& v)
{
    const auto r = std::from_chars(s.data(), s.data() + s.size(), v);
    // The whole field must be used up, so "12x" is refused, as is a number out of range.
    return r.ec == std::errc() && r.ptr == s.data() + s.size();
}

bool read_int(const std::string& s, int& v)
{
    const auto r = std::from_chars(s.data(), s.data() + s.size(), v);
    return r.ec == std::errc() && r.ptr == s.data() + s.size();
}

// A finite decimal float, read as the nearest single-precision value.
bool read_float(const std::string& s, float& v)
{
    // strtof alone would also take "inf", "nan", hexadecimal and leading blanks; the character
    // check leaves plain decimals.
    for (const char c : s)
        if (!(std::isdigit(static_cast<unsigned char>(c)) || c == '-' || c == '+' || c == '.' ||
              c == 'e' || c == 'E'))
            return false;
    // strtof sets errno on a range error but does not clear it, so an ERANGE left from earlier
    // would refuse a good number.
    errno = 0;
    char* stop = nullptr;
    v = std::strtof(s.c_str(), &stop);
    return !s.empty() && stop == s.c_str() + s.size() && std::isfinite(v) && errno != ERANGE;
}

// The world's settings that an edit or state within one recording keeps.
bool same_geometry(const Settings& a, const Settings& b)
{
    // These settings fix the grid, and a snapshot can only be restored into a world that has the
    // same ones (snapshot_restore).
    return a.field_w == b.field_w && a.field_h == b.field_h && a.max_radius == b.max_radius;
}

// One method per part of the text. Each returns false with error_ set, and the callers just pass
// the false up. out and start are filled while reading, so after a failure they hold a partial
// result and must be thrown away.
class ReplayReader {
public:
    ReplayReader(const char* text, std::size_t size, Replay& out, World& start)
        : lines_(text, size), out_(out), start_(start)
    {
    }

    bool run(std::string& error)
    {
        // The order matters: start sets the settings that body compares later records with.
        if (!header() || !start() || !body()) {
            error = error_;
            return false;
        }
        return true;
    }

private:
    // Returns false in every case, so a check can fail and leave in one statement.
    bool fail(const std::string& what)
    {
        error_ = "line " + std::to_string(lines_.line()) + ": " + what;
        return false;
    }
    bool ends(const char* expected)
    {
        error_ = "the file ends after line " + std::to_string(lines_.line()) + ", expected " +
                 expected;
        return false;
    }

    bool header()
    {
        const std::string must = std::string("the first line must be '") + replay_magic + " " +
                                 std::to_string(replay_version) + "'";
        // Reads with `all` set: the magic must stand on the very first line, with no blank or
        // comment line before it.
        if (!lines_.next(true)) {
            error_ = "line 1: empty file, not a Brennic recording (" + must + ")";
            return false;
        }
        const auto& f = lines_.fields();
        if (f.size() != 2 || f[0] != replay_magic) return fail("not a Brennic recording (" + must + ")");
        int version = 0;
        if (!read_int(f[1], version) || version < 1) return fail("version '" + f[1] + "' is not a version number");
        if (version > replay_version)
            return fail("version " + f[1] + " is newer than this program reads (" +
                        std::to_string(replay_version) + ")");
        return true;
    }

    // A scene from the next line on, up to and with its 'end' line, into world.
    bool scene(World& world)
    {
        const int first = lines_.line() + 1;
        if (!lines_.next(false)) return ends("a scene ('brennic-scene')");
        const char* begin = lines_.begin();
        if (lines_.fields()[0] != scene_magic)
            return fail("expected a scene ('" + std::string(scene_magic) + "'), found '" +
                        lines_.fields()[0] + "'");
        // Only finds where the scene stops; scene_from_text does the parsing. next(false) returns
        // no blank line, so fields()[0] exists.
        while (lines_.fields()[0] != "end")
            if (!lines_.next(false)) return ends("the scene's 'end'");
        std::string why;
        // From the scene's first line to just after its 'end' line.
        const std::size_t size = static_cast<std::size_t>(lines_.rest() - begin);
        if (!scene_from_text(world, begin, size, why)) {
            // The scene's own line numbers, counted from its first line, as the file's.
            int at = 0;
            if (std::sscanf(why.c_str(), "line %d:", &at) == 1) {
                const std::size_t colon = why.find(':');
                error_ = "line " + std::to_string(first + at - 1) + why.substr(colon);
            } else {
                error_ = "the scene from line " + std::to_string(first) + ": " + why;
            }
            return false;
        }
        return true;
    }

    bool start()
    {
        if (!lines_.next(false)) return ends("'start'");
        const auto& f = lines_.fields();
        if (f[0] != "start" || f.size() != 1)
            return fail("expected 'start', found '" + f[0] + "'");
        if (!scene(start_)) return false;
        now_ = start_.settings;
        return true;
    }

    // Steps may repeat, as several changes can fall on one step, but not fall: 5, 5, 9 passes and
    // 5, 9, 7 fails at 7. apply_due relies on this, since an event behind the playback's step
    // would block all later ones.
    bool step_of(const std::string& text, long long& step)
    {
        if (!read_long(text, step) || step < 0) return fail("step '" + text + "' is not a step number");
        if (step < last_step_)
            return fail("step " + text + " comes before the step of the record above (" +
                        std::to_string(last_step_) + ")");
        last_step_ = step;
        return true;
    }

    bool edit()
    {
        const auto& f = lines_.fields();
        if (f.size() < 3) return fail("an edit needs a step and a kind");
        long long step = 0;
        if (!step_of(f[1], step)) return false;
        int kind = 0;
        while (kind < edit_kind_count && f[2] != edit_forms[kind].name) ++kind;
        if (kind == edit_kind_count) return fail("unknown edit '" + f[2] + "'");
        // State -1 marks an edit; a whole state carries its index in out_.states instead.
        ReplayEvent ev{step, -1, WorldEdit{}};
        WorldEdit& e = ev.edit;
        e.kind = static_cast<EditKind>(kind);
        if (e.kind == EditKind::set_settings) {
            if (!settings(3, e.settings)) return false;
        } else {
            std::size_t at = 3;
            const char* form = edit_forms[kind].fields;
            // Three fields for "edit", step and kind, one per letter, and one more for p, which
            // takes two: drag_particle ("ip") wants 6. With the count checked first, the loop
            // below cannot index past the fields.
            const std::size_t want = 3 + std::strlen(form) + (std::strchr(form, 'p') ? 1 : 0);
            if (f.size() != want)
                return fail("'" + f[2] + "' takes " + std::to_string(want - 3) + " fields, found " +
                            std::to_string(f.size() - 3));
            for (const char* c = form; *c != '\0'; ++c) {
                if (*c == 'p') {
                    if (!read_float(f[at], e.x) || !read_float(f[at + 1], e.y))
                        return fail("the point (" + f[at] + ", " + f[at + 1] + ") is not finite numbers");
                    at += 2;
                    continue;
                }
                int v = 0;
                if (!read_int(f[at], v)) return fail("'" + f[at] + "' is not an integer");
                // Moved on before the range checks, which is why their messages quote f[at - 1].
                ++at;
                if (*c == 'm') {
                    if (v != 0 && v != 1) return fail("moving must be 0 or 1");
                    e.moving = v;
                } else if (*c == 'o') {
                    e.other = v;
                } else if (*c == 'n') {
                    if (v < 1 || v > demo_scene_count)
                        return fail("demo scene " + f[at - 1] + " does not exist");
                    e.index = v;
                } else {
                    // Held to the table's size only. The reader applies no edits, so it cannot
                    // tell which particles exist at that step.
                    if (v < 0 || v >= max_particles)
                        return fail("particle " + f[at - 1] + " is outside the table");
                    e.index = v;
                }
            }
            // Checked after the loop because it needs both ends.
            if (e.kind == EditKind::join_particles && (e.other < 0 || e.other >= max_particles || e.other == e.index))
                return fail("a joint needs two different particles of the table");
        }
        out_.events.push_back(ev);
        return true;
    }

    // key=value for every setting, each once, from field `at` on, held to
    // config.ini's rules; the window, field and max_radius are the world's.
    bool settings(std::size_t at, Settings& s)
    {
        const auto& f = lines_.fields();
        const std::size_t n = setting_key_count();
        // Exactly n fields, each a known key and none twice, together mean that no setting is
        // missing.
        if (f.size() - at != n)
            return fail("settings need " + std::to_string(n) + " key=value fields, found " +
                        std::to_string(f.size() - at));
        std::vector<bool> seen(n, false);
        std::string text;
        for (; at < f.size(); ++at) {
            const std::size_t eq = f[at].find('=');
            std::size_t k = 0;
            while (k < n && (eq == std::string::npos || f[at].compare(0, eq, setting_key(k).key) != 0 ||
                             std::strlen(setting_key(k).key) != eq))
                ++k;
            if (k == n) return fail("'" + f[at] + "' is no setting key=value");
            if (seen[k]) return fail("setting " + std::string(setting_key(k).key) + " twice");
            seen[k] = true;
            int v = 0;
            if (!read_int(f[at].substr(eq + 1), v))
                return fail("setting " + f[at] + " is not an integer");
            // Goes through config text instead of straight into s, so the rules for values stay in
            // settings_from_config alone.
            text += std::string("[") + setting_key(k).section + "] " + f[at] + "\n";
        }
        std::ostringstream warnings;
        s = settings_from_config(ConfigText{text}, warnings);
        // One warning is enough to refuse the edit; the message quotes the first.
        if (!warnings.str().empty()) {
            std::string w = warnings.str();
            if (w.back() == '\n') w.pop_back();
            return fail("settings config.ini would not give: " + w.substr(0, w.find('\n')));
        }
        // Compared with now_ and not with the start, because a state record may have brought
        // another window size: state() checks only the geometry.
        if (!same_geometry(s, now_) || s.window_w != now_.window_w || s.window_h != now_.window_h)
            return fail("settings with another window size, field or max_radius than the world's");
        now_ = s;
        return true;
    }

    bool state()
    {
        const auto& f = lines_.fields();
        if (f.size() != 2) return fail("'state' takes a step");
        long long step = 0;
        // Must come before scene(), which reads further lines and so replaces the fields f refers
        // to.
        if (!step_of(f[1], step)) return false;
        if (static_cast<int>(out_.states.size()) == max_replay_states)
            return fail("more than " + std::to_string(max_replay_states) + " whole states");
        // After scene() the current line is the scene's 'end', so the line of the 'state' record
        // is kept for the message.
        const int at = lines_.line();
        if (!scene(*scratch_)) return false;
        if (!same_geometry(scratch_->settings, start_.settings)) {
            error_ = "line " + std::to_string(at) +
                     ": a state with another field or max_radius than the recording's start";
            return false;
        }
        now_ = scratch_->settings;
        // The snapshot is filled in its place in the vector, being too large for a temporary on
        // the stack.
        out_.states.emplace_back();
        snapshot_take(out_.states.back(), *scratch_);
        out_.events.push_back(ReplayEvent{step, static_cast<int>(out_.states.size()) - 1, WorldEdit{}});
        return true;
    }

    bool body()
    {
        for (;;) {
            if (!lines_.next(false)) return ends("an edit, a state or 'finish'");
            const auto& f = lines_.fields();
            if (f[0] == "edit") {
                if (!edit()) return false;
            } else if (f[0] == "state") {
                if (!state()) return false;
            } else if (f[0] == "finish") {
                if (f.size() != 2) return fail("'finish' takes a step");
                // Held to the same order as the records, so end_step is never before the last
                // event's step.
                if (!step_of(f[1], out_.end_step)) return false;
                // Blank and comment lines may still follow, as next(false) skips them.
                if (lines_.next(false)) return fail("nothing may follow 'finish'");
                return true;
            } else if (f[0] == "start") {
                return fail("'start' comes once, first");
            } else {
                return fail("unknown record '" + f[0] + "'");
            }
        }
    }

    Lines lines_;
    Replay& out_;
    World& start_;
    // One world on the heap, used again for every state record.
    std::unique_ptr<World> scratch_ = std::make_unique<World>();
    Settings now_{};  // the settings in force at the record being read
    long long last_step_ = 0;
    std::string error_;
};

// A whole new state of the recording, as a scene load gives it: the
// running world's settings of how it is run stay.
void restore_state(const Replay& replay, int state, World& world)
{
    // Copied first, since the restore overwrites all of world.settings.
    const Settings run = world.settings;
    snapshot_restore(replay.states[static_cast<std::size_t>(state)], world);
    copy_run_settings(world.settings, run);
}

// The changes of the recording made at the playback's step.
void apply_due(Replay& replay, World& world, Timeline& timeline)
{
    // Equality is enough because events are in step order and the playback's step rises by one.
    // With events at steps 0, 0 and 3, the start applies two, and the third waits until step 3.
    while (replay.next < replay.events.size() && replay.events[replay.next].step == replay.step) {
        const ReplayEvent& e = replay.events[replay.next++];
        if (e.state >= 0) {
            restore_state(replay, e.state, world);
            // The restore changed the world directly, so the timeline has to be told; an edit goes
            // through the timeline itself.
            timeline_record_state(timeline, world);
        } else {
            timeline_apply_edit(timeline, world, e.edit);
        }
    }
    // A recording with end_step 0 is finished as soon as replay_start returns.
    replay.finished = replay.step == replay.end_step;
}

}  // namespace

bool replay_text(const Timeline& timeline, const TimelineMark& from, const World& world,
                 std::string& text, ReplayWritten& written, std::string& error)
{
    written = ReplayWritten{0, 0, false};
    if (!timeline_enabled(timeline)) {
        error = "nothing of the past is kept (rewind_seconds is 0)";
        return false;
    }
    TimelineMark mark = from;
    const TimelineMark now = timeline_mark(timeline);
    // Two marks can share a step, and then the number of applied events tells which is earlier.
    if (now.step < from.step || (now.step == from.step && now.applied < from.applied)) {
        error = "the world has gone back to before the recording's start";
        return false;
    }
    // When the timeline no longer holds the start, the recording begins at the oldest mark it does
    // hold, and written.cut tells the caller.
    if (!timeline_holds(timeline, mark)) {
        mark = timeline_oldest_mark(timeline);
        written.cut = true;
    }
    // A world of its own to rebuild the states in, with the running one's grid.
    const auto scratch = std::make_unique<World>(world);
    timeline_restore_mark(timeline, mark, *scratch);
    text = std::string(replay_magic) + " " + std::to_string(replay_version) + "\nstart\n";
    if (!put_scene(text, *scratch, error)) return false;
    // The events made after the mark, up to now. Their steps are counted from the mark: with the
    // mark at step 100, an event of step 130 is written as step 30.
    for (long long s = mark.applied; s < now.applied; ++s) {
        const TimelineEvent& e = timeline_event(timeline, s);
        const long long step = e.step - mark.step;
        if (e.state >= 0) {
            // scratch only carries the state to put_scene. The edits between states are written
            // out but not applied to it.
            timeline_restore_event_state(timeline, e, *scratch);
            text += "state " + std::to_string(step) + "\n";
            if (!put_scene(text, *scratch, error)) return false;
        } else if (!put_edit(text, step, e.edit, error)) {
            return false;
        }
        ++written.events;
    }
    written.steps = now.step - mark.step;
    text += "finish " + std::to_string(written.steps) + "\n";
    return true;
}

bool save_replay(const Timeline& timeline, const TimelineMark& from, const World& world,
                 const std::string& path, ReplayWritten& written, std::string& error)
{
    std::string text;
    // The file is replaced only once the whole text has been built, so a recording that cannot be
    // written as text leaves the old file alone.
    return replay_text(timeline, from, world, text, written, error) &&
           replace_file(path, text, error);
}

bool is_replay_file(const std::string& path)
{
    FileRead found;
    return file_starts_with_word(path, replay_magic, found);
}

bool replay_from_text(World& world, Replay& replay, const char* text, std::size_t size,
                      std::string& error)
{
    // On the heap: a world and its staging tables are large.
    const auto start = std::make_unique<World>();
    Replay staged;
    ReplayReader reader(text, size, staged, *start);
    if (!reader.run(error)) return false;
    // Reached only after the whole text was read, so on failure the caller's world and replay are
    // unchanged.
    world = *start;
    replay = std::move(staged);
    return true;
}

bool load_replay(World& world, Replay& replay, const std::string& path, std::string& error)
{
    std::string text;
    // The size limit keeps an oversized file from being parsed.
    if (!read_bounded_file(path, max_replay_bytes, "a recording", text, error)) return false;
    return replay_from_text(world, replay, text.data(), text.size(), error);
}

// Expects the world as replay_from_text left it, since it rewinds the recording but does not bring
// back the starting world.
void replay_start(Replay& replay, World& world, Timeline& timeline)
{
    replay.step = 0;
    replay.next = 0;
    // Before apply_due, so that the changes of step 0 go into the new timeline.
    timeline_reset(timeline, world);
    apply_due(replay, world, timeline);
}

bool replay_advance(Replay& replay, World& world, Timeline& timeline, ThreadedStep* pool)
{
    // After going back, the timeline first runs forward through what it kept; the recording's own
    // step stays put until that is used up.
    if (timeline_step_forward(timeline, world, pool)) return true;
    // A change made after going back took the world off the recording.
    if (timeline_enabled(timeline) && timeline_step(timeline) != replay.step)
        replay.finished = true;
    // Tested after the forward step above, so kept steps can be walked again even when the
    // recording has ended.
    if (replay.finished) return false;
    // The world moves first and the changes come after: an event of step 5 is applied once the
    // fifth step is done.
    timeline_advance(timeline, world, pool);
    ++replay.step;
    apply_due(replay, world, timeline);
    return true;
}
