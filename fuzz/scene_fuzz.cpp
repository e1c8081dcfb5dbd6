// Fuzz target for reading scenes: any bytes go to the scene reader. Whatever
// it accepts must pass check_world, save to text that loads back into the
// same world, and save again to the same bytes; a refused input must leave
// the world as it was. The accepted world then takes a step and an edit.
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <ostream>
#include <string>

#include "reader_checks.h"
#include "sim/scene_file.h"

namespace {

[[noreturn]] void fail(const char* what, const std::string& detail)
{
    std::fprintf(stderr, "scene_fuzz: %s: %s\n", what, detail.c_str());
    std::abort();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    // Worlds are large; three are made once and reused.
    static const auto first = std::make_unique<World>();
    static const auto second = std::make_unique<World>();
    static const auto before = std::make_unique<World>();
    static bool ready = false;
    if (!ready) {
        // The settings a missing config.ini gives (a path that names no file).
        std::ostream no_warnings(nullptr);
        const Settings s = load_settings("", no_warnings);
        world_init(*first, s, 1);
        add_particle(*first, 10.0f, 10.0f, 1);
        ready = true;
    }
    const char* text = reinterpret_cast<const char*>(data);
    if (!grid_small_enough(text, size)) return 0;

    copy_state(*before, *first);
    std::string error;
    if (!scene_from_text(*first, text, size, error)) {
        if (error.empty() || error.find('\n') != std::string::npos)
            fail("a refusal needs a one-line reason", error);
        const std::string changed = state_difference(*first, *before);
        if (!changed.empty()) fail("a refused scene changed the world", changed + "; refused: " + error);
        return 0;
    }
    const std::string problem = check_world(*first);
    if (!problem.empty()) fail("an accepted scene breaks the world", problem);

    std::string saved;
    if (!scene_text(*first, saved, error)) fail("an accepted scene does not save", error);
    if (!scene_from_text(*second, saved.data(), saved.size(), error))
        fail("a saved scene does not load", error);
    const std::string differs = state_difference(*first, *second);
    if (!differs.empty()) fail("a saved scene loads as another world", differs + " in\n" + saved);
    std::string again;
    if (!scene_text(*second, again, error) || again != saved)
        fail("a loaded scene saves to other bytes", again);

    physics_step(*first);
    add_particle(*first, 5.0f, 5.0f, 1);
    const std::string after = check_world(*first);
    if (!after.empty()) fail("a loaded scene breaks under a step and an edit", after);
    return 0;
}
