#include "sim/scene_file.h"

#include <sys/stat.h>

#include <algorithm>
#include <array>
#include <cctype>
#include <cerrno>
#include <charconv>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <memory>
#include <string_view>

#include "config/read_file.h"
#include "config/replace_file.h"

namespace {

// ---- The twelve settings, by their config.ini key ----

// The four physics keys are stored as the integer config.ini holds; the float
// the world uses is derived from it again on load, exactly as load_settings does.
struct SettingKey {
    const char* key;
    int Settings::*integer;    // the setting itself, for the eight integer keys
    float Settings::*derived;  // the per-step constant, for the four physics keys
    float (*derive)(int value);
};

const SettingKey setting_keys[] = {
    {"window_w", &Settings::window_w, nullptr, nullptr},
    {"window_h", &Settings::window_h, nullptr, nullptr},
    {"max_fps", &Settings::max_fps, nullptr, nullptr},
    {"field_w", &Settings::field_w, nullptr, nullptr},
    {"field_h", &Settings::field_h, nullptr, nullptr},
    {"min_radius", &Settings::min_radius, nullptr, nullptr},
    {"max_radius", &Settings::max_radius, nullptr, nullptr},
    {"max_joint", &Settings::max_joint, nullptr, nullptr},
    {"phys_g", nullptr, &Settings::gravity, gravity_for},
    {"phys_obj", nullptr, &Settings::collide_k, collide_k_for},
    {"joint_force", nullptr, &Settings::joint_k, joint_k_for},
    {"tormoz", nullptr, &Settings::damping, damping_for},
};
constexpr int setting_count = sizeof setting_keys / sizeof setting_keys[0];

// The config.ini value of the setting (setting_key_value); false when there
// is none (a constant set by code, not read from a file).
bool setting_value(const Settings& s, const SettingKey& k, int& value)
{
    for (std::size_t c = 0; c < setting_key_count(); ++c)
        if (std::strcmp(setting_key(c).key, k.key) == 0) return setting_key_value(s, c, value);
    return false;
}

// ---- Writing ----

void put_int(std::string& out, long long v)
{
    char buf[24];
    const auto r = std::to_chars(buf, buf + sizeof buf, v);
    out.append(buf, r.ptr);
}

void put_u64(std::string& out, std::uint64_t v)
{
    char buf[24];
    const auto r = std::to_chars(buf, buf + sizeof buf, v);
    out.append(buf, r.ptr);
}

// The shortest decimal text that reads back to the same float.
void put_float(std::string& out, float v)
{
    char buf[32];
    const auto r = std::to_chars(buf, buf + sizeof buf, v);
    out.append(buf, r.ptr);
}

// ---- Reading ----

// One scene being read and checked, kept apart from the world until every
// check has passed: the state it gives, but for the grid, which commit
// fills from the cells as listed.
struct Staging : WorldState {
    // A scene holds its world's settings; how a machine runs it takes the
    // defaults here, and the program's own once it is opened.
    Staging() { settings = default_settings(); }
    bool have_setting[setting_count] = {};
    // The listed cells in file order, each naming a run of `entries`.
    struct CellRun {
        int col, row, first, count;
    };
    int cell_count = 0;
    std::array<CellRun, max_particles> cells{};
    int entry_count = 0;
    std::array<int, max_particles> entries{};
    std::array<unsigned char, max_particles> listed{};
};

// Splits lines into blank-separated tokens and remembers the line number.
class Reader {
public:
    Reader(const char* text, std::size_t size) : p_(text), end_(text + size) {}

    // The next line that is not blank or a comment, split into at most
    // max_tokens tokens (one more token than that makes `too_many` true);
    // false at the end of the text. Every line of the file is counted,
    // blank and comment lines too.
    bool next_line()
    {
        while (next_raw_line())
            if (count_ > 0 && tokens_[0][0] != '#') return true;
        return false;
    }

    // The next line, whatever it holds; false at the end of the text.
    bool next_raw_line()
    {
        if (p_ == end_) return false;
        const char* eol = static_cast<const char*>(std::memchr(p_, '\n', end_ - p_));
        const char* stop = eol != nullptr ? eol : end_;
        ++line_;
        split(p_, stop);
        p_ = eol != nullptr ? eol + 1 : end_;
        return true;
    }

