// Helpers shared by the unit tests: worlds of their own, from settings such
// as default_settings().
#pragma once

#include <memory>

#include "config/settings.h"
#include "sim/world.h"

// A world on the heap (it is large), seeded for repeatable draws.
inline std::unique_ptr<World> make_world(const Settings& settings, unsigned seed = 1)
{
    auto world = std::make_unique<World>();
    world_init(*world, settings, seed);
    return world;
}
