// Writes a scene file painted with the real editing operations, for the
// end-to-end tests and for trying large scenes without painting them by hand.
// Usage: brennic_make_scene pile|chains N PATH [STEPS]
//   N particles on a field fitted to them (the default field up to a few
//   hundred), settled by STEPS physics steps (default 0).
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <string>

#include "sim/scene.h"
#include "sim/scene_file.h"

int main(int argc, char** argv)
{
    if (argc < 4 || argc > 5 ||
        (std::strcmp(argv[1], "pile") != 0 && std::strcmp(argv[1], "chains") != 0)) {
        std::fprintf(stderr, "usage: %s pile|chains N PATH [STEPS]\n", argv[0]);
        return 2;
    }
    const int n = std::atoi(argv[2]);
    const int steps = argc == 5 ? std::atoi(argv[4]) : 0;
    if (n < 0 || n > max_particles || steps < 0) {
        std::fprintf(stderr, "%s: N must be 0 to %d and STEPS 0 or more\n", argv[0], max_particles);
        return 2;
    }
    auto world = std::make_unique<World>();
    world_init(*world, scene_settings_for(n), 1);
    if (std::strcmp(argv[1], "pile") == 0)
        build_floor_pile(*world, n);
    else
        build_hanging_chains(*world, n);
    settle(*world, steps);
    std::string error;
    if (!save_scene(*world, argv[3], error)) {
        std::fprintf(stderr, "%s: %s: %s\n", argv[0], argv[3], error.c_str());
        return 1;
    }
    std::printf("%s: %d particles, %d joints, field %d x %d\n", argv[3], world->particle_count,
                world->joint_count, world->settings.field_w, world->settings.field_h);
    return 0;
}
