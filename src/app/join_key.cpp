/*
 * Resolves one J press into marking, unmarking, joining or refusing, from the particle under the
 * pointer and the mark the caller keeps. The checks run first, so the world and history are
 * touched only once a join is known to be possible. Between presses join_mark_after_delete keeps
 * the index on the same particle.
 */
#include "app/join_key.h"

#include <cstdio>
#include <ostream>

namespace {

// The line goes to the console and the window alike.
void report(MessageLine& message, MessageKind kind, std::ostream& stream, const char* line)
{
    stream << line << std::endl;
    message_post(message, kind, line);
}

}  // namespace

JoinKey join_key(int& mark, WorldChanges& changes, World& world, History& history, float x,
                 float y, MessageLine& message, std::ostream& out, std::ostream& err)
{
    // With 5 particles the valid indices are 0 to 4, so a mark of 5 is dropped before it can reach
    // join_check.
    if (mark >= world.particle_count) mark = no_mark;
    const int hit = hit_test(world, x, y);
    char line[message_text_size];
    if (hit < 0 || hit == mark) {
        if (mark == no_mark) {
            report(message, MessageKind::failure, err, "No particle under the pointer to join");
            return JoinKey::nothing;
        }
        std::snprintf(line, sizeof line, "Mark on particle %d dropped", mark);
        mark = no_mark;
        report(message, MessageKind::normal, out, line);
        return JoinKey::unmarked;
    }
    if (mark == no_mark) {
        mark = hit;
        std::snprintf(line, sizeof line, "Particle %d marked; J over another joins them", hit);
        report(message, MessageKind::normal, out, line);
        return JoinKey::marked;
    }
    // A refusal leaves the mark set, so the next J can try another partner.
    switch (join_check(world, mark, hit)) {
    case JoinResult::joined:
        break;
    case JoinResult::already_joined:
        std::snprintf(line, sizeof line, "Could not join particles %d and %d: they are joined already",
                      mark, hit);
        report(message, MessageKind::failure, err, line);
        return JoinKey::refused;
    case JoinResult::table_full:
        std::snprintf(line, sizeof line,
                      "Could not join particles %d and %d: the joint table is full (%d joints)",
                      mark, hit, max_joints);
        report(message, MessageKind::failure, err, line);
        return JoinKey::refused;
    case JoinResult::no_particle:
    case JoinResult::same_particle:
        // Ruled out above: both are particles of the table, and different.
        mark = no_mark;
        return JoinKey::unmarked;
    }
    // Recorded before the edit, so that undo returns to the world without the new joint.
    history_record(history, world);
    apply_world_edit(changes, world, edit_join(mark, hit));
    std::snprintf(line, sizeof line, "Joined particles %d and %d", mark, hit);
    mark = no_mark;
    report(message, MessageKind::normal, out, line);
    return JoinKey::joined;
}

// With mark 5, deleting 3 gives 4, deleting 5 gives no_mark and deleting 7 leaves 5.
void join_mark_after_delete(int& mark, int deleted)
{
    if (deleted < 0 || mark == no_mark) return;
    if (mark == deleted)
        mark = no_mark;
    else if (mark > deleted)
        --mark;
}
