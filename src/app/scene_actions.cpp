/*
 * Wraps load_scene and save_scene, turning their error text into one-line reports. At start-up the
 * scene is read straight into the world. A later load goes through a second world, and the running
 * one, its history and the loop's interval are touched only once the file has been read and its
 * geometry matches.
 */
#include "app/scene_actions.h"

#include <sys/stat.h>

#include <cerrno>
#include <memory>

#include "sim/scene_file.h"

namespace {

// Returns the stream so that callers can carry on the same line, as report_scene_loaded does with
// the field's size.
std::ostream& counts(std::ostream& out, const World& world)
{
    return out << world.particle_count << " particles, " << world.joint_count << " joints";
}

// "field_w 100 (running 80), max_radius 3 (running 2)", or empty when the
// scene fits the running projection and grid.
std::string geometry_difference(const Settings& scene, const Settings& running)
{
    std::string text;
    const auto compare = [&](const char* key, int a, int b) {
        if (a == b) return;
        if (!text.empty()) text += ", ";
        text += std::string(key) + " " + std::to_string(a) + " (running " + std::to_string(b) + ")";
    };
    compare("field_w", scene.field_w, running.field_w);
    compare("field_h", scene.field_h, running.field_h);
    compare("max_radius", scene.max_radius, running.max_radius);
    return text;
}

}  // namespace

std::string scene_path_from_args(int argc, char** argv)
{
    // An empty argument counts as none and gives the default path.
    if (argc > 1 && argv[1] != nullptr && argv[1][0] != '\0') return argv[1];
    return default_scene_path;
}

StartupScene open_startup_scene(World& world, const std::string& path, std::ostream& err)
{
    struct stat st {};
    // Only ENOENT means absent. Any other stat failure, such as a directory that may not be
    // searched, goes on to load_scene, so the user gets an error line instead of a silent empty
    // field.
    if (::stat(path.c_str(), &st) != 0 && errno == ENOENT) return StartupScene::absent;
    std::string error;
    if (!load_scene(world, path, error)) {
        err << "Could not load scene " << path << ": " << error << "; starting with an empty field"
            << std::endl;
        return StartupScene::refused;
    }
    return StartupScene::loaded;
}

void report_scene_loaded(const World& world, const std::string& path, std::ostream& out)
{
    counts(out << "Loaded scene " << path << ": ", world)
        << ", field " << world.settings.field_w << " x " << world.settings.field_h << std::endl;
}

bool save_scene_action(const World& world, const std::string& path, std::ostream& out,
                       std::ostream& err)
{
    std::string error;
    if (!save_scene(world, path, error)) {
        err << "Could not save scene " << path << ": " << error << std::endl;
        return false;
    }
    counts(out << "Saved scene " << path << ": ", world) << std::endl;
    return true;
}

bool load_scene_action(WorldChanges& changes, World& world, FrameLoop& loop, History& history,
                       const std::string& path, std::ostream& out, std::ostream& err)
{
    // Read into a world of its own first: a refused scene leaves the running one alone.
    const auto scene = std::make_unique<World>();
    std::string error;
    if (!load_scene(*scene, path, error)) {
        err << "Could not load scene " << path << ": " << error << std::endl;
        return false;
    }
    // With a scene field_w of 100 against a running 80 and the rest equal, this holds "field_w 100
    // (running 80)", which the message below puts after "its".
    const std::string differ = geometry_difference(scene->settings, world.settings);
    if (!differ.empty()) {
        err << "Could not load scene " << path << ": its " << differ
            << " differ from the running field; start the program with it to open it" << std::endl;
        return false;
    }
    // Same geometry, so the cell table is copied into its own storage. The
    // window keeps its size: only a new start opens the scene's.
    history_record(history, world);
    // Has to come before the assignment, which overwrites world.settings with the scene's.
    copy_run_settings(scene->settings, world.settings);
    world = *scene;
    world_state_replaced(changes, world);
    // The interval is kept in the loop, not in the world, so the assignment does not bring it
    // along. It is worked out here from the max_fps the world now has.
    loop.step_interval_ms = step_interval_for(world.settings.max_fps);
    counts(out << "Loaded scene " << path << ": ", world) << std::endl;
    return true;
}