    int line() const { return line_; }
    int count() const { return count_; }
    bool too_many() const { return too_many_; }
    std::string_view token(int i) const { return tokens_[i]; }

private:
    static constexpr int max_tokens = cell_capacity + 4;

    static bool blank(char c) { return c == ' ' || c == '\t' || c == '\r'; }

    void split(const char* s, const char* stop)
    {
        count_ = 0;
        too_many_ = false;
        while (s < stop) {
            while (s < stop && blank(*s)) ++s;
            if (s == stop) break;
            const char* t = s;
            while (s < stop && !blank(*s)) ++s;
            if (count_ == max_tokens) {
                too_many_ = true;
                break;
            }
            tokens_[count_++] = std::string_view(t, static_cast<std::size_t>(s - t));
        }
    }

    const char* p_;
    const char* end_;
    int line_ = 0;
    int count_ = 0;
    bool too_many_ = false;
    std::string_view tokens_[max_tokens];
};

template <class T>
bool parse_number(std::string_view text, T& value)
{
    const char* first = text.data();
    const char* last = first + text.size();
    const auto r = std::from_chars(first, last, value);
    return r.ec == std::errc() && r.ptr == last;
}

bool parse_float(std::string_view text, float& value)
{
    return parse_number(text, value) && std::isfinite(value);
}

// The records of a scene in file order, and the first error met reading them.
struct Records {
    Records(const char* text, std::size_t size) : in(text, size) {}

    // Names the line just read in the error; false, for the caller to return.
    bool fail(const std::string& what)
    {
        error = "line " + std::to_string(in.line()) + ": " + what;
        return false;
    }

    // The next record, which must be of `kind` with `fields` fields after it.
    bool expect(const char* kind, int fields)
    {
        if (!in.next_line()) {
            error = "the file ends after line " + std::to_string(in.line()) + ", expected " + kind;
            return false;
        }
        if (in.token(0) != kind)
            return fail("expected " + std::string(kind) + ", found '" + std::string(in.token(0)) +
                        "'");
        if (in.too_many() || in.count() != fields + 1)
            return fail(std::string(kind) + " takes " + std::to_string(fields) + " value" +
                        (fields == 1 ? "" : "s"));
        return true;
    }

    // A count record: `kind` and one integer in 0 ... most.
    bool read_count(const char* kind, int most, int& value)
    {
        if (!expect(kind, 1)) return false;
        if (!parse_number(in.token(1), value) || value < 0 || value > most)
            return fail(std::string(kind) + " must be a whole number from 0 to " +
                        std::to_string(most));
        return true;
    }

    // Field i of the record just read.
    bool int_field(int i, const char* name, int& value)
    {
        if (parse_number(in.token(i), value)) return true;
        return fail(std::string(name) + " '" + std::string(in.token(i)) +
                    "' is not a whole number");
    }

    bool float_field(int i, const char* name, float& value)
    {
        if (parse_float(in.token(i), value)) return true;
        return fail(std::string(name) + " '" + std::string(in.token(i)) +
                    "' is not a finite number");
    }

