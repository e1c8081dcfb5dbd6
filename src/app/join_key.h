// J: joining two particles the user picks. The first J marks the particle
// under the pointer; J over another joins the two (one undo step); J over the
// empty field or over the marked particle drops the mark. The mark is an
// index into the particle table, kept in step with every change that
// renumbers or replaces the table, so it never names another particle.
#pragma once

#include <iosfwd>

#include "app/message_line.h"
#include "app/world_changes.h"
#include "sim/history.h"
#include "sim/world.h"

constexpr int no_mark = -1;

// What one J did.
enum class JoinKey {
    marked,    // the particle under the pointer is marked
    unmarked,  // the mark was dropped
    nothing,   // no mark and no particle under the pointer
    joined,
    refused,   // a joint between the two exists or the table is full: nothing changed
};

// J with the pointer at field point (x, y); `mark` is the marked particle or
// no_mark. Says what it did in one line on `out`, or on `err` for a join
// refused, and in the message line.
JoinKey join_key(int& mark, WorldChanges& changes, World& world, History& history, float x,
                 float y, MessageLine& message, std::ostream& out, std::ostream& err);

// The mark after particle `deleted` was deleted (-1: none was): gone with
// it, or one lower for a later particle, as the table renumbers.
void join_mark_after_delete(int& mark, int deleted);
