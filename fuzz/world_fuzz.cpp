// Fuzz target for the world: the first bytes choose settings within the
// ranges the config reader accepts, the rest are decoded into editing
// operations and physics steps at points inside, on the edge of and far
// outside the field, and into undo history operations, clears and demo
// scenes. After every call the world's invariants must hold, the counts may
// change only as that call allows, and an undo followed by a redo must give
// back the world it started from.
#include <algorithm>
#include <cfloat>
#include <climits>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <limits>
#include <string>

#include "sim/demo_scenes.h"
#include "sim/history.h"
#include "sim/world.h"

namespace {

// The cell table is walked by every check and every step: keep it small
// enough that one input runs in milliseconds.
constexpr long long max_fuzz_cells = 512;
// Calls (operations and single steps) per input.
constexpr int max_calls = 2048;

// The input, read from the front; reads past the end give zeros.
struct Bytes {
    const std::uint8_t* data;
    std::size_t size;
    std::size_t pos = 0;

    bool done() const { return pos >= size; }
    unsigned u8() { return pos < size ? data[pos++] : 0; }
    unsigned u16()
    {
        const unsigned lo = u8();
        return lo | u8() << 8;
    }
    std::uint32_t u32()
    {
        const std::uint32_t lo = u16();
        return lo | static_cast<std::uint32_t>(u16()) << 16;
    }
    template <std::size_t n, typename T>
    T pick(const T (&table)[n]) { return table[u8() % n]; }
};

long long grid_cells(long long w, long long h, long long cell)
{
    return (w / cell + 2) * (h / cell + 2);
}

int field_size(Bytes& in, long long cell)
{
    switch (in.u8() % 8) {
    case 0: return 1;  // narrower than any cell
    case 1: return static_cast<int>(cell > 1 ? std::min<long long>(cell - 1, INT_MAX) : 1);
    case 2: return static_cast<int>(std::min<long long>(cell, INT_MAX));
    case 3: return static_cast<int>(std::min<long long>(3 * cell + 1, INT_MAX));
    case 4: return 1 + static_cast<int>(in.u8() % 16);
    case 5: return 80;
    case 6: return 1 + static_cast<int>(in.u16() % 2000);
    default: return INT_MAX;
    }
}

Settings draw_settings(Bytes& in)
{
    Settings s{};
    s.window_w = 800;
    s.window_h = 600;
    s.max_fps = 300;
    static constexpr int radii[] = {1, 1, 2, 2, 3, 5, 8, 50, 1000, 1000000, INT_MAX / 2, INT_MAX};
    s.max_radius = in.pick(radii);
    switch (in.u8() % 3) {
    case 0: s.min_radius = 1; break;
    case 1: s.min_radius = s.max_radius; break;
    default: s.min_radius = 1 + static_cast<int>(in.u32() % static_cast<unsigned>(s.max_radius));
    }
    const long long cell = 2LL * s.max_radius;
    long long w = field_size(in, cell);
    long long h = field_size(in, cell);
    // Halve the longer side until the grid fits the budget.
    while (grid_cells(w, h, cell) > max_fuzz_cells) {
        long long& longer = w >= h ? w : h;
        longer = std::max(1LL, longer / 2);
    }
    s.field_w = static_cast<int>(w);
    s.field_h = static_cast<int>(h);

    const int joint_lengths[] = {7, 0, -5, static_cast<int>(std::min<long long>(cell, INT_MAX)),
                                 static_cast<int>(std::min<long long>(cell + 1, INT_MAX)), 1000,
                                 INT_MAX, static_cast<int>(in.u8())};
    s.max_joint = in.pick(joint_lengths);
    static constexpr int phys_g[] = {100, 0, -100, 1000, 100000, INT_MAX, INT_MIN, 10};
    static constexpr int phys_obj[] = {100, 0, 1, 214, 1000, 100000, INT_MAX, -100};
    static constexpr int joint_force[] = {100, 0, 10000, 1000000, 100000000, INT_MAX, -100000, 1};
    static constexpr int tormoz[] = {1000, 0, 1, 2, -1, 10, INT_MAX, INT_MIN};
    const int g = in.pick(phys_g);
    const int obj = in.pick(phys_obj);
    const int force = in.pick(joint_force);
    const int t = in.pick(tormoz);
    // The same derivation as the config reader.
    s.gravity = static_cast<float>(g * 0.00001);
    s.collide_k = static_cast<float>(obj * 0.001);
    s.joint_k = static_cast<float>(force * 0.0000001);
    s.damping = t == 0 ? 1.0f : static_cast<float>(1.0 - 1.0 / t);
    return s;
}

struct Point {
    float x, y;
};

float unit(Bytes& in) { return static_cast<float>(in.u8()) / 255.0f; }

float edge(Bytes& in, const World& w, float field)
{
    const float cell = static_cast<float>(w.grid.cell_size);
    const float values[] = {0.0f, -0.0f, 1.0f, field, field + 1.0f, std::nextafter(1.0f, 0.0f),
                            std::nextafter(field, 2 * field + 1), cell,
                            cell * static_cast<float>(in.u8() % 8)};
    return in.pick(values);
}

float far(Bytes& in, const World& w)
{
    const float inf = std::numeric_limits<float>::infinity();
    const float cell = static_cast<float>(w.grid.cell_size);
    const float values[] = {-1e6f, 1e6f, -1e30f, 1e30f, -FLT_MAX, FLT_MAX, -inf, inf, -cell,
                            cell * static_cast<float>(w.grid.grid_cols + 1),
                            std::numeric_limits<float>::quiet_NaN()};
    return in.pick(values);
}

Point draw_point(Bytes& in, const World& w, Point& last)
{
    const float fw = static_cast<float>(w.settings.field_w);
    const float fh = static_cast<float>(w.settings.field_h);
    const int n = w.particle_count;
    Point p;
    switch (in.u8() % 8) {
    case 0: p = {unit(in) * (fw + 1.0f), unit(in) * (fh + 1.0f)}; break;
    case 1: p = {edge(in, w, fw), edge(in, w, fh)}; break;
    case 2: p = in.u8() % 2 ? Point{far(in, w), unit(in) * fh} : Point{unit(in) * fw, far(in, w)};
        break;
    case 3: p = {far(in, w), far(in, w)}; break;
    case 4:
    case 5:
        // On or near a particle, so the operations under the pointer find one.
        if (n == 0) {
            p = last;
        } else {
            const Particle& q = w.particles[in.u16() % n];
            const float r = q.radius * (static_cast<float>(static_cast<int>(in.u8()) - 128) / 128.0f);
            p = in.u8() % 2 ? Point{q.x + r, q.y} : Point{q.x, q.y + r};
        }
        break;
    case 6: {
        std::uint32_t bx = in.u32(), by = in.u32();
        float x, y;
        std::memcpy(&x, &bx, sizeof x);
        std::memcpy(&y, &by, sizeof y);
        p = {x, y};
        break;
    }
    default: p = last;
    }
    last = p;
    return p;
}

enum class Op { add, toggle, drag, unjoin, remove, step };

// A step, and beside it the same step with the collision pass in waves,
// which the step takes only in big scenes, and the joints in table order
// rather than in levels: both must leave the same world.
void step_checked(World& w)
{
    // The state alone is copied; the collision scratch is sized once per grid.
    static World& waved = *new World;
    copy_state(waved, w);
    if (waved.waves.cell_count.size() != w.grid.cells.size() ||
        waved.waves.wave_end.size() !=
            static_cast<std::size_t>(last_wave(w.grid.grid_cols, w.grid.grid_rows)) + 1)
        collision_waves_init(waved.waves, waved.grid);
    // Every other step with the lanes four to a vector, where the widest is wider.
    static int steps = 0;
    waved.vector_width = ++steps % 2 == 0 ? 4 : widest_vector_width();
    physics_step(w);
    relax_joints_in_table_order(waved);
    if (!resolve_collisions_in_waves(waved, false)) resolve_collisions_by_walk(waved);
    integrate_and_regrid(waved);
    const std::string differs = state_difference(w, waved);
    if (!differs.empty()) {
        std::fprintf(stderr, "world_fuzz: the collision pass in waves differs from the walk: %s\n",
                     differs.c_str());
        std::abort();
    }
}

// Runs one call and checks the world and the counts it leaves.
void run(World& w, Op op, Point p, int moving, int& calls)
{
    ++calls;
    const int particles = w.particle_count;
    const int joints = w.joint_count;
    int hit = -1;
    switch (op) {
    case Op::add: add_particle(w, p.x, p.y, moving); break;
    case Op::toggle: toggle_moving_at(w, p.x, p.y); break;
    case Op::drag: drag_particle_to(w, p.x, p.y); break;
    case Op::unjoin: unjoin_particle_at(w, p.x, p.y); break;
    case Op::remove:
        hit = hit_test(w, p.x, p.y);
        delete_particle_at(w, p.x, p.y);
        break;
    case Op::step: step_checked(w); break;
    }
    const std::string broken = check_world(w);
    if (!broken.empty()) {
        std::fprintf(stderr, "world_fuzz: after op %d at (%g, %g): %s\n", static_cast<int>(op),
                     p.x, p.y, broken.c_str());
        std::abort();
    }
    const int dp = w.particle_count - particles;
    const int dj = w.joint_count - joints;
    bool ok = true;
    switch (op) {
    case Op::add: ok = (dp == 0 && dj == 0) || (dp == 1 && dj >= 0 && dj <= 2); break;
    case Op::remove: ok = dp == (hit >= 0 ? -1 : 0) && dj <= 0 && (hit >= 0 || dj == 0); break;
    case Op::unjoin: ok = dp == 0 && dj <= 0; break;
    default: ok = dp == 0 && dj == 0;
    }
    if (!ok) {
        std::fprintf(stderr, "world_fuzz: op %d at (%g, %g) changed particles by %d, joints by %d\n",
                     static_cast<int>(op), p.x, p.y, dp, dj);
        std::abort();
    }
}

void check(const World& w, const char* what)
{
    const std::string broken = check_world(w);
    if (broken.empty()) return;
    std::fprintf(stderr, "world_fuzz: after %s: %s\n", what, broken.c_str());
    std::abort();
}

// One history operation: record, undo, redo, an undo then a redo that must
// give back the world as it was, or a clear or demo scene recorded first.
void run_history(World& w, History& h, Bytes& in, int& calls)
{
    static WorldState& before = *new WorldState;
    ++calls;
    switch (in.u8() % 6) {
    case 0: history_record(h, w); break;
    case 1: history_undo(h, w); check(w, "undo"); break;
    case 2: history_redo(h, w); check(w, "redo"); break;
    case 3:
        copy_state(before, w);
        if (history_undo(h, w)) {
            check(w, "undo");
            history_redo(h, w);
            const std::string differs = state_difference(w, before);
            if (!differs.empty()) {
                std::fprintf(stderr, "world_fuzz: undo then redo changed the world: %s\n",
                             differs.c_str());
                std::abort();
            }
        }
        break;
    case 4:
        history_record(h, w);
        clear_world(w);
        check(w, "clear");
        break;
    default:
        history_record(h, w);
        build_demo_scene(w, 1 + static_cast<int>(in.u8() % demo_scene_count));
        check(w, "demo scene");
    }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    static World& world = *new World;
    static History& history = [] () -> History& {
        History& h = *new History;
        history_init(h, 8);
        return h;
    }();
    Bytes in{data, size};
    world_init(world, draw_settings(in), in.u8());
    // Snapshots of the last input's world do not fit this one's settings.
    history.undo_count = 0;
    history.redo_count = 0;

    Point last{1.0f, 1.0f};
    int calls = 0;
    while (!in.done() && calls < max_calls) {
        const unsigned code = in.u8() % 11;
        switch (code) {
        case 0:
        case 1: run(world, Op::add, draw_point(in, world, last), static_cast<int>(code), calls); break;
        case 2: run(world, Op::toggle, draw_point(in, world, last), 0, calls); break;
        case 3: run(world, Op::drag, draw_point(in, world, last), 0, calls); break;
        case 4: run(world, Op::unjoin, draw_point(in, world, last), 0, calls); break;
        case 5: run(world, Op::remove, draw_point(in, world, last), 0, calls); break;
        case 6: run(world, Op::step, last, 0, calls); break;
        case 7: {
            const int steps = 1 + static_cast<int>(in.u8() % 64);
            for (int k = 0; k < steps && calls < max_calls; ++k) run(world, Op::step, last, 0, calls);
            break;
        }
        case 8: {
            // A stroke of additions, as a pointer swept with the button held.
            const Point from = draw_point(in, world, last);
            const int count = 1 + static_cast<int>(in.u8() % 128);
            static constexpr float spacings[] = {0.5f, 1.0f, 1.01f, 1.5f};
            const float step = spacings[in.u8() % 4] * static_cast<float>(world.grid.cell_size);
            static constexpr int dirs[][2] = {{1, 0}, {0, 1}, {-1, 0}, {0, -1}, {1, 1}, {-1, 1}};
            const auto& d = dirs[in.u8() % 6];
            const int moving = static_cast<int>(in.u8() % 2);
            for (int k = 0; k < count && calls < max_calls; ++k) {
                const Point p{from.x + d[0] * step * k, from.y + d[1] * step * k};
                run(world, Op::add, p, moving, calls);
            }
            break;
        }
        case 10: run_history(world, history, in, calls); break;
        default: {
            // A drag: the pointer moves from a point towards another in small
            // steps, carrying whatever particle lies under it.
            const Point from = draw_point(in, world, last);
            const Point to = draw_point(in, world, last);
            const int steps = 1 + static_cast<int>(in.u8() % 64);
            for (int k = 1; k <= steps && calls < max_calls; ++k) {
                const float t = static_cast<float>(k) / static_cast<float>(steps);
                run(world, Op::drag, Point{from.x + (to.x - from.x) * t, from.y + (to.y - from.y) * t},
                    0, calls);
            }
        }
        }
    }
    return 0;
}