    Reader in;
    std::string error;
};

std::string cell_name(int col, int row)
{
    return "cell (" + std::to_string(col) + ", " + std::to_string(row) + ")";
}

// A cell of the grid the scene's settings give, or the reason it is none.
bool inside_grid(Records& r, const GridGeometry& grid, int col, int row)
{
    if (col >= 1 && col <= grid.cols && row >= 1 && row <= grid.rows) return true;
    return r.fail(cell_name(col, row) + " is outside the grid of " + std::to_string(grid.cols) +
                  " x " + std::to_string(grid.rows) + " cells");
}

// ---- The header, the settings and the random state ----

// The first line of the file itself, never one further down: blank and
// comment lines count only after it.
bool read_header(Records& r)
{
    const std::string must = std::string("the first line must be '") + scene_magic + " " +
                             std::to_string(scene_version) + "'";
    if (!r.in.next_raw_line()) {
        r.error = "line 1: empty file, not a Brennic scene (" + must + ")";
        return false;
    }
    if (r.in.count() == 0 || r.in.token(0) != scene_magic)
        return r.fail("not a Brennic scene (" + must + ")");
    int version = 0;
    if (r.in.count() != 2 || !parse_number(r.in.token(1), version)) return r.fail(must);
    if (version != scene_version)
        return r.fail("version " + std::string(r.in.token(1)) +
                      " is not supported (this program reads version " +
                      std::to_string(scene_version) + ")");
    return true;
}

// Each of the twelve settings once, in any order; then the whole is held to
// the rules config.ini values are.
bool read_settings(Records& r, Staging& st)
{
    for (int n = 0; n < setting_count; ++n) {
        if (!r.expect("setting", 2)) return false;
        int k = 0;
        while (k < setting_count && r.in.token(1) != setting_keys[k].key) ++k;
        if (k == setting_count)
            return r.fail("unknown setting '" + std::string(r.in.token(1)) + "'");
        if (st.have_setting[k])
            return r.fail("setting " + std::string(r.in.token(1)) + " given twice");
        int value = 0;
        if (!r.int_field(2, setting_keys[k].key, value)) return false;
        st.have_setting[k] = true;
        const SettingKey& key = setting_keys[k];
        if (key.integer != nullptr)
            st.settings.*key.integer = value;
        else
            st.settings.*key.derived = key.derive(value);
    }
    std::string why;
    if (!settings_are_safe(st.settings, why)) return r.fail(why);
    return true;
}

bool read_random(Records& r, Staging& st)
{
    if (!r.expect("random", 1)) return false;
    if (!parse_number(r.in.token(1), st.random_state))
        return r.fail("random state '" + std::string(r.in.token(1)) +
                      "' is not a whole number from 0 to 2^64 - 1");
    return true;
}

// ---- Particles and joints ----

bool read_particle(Records& r, const GridGeometry& grid, Particle& p)
{
    if (!r.expect("particle", 9)) return false;
    if (!r.float_field(1, "radius", p.radius) || !r.float_field(2, "mass", p.mass) ||
        !r.int_field(3, "moving", p.moving) || !r.float_field(4, "x", p.x) ||
        !r.float_field(5, "y", p.y) || !r.float_field(6, "prev_x", p.prev_x) ||
        !r.float_field(7, "prev_y", p.prev_y) || !r.int_field(8, "cell_col", p.cell_col) ||
        !r.int_field(9, "cell_row", p.cell_row))
        return false;
    if (!(p.radius > 0.0f)) return r.fail("radius must be above 0");
    // The collision pass divides by the mass.
    if (!(p.mass > 0.0f)) return r.fail("mass must be above 0");
    if (p.moving != 0 && p.moving != 1) return r.fail("moving must be 0 or 1");
    return inside_grid(r, grid, p.cell_col, p.cell_row);
}

bool read_particles(Records& r, const GridGeometry& grid, Staging& st)
{
    if (!r.read_count("particles", max_particles, st.particle_count)) return false;
    for (int i = 0; i < st.particle_count; ++i)
        if (!read_particle(r, grid, st.particles[i])) return false;
    return true;
}

bool read_joint(Records& r, int particle_count, Joint& jt)
{
    if (!r.expect("joint", 3)) return false;
    if (!r.int_field(1, "a", jt.a) || !r.int_field(2, "b", jt.b) ||
        !r.float_field(3, "rest_sq", jt.rest_sq))
        return false;
    if (jt.a < 0 || jt.a >= particle_count || jt.b < 0 || jt.b >= particle_count)
        return r.fail("joint end outside the particles 0 ... " +
                      std::to_string(particle_count - 1));
    if (jt.a == jt.b) return r.fail("joint joins particle " + std::to_string(jt.a) + " to itself");
    return true;
}

bool read_joints(Records& r, Staging& st)
{
    if (!r.read_count("joints", max_joints, st.joint_count)) return false;
    for (int j = 0; j < st.joint_count; ++j)
        if (!read_joint(r, st.particle_count, st.joints[j])) return false;
    return true;
}

// ---- Grid cells ----

// The record of cell c of `total`: its place, which must come after the one
// before (`previous`, its linear index), and its count, agreeing with the
// entries that follow it.
bool read_cell_record(Records& r, const GridGeometry& grid, int c, int total,
                      long long& previous, Staging::CellRun& run)
{
    if (!r.in.next_line())
        return r.fail("the file ends, expected cell " + std::to_string(c + 1) + " of " +
                      std::to_string(total));
    if (r.in.token(0) != "cell")
        return r.fail("expected cell, found '" + std::string(r.in.token(0)) + "'");
    if (r.in.too_many())
        return r.fail("a cell holds at most " + std::to_string(cell_capacity) + " entries");
    if (r.in.count() < 4) return r.fail("cell takes col, row, count and the entries");
    if (!r.int_field(1, "col", run.col) || !r.int_field(2, "row", run.row) ||
        !r.int_field(3, "count", run.count))
        return false;
    if (!inside_grid(r, grid, run.col, run.row)) return false;
    const long long index = static_cast<long long>(run.col) * grid.rows + run.row;
    if (index <= previous)
        return r.fail(cell_name(run.col, run.row) +
                      " comes out of order (cells go by column, then row, each once)");
    previous = index;
    if (run.count < 1 || run.count > cell_capacity)
        return r.fail("a cell's count must be from 1 to " + std::to_string(cell_capacity));
    if (r.in.count() != 4 + run.count)
        return r.fail("count " + std::to_string(run.count) + " but " +
                      std::to_string(r.in.count() - 4) + " entries");
    return true;
}

// The entries of the cell record just read, each a particle filed under that
// cell and listed nowhere before.
bool read_cell_entries(Records& r, Staging& st, Staging::CellRun& run)
{
    run.first = st.entry_count;
    for (int k = 0; k < run.count; ++k) {
        int i = 0;
        if (!r.int_field(4 + k, "entry", i)) return false;
        if (i < 0 || i >= st.particle_count)
            return r.fail("entry " + std::to_string(i) + " is not a particle");
        if (st.listed[i] != 0) return r.fail("particle " + std::to_string(i) + " is listed twice");
        const Particle& p = st.particles[i];
        if (p.cell_col != run.col || p.cell_row != run.row)
            return r.fail("particle " + std::to_string(i) + " is filed under " +
                          cell_name(p.cell_col, p.cell_row) + ", not here");
        st.listed[i] = 1;
        st.entries[st.entry_count++] = i;
    }
    return true;
}

// The cells that hold particles, each once, by column then row; together
// they list every particle.
bool read_cells(Records& r, const GridGeometry& grid, Staging& st)
{
    if (!r.read_count("cells", st.particle_count, st.cell_count)) return false;
    long long previous = -1;
    for (int c = 0; c < st.cell_count; ++c) {
        Staging::CellRun& run = st.cells[c];
        if (!read_cell_record(r, grid, c, st.cell_count, previous, run) ||
            !read_cell_entries(r, st, run))
            return false;
    }
    if (st.entry_count == st.particle_count) return true;
    int missing = 0;
    while (st.listed[missing] != 0) ++missing;
    return r.fail("particle " + std::to_string(missing) + " is in no cell");
}

bool read_end(Records& r)
{
    if (!r.expect("end", 0)) return false;
    if (r.in.next_line()) return r.fail("text after end");
    return true;
}

// Reads and checks the whole scene into st; false with the first error.
bool read_scene(const char* text, std::size_t size, Staging& st, std::string& error)
{
    Records r(text, size);
    bool ok = read_header(r) && read_settings(r, st);
    if (ok) {
        const GridGeometry grid =
            grid_geometry(st.settings.field_w, st.settings.field_h, st.settings.max_radius);
        ok = read_random(r, st) && read_particles(r, grid, st) && read_joints(r, st) &&
             read_cells(r, grid, st) && read_end(r);
    }
    if (!ok) error = r.error;
    return ok;
}

// Puts a scene that passed every check into the world.
void commit(World& world, const Staging& st)
{
    world_init(world, st.settings, 0);
    world.random_state = st.random_state;
    world.particle_count = st.particle_count;
    world.joint_count = st.joint_count;
    std::copy(st.particles.begin(), st.particles.begin() + st.particle_count,
              world.particles.begin());
    std::copy(st.joints.begin(), st.joints.begin() + st.joint_count, world.joints.begin());
    for (int c = 0; c < st.cell_count; ++c) {
        const Staging::CellRun& run = st.cells[c];
        GridCell& cell = grid_cell(world, run.col, run.row);
        grid_set_count(world, run.col, run.row, run.count);
        std::copy(st.entries.begin() + run.first, st.entries.begin() + run.first + run.count,
                  cell.entries);
    }
}

// The whole of a regular file of at most `most` bytes into text; `what`
// names what the file was to be ("a scene") when it is too large.
bool read_scene_file(const std::string& path, long long most, const char* what,
                     std::string& text, std::string& error)
{
    const FileRead found = read_regular_file(path, static_cast<std::size_t>(most),
                                             FileLimit::refuse, text);
    switch (found.state) {
    case FileRead::State::read:
        return true;
    case FileRead::State::missing:
        error = errno_text(ENOENT);
        break;
    case FileRead::State::failed:
        error = errno_text(found.err);
        break;
    case FileRead::State::not_regular:
        error = S_ISDIR(found.mode) ? "is a directory" : "is not a regular file";
        break;
    case FileRead::State::too_large:
        // Its size when opened, or more bytes than that while it was read.
        error = found.size > most
                    ? "is " + std::to_string(found.size) + " bytes, more than " + what +
                          " can be (" + std::to_string(most) + ")"
                    : "is more than " + std::to_string(most) + " bytes";
        break;
    }
    return false;
}

}  // namespace

