// Fuzz target for the config reader: the input bytes are the whole config.ini.
// load_settings must give, for every key, the integer its first usable entry
// holds (or its default text when there is none), or the key's default where
// that integer is unsafe, and the derived floats of those integers; the
// reader must read the file byte for byte and its warnings stay bounded. The file
// is scanned here a second time, in memory, by the token rules, so a fault in
// the reader itself shows as a mismatch rather than agreeing with itself.
#include <sys/mman.h>
#include <unistd.h>

#include <climits>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ostream>
#include <sstream>
#include <string>

#include "config/settings.h"

namespace {

struct Key {
    const char* section;
    const char* key;
    const char* def;
};

// The keys load_settings reads (the model looks each up on its own, so the
// order is not the reader's).
constexpr int key_count = 16;
constexpr Key keys[key_count] = {
    {"graph", "window_w", "800"},  {"graph", "window_h", "600"},
    {"graph", "max_fps", "300"},   {"phys", "field_w", "80"},
    {"phys", "field_h", "60"},     {"phys", "min_radius", "1"},
    {"phys", "max_radius", "2"},   {"phys", "max_joint", "7"},
    {"phys", "phys_g", "100"},     {"phys", "phys_obj", "100"},
    {"phys", "joint_force", "100"}, {"phys", "tormoz", "1000"},
    {"graph", "steps_per_frame", "1"}, {"graph", "frame_limit", "0"},
    {"phys", "threads", "0"},      {"graph", "keep_aspect", "0"},
};

bool is_blank(unsigned char c)
{
    return c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == '\v' || c == '\f';
}

// The value text of one key by the token rules, scanning the bytes in memory.
std::string lookup(const std::uint8_t* data, std::size_t size, const Key& k)
{
    const std::string section = k.section;
    const std::string key = k.key;
    bool in_section = false;
    std::size_t i = 0;
    while (true) {
        while (i < size && is_blank(data[i])) ++i;
        if (i == size) return k.def;
        const std::size_t start = i;
        while (i < size && !is_blank(data[i])) ++i;
        const std::string token(reinterpret_cast<const char*>(data) + start, i - start);
        if (token[0] == '[') {
            std::string name;
            for (std::size_t c = 1; c < token.size() && token[c] != ']'; ++c) name += token[c];
            in_section = name == section;
        } else if (token[0] != ';' && in_section) {
            const std::size_t eq = token.find('=');
            if (eq == std::string::npos || eq + 1 == token.size()) continue;
            if (token.substr(0, eq) == key) return token.substr(eq + 1);
        }
    }
}

// Decimal conversion with saturation, by digit count rather than by clamping
// an accumulator, so it does not share the reader's method.
int to_int(const std::string& text)
{
    std::size_t i = 0;
    bool negative = false;
    if (i < text.size() && (text[i] == '+' || text[i] == '-')) negative = text[i++] == '-';
    while (i < text.size() && text[i] == '0') ++i;
    std::string digits;
    while (i < text.size() && text[i] >= '0' && text[i] <= '9') digits += text[i++];
    // INT_MAX and -INT_MIN have ten digits; more always saturates.
    if (digits.size() > 10) return negative ? INT_MIN : INT_MAX;
    const long long v = digits.empty() ? 0 : std::stoll(digits);
    if (negative) return v > -static_cast<long long>(INT_MIN) ? INT_MIN : static_cast<int>(-v);
    return v > INT_MAX ? INT_MAX : static_cast<int>(v);
}

[[noreturn]] void fail(const char* what, long long got, long long want)
{
    std::fprintf(stderr, "config_fuzz: %s is %lld, expected %lld\n", what, got, want);
    std::abort();
}

void expect_int(const char* what, int got, int want)
{
    if (got != want) fail(what, got, want);
}

void expect_float(const char* what, float got, float want)
{
    if (std::memcmp(&got, &want, sizeof got) != 0) {
        std::fprintf(stderr, "config_fuzz: %s is %.9g, expected %.9g\n", what, got, want);
        std::abort();
    }
}

// The config file every input is written to: a file in memory only, so a
// run leaves nothing behind however it ends (libFuzzer's exits skip atexit
// clean-ups). The reader opens it by its /proc/self/fd name, as any regular
// file.
int memory_file = -1;

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***)
{
    memory_file = memfd_create("brennic-config-fuzz.ini", MFD_CLOEXEC);
    if (memory_file < 0) {
        std::perror("memfd_create");
        std::abort();
    }
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    const std::string path = "/proc/self/fd/" + std::to_string(memory_file);
    if (ftruncate(memory_file, 0) != 0 ||
        (size > 0 && pwrite(memory_file, data, size, 0) != static_cast<ssize_t>(size))) {
        std::perror(path.c_str());
        std::abort();
    }

    std::ostream null_stream(nullptr);
    const ConfigText config = read_config(path, null_stream);
    if (config.bytes.size() != size || std::memcmp(config.bytes.data(), data, size) != 0) {
        std::fprintf(stderr, "config_fuzz: read_config did not read the file as written\n");
        std::abort();
    }
    int v[key_count];
    for (int k = 0; k < key_count; ++k) {
        const std::string text = lookup(data, size, keys[k]);
        if (ini_get(config, keys[k].section, keys[k].key, keys[k].def) != text) {
            std::fprintf(stderr, "config_fuzz: ini_get of %s disagrees with the token rules\n",
                         keys[k].key);
            std::abort();
        }
        v[k] = to_int(text);
        expect_int("parse_int", parse_int(text), v[k]);
    }

    // The warnings are bounded whatever the file holds: the checker's lines,
    // at most one a key, and the reader's.
    std::ostringstream warnings;
    const Settings s = load_settings(path, warnings);
    std::size_t lines = 0;
    for (const char c : warnings.str()) lines += c == '\n';
    if (lines > max_ini_notes + 1 + key_count + 1) {
        std::fprintf(stderr, "config_fuzz: %zu warning lines\n", lines);
        std::abort();
    }

    // The unsafe values and their replacements, in the order they are judged.
    const int window_w = v[0] <= 0 ? 800 : v[0];
    const int window_h = v[1] <= 0 ? 600 : v[1];
    const int max_fps = v[2] < 0 ? 300 : v[2];
    const int max_joint = v[7] < 0 ? 7 : v[7];
    const int tormoz = v[11] < 0 ? 1000 : v[11];
    int field_w = v[3] <= 0 ? 80 : v[3];
    int field_h = v[4] <= 0 ? 60 : v[4];
    const int max_radius = v[6] <= 0 ? 2 : v[6];
    int min_radius = v[5] <= 0 ? 1 : v[5];
    if (min_radius > max_radius) min_radius = 1;
    // A grid too large to allocate: the longer side goes back to its default
    // first, then the other one if the grid is still too large.
    const long long cell = 2LL * max_radius;
    const auto too_large = [&] {
        return (field_w / cell + 2) * (field_h / cell + 2) > max_grid_cells;
    };
    const bool wider = field_w >= field_h;
    if (too_large()) {
        if (wider)
            field_w = 80;
        else
            field_h = 60;
    }
    if (too_large()) {
        if (wider)
            field_h = 60;
        else
            field_w = 80;
    }

    expect_int("window_w", s.window_w, window_w);
    expect_int("window_h", s.window_h, window_h);
    expect_int("max_fps", s.max_fps, max_fps);
    expect_int("field_w", s.field_w, field_w);
    expect_int("field_h", s.field_h, field_h);
    expect_int("min_radius", s.min_radius, min_radius);
    expect_int("max_radius", s.max_radius, max_radius);
    expect_int("max_joint", s.max_joint, max_joint);
    expect_int("steps_per_frame", s.steps_per_frame,
               v[12] < 1 || v[12] > max_steps_per_frame ? 1 : v[12]);
    expect_int("frame_limit", s.frame_limit, v[13] < 0 ? 0 : v[13]);
    expect_int("threads", s.threads, v[14] < 0 ? 0 : v[14]);
    expect_int("keep_aspect", s.keep_aspect, v[15] == 1 ? 1 : 0);
    expect_float("gravity", s.gravity, static_cast<float>(v[8] * 0.00001));
    expect_float("collide_k", s.collide_k, static_cast<float>(v[9] * 0.001));
    expect_float("joint_k", s.joint_k, static_cast<float>(v[10] * 0.0000001));
    expect_float("damping", s.damping,
                 tormoz == 0 ? 1.0f : static_cast<float>(1.0 - 1.0 / tormoz));

    // The grid the accepted settings give must be one the world can allocate.
    if (s.field_w <= 0 || s.field_h <= 0 || s.min_radius <= 0 || s.min_radius > s.max_radius ||
        (s.field_w / (2LL * s.max_radius) + 2) * (s.field_h / (2LL * s.max_radius) + 2) >
            max_grid_cells) {
        std::fprintf(stderr, "config_fuzz: unsafe settings accepted\n");
        std::abort();
    }
    return 0;
}
