#include "sim/demo_scenes.h"

#include <algorithm>
#include <cmath>

namespace {

// The largest number of places along one side of a scene: a large field gets
// a scene of bounded size in its middle rather than tens of thousands of places.
constexpr int max_places_per_side = 60;

// Distances and bounds every scene is laid out with, field units.
struct Layout {
    float link;   // between jointed neighbours: clear of the spacing rule, a joint candidate
    float loose;  // between particles that must not be jointed
    float lo_x, hi_x, lo_y, hi_y;  // where any centre stays inside the walls
};

Layout layout_for(const Settings& s)
{
    const float r = static_cast<float>(s.max_radius);
    const float joint = static_cast<float>(s.max_joint);
    Layout l{};
    // The half unit keeps float positions clear of add_particle's spacing test.
    l.link = 2.0f * r + 0.5f;
    l.loose = std::max(joint, 2.0f * r) + 0.5f;
    l.lo_x = r + 1.0f;
    l.lo_y = r + 1.0f;
    l.hi_x = static_cast<float>(s.field_w) - r;
    l.hi_y = static_cast<float>(s.field_h) - r;
    return l;
}

// Places of spacing `step` that fit in [from, to], at most max_places_per_side.
int places_in(float from, float to, float step)
{
    if (!(to >= from) || !(step > 0.0f)) return 0;
    const double n = std::floor((static_cast<double>(to) - from) / step) + 1.0;
    return static_cast<int>(std::min<double>(n, max_places_per_side));
}

// First place of `count` places of spacing `step` centred in [from, to].
float centred_start(float from, float to, float step, int count)
{
    return 0.5f * (from + to) - 0.5f * step * static_cast<float>(count - 1);
}

// A square net, painted row by row from its top edge: each new particle is
// jointed to its left and upper neighbours, the nearest two. The top row is
// fixed at both ends and at every other place.
void paint_net(World& world, const Layout& l)
{
    const float width = 0.6f * (l.hi_x - l.lo_x);
    const float height = 0.5f * (l.hi_y - l.lo_y);
    const int cols = places_in(0.0f, width, l.link);
    const int rows = places_in(0.0f, height, l.link);
    if (cols == 0 || rows == 0) return;
    const float x0 = centred_start(l.lo_x, l.hi_x, l.link, cols);
    const float top = l.hi_y - 0.1f * (l.hi_y - l.lo_y);
    for (int r = 0; r < rows; ++r) {
        for (int c = 0; c < cols; ++c) {
            const bool anchor = r == 0 && (c % 2 == 0 || c == cols - 1);
            add_particle(world, x0 + static_cast<float>(c) * l.link,
                         top - static_cast<float>(r) * l.link, anchor ? 0 : 1);
        }
    }
}

// Staggered rows of moving particles too far apart to be jointed, filling the
// upper two thirds of the field; they fall and heap up on the floor.
void paint_pile(World& world, const Layout& l)
{
    const float bottom = l.lo_y + 0.33f * (l.hi_y - l.lo_y);
    const int rows = places_in(bottom, l.hi_y, l.loose);
    const int cols = places_in(l.lo_x, l.hi_x - 0.5f * l.loose, l.loose);
    if (cols == 0) return;
    const float x0 = centred_start(l.lo_x, l.hi_x - 0.5f * l.loose, l.loose, cols);
    for (int r = 0; r < rows; ++r) {
        const float shift = r % 2 != 0 ? 0.5f * l.loose : 0.0f;
        for (int c = 0; c < cols; ++c)
            add_particle(world, x0 + shift + static_cast<float>(c) * l.loose,
                         l.hi_y - static_cast<float>(r) * l.loose, 1);
    }
}

// Two fixed particles at half height with a chain of moving links between
// them, each jointed to the one before; a row of loose particles above drops
// onto it.
void paint_bridge(World& world, const Layout& l)
{
    const float y = l.lo_y + 0.45f * (l.hi_y - l.lo_y);
    const float left = l.lo_x + 0.05f * (l.hi_x - l.lo_x);
    const float right = l.hi_x - 0.05f * (l.hi_x - l.lo_x);
    // Equal gaps of at least `link` from anchor to anchor.
    const int gaps = static_cast<int>(std::min<double>(
        std::floor((static_cast<double>(right) - left) / l.link), 4.0 * max_places_per_side));
    if (gaps < 1) return;
    const float gap = (right - left) / static_cast<float>(gaps);
    for (int k = 0; k <= gaps; ++k)
        add_particle(world, left + static_cast<float>(k) * gap, y, k == 0 || k == gaps ? 0 : 1);

    const float drop_y = y + 0.6f * (l.hi_y - y);
    if (drop_y - y < l.loose) return;
    const int cols = places_in(left + l.loose, right - l.loose, 2.0f * l.loose);
    const float x0 = centred_start(left + l.loose, right - l.loose, 2.0f * l.loose, cols);
    for (int c = 0; c < cols; ++c)
        add_particle(world, x0 + static_cast<float>(c) * 2.0f * l.loose, drop_y, 1);
}

// Chains of moving links, each jointed to the one above it, hanging from a
// row of fixed anchors under the top wall; chains stand too far apart to be
// jointed to each other.
void paint_curtains(World& world, const Layout& l)
{
    const int chains = places_in(l.lo_x, l.hi_x, l.loose);
    const float top = l.hi_y - 0.05f * (l.hi_y - l.lo_y);
    const int links = places_in(0.0f, 0.6f * (top - l.lo_y), l.link);
    if (chains == 0 || links == 0) return;
    const float x0 = centred_start(l.lo_x, l.hi_x, l.loose, chains);
    for (int c = 0; c < chains; ++c) {
        const float x = x0 + static_cast<float>(c) * l.loose;
        for (int k = 0; k < links; ++k)
            add_particle(world, x, top - static_cast<float>(k) * l.link, k == 0 ? 0 : 1);
    }
}

}  // namespace

const char* demo_scene_name(int number)
{
    switch (number) {
    case 1: return "hanging net";
    case 2: return "pile";
    case 3: return "bridge";
    case 4: return "curtains";
    default: return "";
    }
}

void build_demo_scene(World& world, int number)
{
    clear_world(world);
    const Layout l = layout_for(world.settings);
    switch (number) {
    case 1: paint_net(world, l); break;
    case 2: paint_pile(world, l); break;
    case 3: paint_bridge(world, l); break;
    case 4: paint_curtains(world, l); break;
    default: break;
    }
}
