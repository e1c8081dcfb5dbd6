/*
 * Turns one repeated action into the start and stop of a replay recording. Starting creates an
 * empty dated file to hold the name and marks the present place in the timeline; nothing more is
 * written until stopping, when save_replay is given the timeline and that mark. The Recording
 * carries the path, the mark and the on flag from one call to the next.
 */
#include "app/recording.h"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <ctime>

#include "app/dated_name.h"
#include "sim/replay_file.h"

namespace {

// Takes a new file's name in the folder, dated now; a file made within the
// same second as another gets a suffix. False with the system's reason.
bool reserve_file(const std::string& folder, std::string& path, std::string& error)
{
    const std::time_t now = std::time(nullptr);
    std::tm local{};
    localtime_r(&now, &local);
    for (int attempt = 1; attempt <= 99; ++attempt) {
        const std::string name = dated_name(local, attempt, ".replay");
        path = folder == "." ? name : folder + "/" + name;
        // O_EXCL makes the existence check and the creation one step, so an existing file is never
        // opened or overwritten.
        const int fd =
            ::open(path.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC | O_NOCTTY, 0666);
        if (fd >= 0) {
            ::close(fd);
            return true;
        }
        error = std::strerror(errno);
        // Only a taken name is worth another attempt; any other error would meet the next name
        // too. After 99 taken names, error still holds the last reason.
        if (errno != EEXIST) return false;
    }
    return false;
}

bool start(Recording& r, const WorldChanges& changes, const std::string& folder,
           std::ostream& out, std::ostream& err)
{
    // Checked before a name is reserved, so a refusal leaves no empty file behind.
    if (!timeline_enabled(changes.timeline)) {
        err << "Could not record: rewind_seconds=0 keeps no past to record" << std::endl;
        return false;
    }
    std::string error;
    if (!reserve_file(folder, r.path, error)) {
        err << "Could not record " << r.path << ": " << error << std::endl;
        return false;
    }
    r.on = true;
    r.from = timeline_mark(changes.timeline);
    out << "Recording " << r.path << std::endl;
    return true;
}

bool stop(Recording& r, const WorldChanges& changes, const World& world, std::ostream& out,
          std::ostream& err)
{
    // Cleared before saving, so a failed save also ends the recording and the next action starts a
    // new one.
    r.on = false;
    ReplayWritten written{};
    std::string error;
    // On failure the file reserved at the start is removed, along with whatever was written to it.
    if (!save_replay(changes.timeline, r.from, world, r.path, written, error)) {
        ::unlink(r.path.c_str());
        err << "Could not record " << r.path << ": " << error << std::endl;
        return false;
    }
    out << "Recorded " << r.path << ": " << written.steps << " steps, " << written.events
        << " changes";
    if (written.cut) out << "; only the kept past's last " << changes.seconds << " s";
    out << std::endl;
    return true;
}

}  // namespace

bool record_action(Recording& recording, const WorldChanges& changes, const World& world,
                   const std::string& folder, std::ostream& out, std::ostream& err)
{
    return recording.on ? stop(recording, changes, world, out, err)
                        : start(recording, changes, folder, out, err);
}
