#include "sim/scene.h"

#include <algorithm>

namespace {

// Moving particles below each anchor.
constexpr int links_per_chain = 10;

// A place where a builder paints, in painting order.
struct Place {
    float x, y;
    int moving;
};

// The places of the chain layout, first to last, while visit(place) returns
// true; returns how many were visited. The layout follows the spacing rule of
// add_particle: links stand 2 x max_radius apart, which keeps every place
// free, and columns and rows of chains stand max_joint apart, which is no
// longer a joint candidate, so each link is jointed to the one above only.
template <class Visit>
int chain_places(const Settings& s, Visit visit)
{
    const float spacing = 2.0f * static_cast<float>(s.max_radius);
    const float gap = std::max(static_cast<float>(s.max_joint), spacing);
    const float lo = static_cast<float>(s.max_radius) + 1.0f;
    const float right = static_cast<float>(s.field_w - s.max_radius);
    const float chain_len = links_per_chain * spacing;
    int visited = 0;
    for (float top = static_cast<float>(s.field_h - s.max_radius); top - chain_len >= lo;
         top -= chain_len + gap) {
        for (float x = lo; x <= right; x += gap) {
            for (int k = 0; k <= links_per_chain; ++k) {
                ++visited;
                if (!visit(Place{x, top - static_cast<float>(k) * spacing, k > 0 ? 1 : 0}))
                    return visited;
            }
        }
    }
    return visited;
}

// The places of the pile layout: rows from the floor up, every other row
// shifted by half a spacing; rows 7/8 of a spacing apart keep the diagonal
// neighbours just beyond the spacing.
template <class Visit>
int pile_places(const Settings& s, Visit visit)
{
    const float spacing = 2.0f * static_cast<float>(s.max_radius);
    const float pitch = 0.875f * spacing;
    const float lo = static_cast<float>(s.max_radius) + 1.0f;
    const float right = static_cast<float>(s.field_w - s.max_radius);
    const float top = static_cast<float>(s.field_h - s.max_radius);
    int visited = 0;
    for (int row = 0; lo + static_cast<float>(row) * pitch <= top; ++row) {
        const float y = lo + static_cast<float>(row) * pitch;
        for (float x = lo + (row % 2 != 0 ? 0.5f * spacing : 0.0f); x <= right; x += spacing) {
            ++visited;
            if (!visit(Place{x, y, 1})) return visited;
        }
    }
    return visited;
}

template <class Layout>
void paint(World& world, int n, Layout layout)
{
    int added = 0;
    layout(world.settings, [&](const Place& p) {
        const int before = world.particle_count;
        add_particle(world, p.x, p.y, p.moving);
        if (world.particle_count > before) ++added;
        return added < n;
    });
}

}  // namespace

Settings scene_settings_for(int n)
{
    Settings s = default_settings();
    const auto room = [](const Settings& t) {
        const auto all = [](const Place&) { return true; };
        return std::min(chain_places(t, all), pile_places(t, all));
    };
    while (room(s) < n) {
        s.field_h += std::max(1, s.field_h / 50);
        s.field_w = (s.field_h * 4 + 2) / 3;
    }
    return s;
}

void build_hanging_chains(World& world, int n)
{
    if (n > 0) paint(world, n, [](const Settings& s, auto visit) { return chain_places(s, visit); });
}

void build_floor_pile(World& world, int n)
{
    if (n > 0) paint(world, n, [](const Settings& s, auto visit) { return pile_places(s, visit); });
}

void settle(World& world, int steps)
{
    for (int k = 0; k < steps; ++k) physics_step(world);
}
