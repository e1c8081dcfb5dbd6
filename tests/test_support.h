// Helpers shared by the unit tests: settings and worlds of their own.
#pragma once

#include <memory>

#include "config/settings.h"
#include "sim/world.h"

// The settings a missing config.ini gives.
inline Settings default_settings()
{
    Settings s{};
    s.window_w = 800;
    s.window_h = 600;
    s.max_fps = 300;
    s.field_w = 80;
    s.field_h = 60;
    s.min_radius = 1;
    s.max_radius = 2;
    s.max_joint = 7;
    s.steps_per_frame = 1;
    s.frame_limit = 0;
    s.threads = 0;
    s.keep_aspect = 0;
    s.joints = 1;
    s.gravity = 0.001f;
    s.collide_k = 0.1f;
    s.joint_k = 0.00001f;
    s.damping = 0.999f;
    return s;
}

// A world on the heap (it is large), seeded for repeatable draws.
inline std::unique_ptr<World> make_world(const Settings& settings, unsigned seed = 1)
{
    auto world = std::make_unique<World>();
    world_init(*world, settings, seed);
    return world;
}
