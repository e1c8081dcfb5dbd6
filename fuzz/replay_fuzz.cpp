// Fuzz target for reading recordings: any bytes go to the replay reader. A
// refused input must leave the world as it was, with a one-line reason.
// Whatever it accepts must pass check_world, play to its end with every
// state passing it too, and write out from the kept past as a recording
// that reads and plays to the same end state and writes again to the same
// bytes.
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <ostream>
#include <string>

#include "reader_checks.h"
#include "sim/replay_file.h"

namespace {

// Longer recordings are read and checked but not played, so one input runs
// in milliseconds.
constexpr long long max_fuzz_steps = 300;

[[noreturn]] void fail(const char* what, const std::string& detail)
{
    std::fprintf(stderr, "replay_fuzz: %s: %s\n", what, detail.c_str());
    std::abort();
}

// Plays the recording to its end, checking every state; the text it writes.
std::string play(Replay& replay, World& world, Timeline& timeline)
{
    replay_start(replay, world, timeline);
    do {
        const std::string problem = check_world(world);
        if (!problem.empty()) fail("a played recording breaks the world", problem);
    } while (replay_advance(replay, world, timeline));
    std::string text, error;
    ReplayWritten written{};
    if (!replay_text(timeline, timeline_oldest_mark(timeline), world, text, written, error))
        fail("a played recording does not write", error);
    if (written.cut || written.steps != replay.end_step)
        fail("a played recording is not kept whole", std::to_string(written.steps));
    return text;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    // Worlds and the kept past are large; they are made once and reused.
    static const auto world = std::make_unique<World>();
    static const auto before = std::make_unique<World>();
    static const auto again = std::make_unique<World>();
    static Timeline timeline;
    static bool ready = false;
    if (!ready) {
        std::ostream no_warnings(nullptr);
        const Settings s = load_settings("", no_warnings);
        world_init(*world, s, 1);
        add_particle(*world, 10.0f, 10.0f, 1);
        timeline_init(timeline, 1, max_fuzz_steps);
        ready = true;
    }
    const char* text = reinterpret_cast<const char*>(data);
    if (!grid_small_enough(text, size)) return 0;

    copy_state(*before, *world);
    Replay replay;
    std::string error;
    if (!replay_from_text(*world, replay, text, size, error)) {
        if (error.empty() || error.find('\n') != std::string::npos)
            fail("a refusal needs a one-line reason", error);
        const std::string changed = state_difference(*world, *before);
        if (!changed.empty())
            fail("a refused recording changed the world", changed + "; refused: " + error);
        return 0;
    }
    const std::string problem = check_world(*world);
    if (!problem.empty()) fail("an accepted recording breaks the world", problem);
    if (replay.end_step > max_fuzz_steps) return 0;

    const std::string written = play(replay, *world, timeline);
    Replay reread;
    if (!replay_from_text(*again, reread, written.data(), written.size(), error))
        fail("a written recording does not read", error);
    const std::string rewritten = play(reread, *again, timeline);
    const std::string differs = state_difference(*world, *again);
    if (!differs.empty()) fail("a written recording plays to another end", differs + " in\n" + written);
    if (rewritten != written) fail("a written recording writes again to other bytes", rewritten);
    return 0;
}
