/*
 * Takes each step of the world from one of several sources: the kept past, a recording being
 * played, or new physics. open_startup_replay fills the playback, playback_start must then run
 * before world_step draws on the recording, and playback_follow, called after the steps, ends it.
 * The timeline in changes is shared by every source.
 */
#include "app/rewind.h"

#include <cstdio>

bool open_startup_replay(Playback& playback, World& world, const std::string& path, bool& loaded,
                         std::ostream& err)
{
    loaded = false;
    if (!is_replay_file(path)) return false;
    std::string error;
    if (!load_replay(world, playback.replay, path, error)) {
        err << "Could not play replay " << path << ": " << error << "; starting with an empty field"
            << std::endl;
        // True while loaded stays false, so the caller can tell a failed recording from one ready
        // to play.
        return true;
    }
    playback.path = path;
    loaded = true;
    return true;
}

void playback_start(Playback& playback, WorldChanges& changes, World& world, std::ostream& out)
{
    replay_start(playback.replay, world, changes.timeline);
    playback.playing = true;
    playback.made = changes.made;
    out << "Playing " << playback.path << ": " << playback.replay.end_step << " steps, "
        << playback.replay.events.size() << " changes" << std::endl;
}

bool world_step(Controls& controls, WorldChanges& changes, Playback& playback, World& world,
                ThreadedStep& pool, bool back)
{
    Timeline& t = changes.timeline;
    const long long applied = t.applied;
    bool stepped;
    if (back) {
        stepped = timeline_step_back(t, world, &pool);
        if (!stepped)
            message_post(controls.message, MessageKind::failure,
                         "The kept past goes back no further");
    } else if (timeline_behind(t)) {
        // Being behind wins over playing: after steps back during a playback, the kept steps are
        // taken again first, and the recording goes on only from the present.
        stepped = timeline_step_forward(t, world, &pool);
    } else if (playback.playing) {
        // Progress is read by comparing before and after. If step stays at 40 while next moves
        // from 2 to 3, changes were applied without a step: the result is false, yet
        // world_replaced still runs.
        const long long step = playback.replay.step;
        const std::size_t next = playback.replay.next;
        replay_advance(playback.replay, world, t, &pool);
        stepped = playback.replay.step != step;
        if (playback.replay.next != next) world_replaced(controls);
    } else {
        physics_step(world, pool);
        timeline_record_step(t, world);
        stepped = true;
    }
    if (t.applied != applied) world_replaced(controls);
    return stepped;
}

void playback_follow(Playback& playback, Controls& controls, const WorldChanges& changes,
                     std::ostream& out)
{
    if (!playback.playing) return;
    char line[message_text_size];
    // Tested before finished, so a user's change made during the last step is reported as such and
    // does not pause the world.
    if (changes.made != playback.made) {
        std::snprintf(line, sizeof line, "Playback of %s ended by your change at step %lld",
                      playback.path.c_str(), playback.replay.step);
    } else if (playback.replay.finished) {
        controls.paused = true;
        std::snprintf(line, sizeof line, "Played %s: %lld steps", playback.path.c_str(),
                      playback.replay.step);
    } else {
        return;
    }
    playback.playing = false;
    out << line << std::endl;
    message_post(controls.message, MessageKind::normal, line);
}