bool scene_text(const World& world, std::string& text, std::string& error)
{
    text.clear();
    // About 140 bytes a particle, 40 a joint, a few per grid entry.
    text.reserve(512 + static_cast<std::size_t>(world.particle_count) * 150 +
                 static_cast<std::size_t>(world.joint_count) * 40);
    text += scene_magic;
    text += ' ';
    put_int(text, scene_version);
    text += '\n';
    for (const SettingKey& k : setting_keys) {
        int value = 0;
        if (!setting_value(world.settings, k, value)) {
            error = std::string("setting ") + k.key + " is no value config.ini can give";
            return false;
        }
        text += "setting ";
        text += k.key;
        text += ' ';
        put_int(text, value);
        text += '\n';
    }
    text += "random ";
    put_u64(text, world.random_state);
    text += "\nparticles ";
    put_int(text, world.particle_count);
    text += '\n';
    for (int i = 0; i < world.particle_count; ++i) {
        const Particle& p = world.particles[i];
        text += "particle ";
        for (const float v : {p.radius, p.mass}) {
            put_float(text, v);
            text += ' ';
        }
        put_int(text, p.moving);
        for (const float v : {p.x, p.y, p.prev_x, p.prev_y}) {
            text += ' ';
            put_float(text, v);
        }
        text += ' ';
        put_int(text, p.cell_col);
        text += ' ';
        put_int(text, p.cell_row);
        text += '\n';
    }
    text += "joints ";
    put_int(text, world.joint_count);
    text += '\n';
    for (int j = 0; j < world.joint_count; ++j) {
        const Joint& jt = world.joints[j];
        text += "joint ";
        put_int(text, jt.a);
        text += ' ';
        put_int(text, jt.b);
        text += ' ';
        put_float(text, jt.rest_sq);
        text += '\n';
    }
    int used = 0;
    for (int col = 1; col <= world.grid.grid_cols; ++col)
        for (int row = 1; row <= world.grid.grid_rows; ++row)
            if (grid_cell(world, col, row).count > 0) ++used;
    text += "cells ";
    put_int(text, used);
    text += '\n';
    for (int col = 1; col <= world.grid.grid_cols; ++col) {
        for (int row = 1; row <= world.grid.grid_rows; ++row) {
            const GridCell& cell = grid_cell(world, col, row);
            if (cell.count <= 0) continue;
            text += "cell ";
            put_int(text, col);
            text += ' ';
            put_int(text, row);
            text += ' ';
            put_int(text, cell.count);
            for (int k = 0; k < cell.count; ++k) {
                text += ' ';
                put_int(text, cell.entries[k]);
            }
            text += '\n';
        }
    }
    text += "end\n";
    return true;
}

bool scene_from_text(World& world, const char* text, std::size_t size, std::string& error)
{
    // On the heap: the staging tables are as large as the world's.
    const auto staging = std::make_unique<Staging>();
    if (!read_scene(text, size, *staging, error)) return false;
    commit(world, *staging);
    return true;
}

bool load_scene(World& world, const std::string& path, std::string& error)
{
    std::string text;
    if (!read_scene_file(path, max_scene_bytes, "a scene", text, error)) return false;
    return scene_from_text(world, text.data(), text.size(), error);
}

bool read_bounded_file(const std::string& path, long long most, const char* what,
                       std::string& text, std::string& error)
{
    return read_scene_file(path, most, what, text, error);
}

bool save_scene(const World& world, const std::string& path, std::string& error)
{
    std::string text;
    return scene_text(world, text, error) && replace_file(path, text, error);
}
