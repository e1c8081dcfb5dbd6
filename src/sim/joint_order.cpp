/*
 * Sorts the world's joints by dependency level with a counting sort and keeps the result until the
 * joint table changes, so an unchanged table costs one byte compare. joint_order_init sizes the
 * buffers, joints_in_levels compares and calls make_order on a difference.
 */
#include "sim/joint_order.h"

#include <algorithm>
#include <cstring>

#include "sim/world.h"

void joint_order_init(JointOrder& order)
{
    order.made_for.assign(max_joints, Joint{0, 0, 0.0f});
    order.count = -1;
    order.usable = false;
    order.ordered.assign(max_joints, Joint{0, 0, 0.0f});
    order.level_of.assign(max_joints, 0);
    order.last_level.assign(max_particles, 0);
    // Levels 1 ... joints, and one past the last.
    order.level_start.assign(max_joints + 2, 0);
}

namespace {

void make_order(JointOrder& order, const World& world)
{
    const int n = world.joint_count;
    const Joint* const joints = world.joints.data();
    std::copy_n(joints, n, order.made_for.begin());
    // Noted before the range check below, so a table with a bad end is remembered as unusable and
    // not tried again until it changes.
    order.count = n;
    order.usable = false;
    for (int j = 0; j < n; ++j)
        if (joints[j].a < 0 || joints[j].a >= max_particles || joints[j].b < 0 ||
            joints[j].b >= max_particles)
            return;
    // All zeros on entry: the last loop clears just the entries this table touched, sparing a fill
    // over max_particles.
    int* const last = order.last_level.data();
    int top = 0;
    for (int j = 0; j < n; ++j) {
        // Joints 0-1, 1-2, 3-4 get levels 1, 2, 1.
        const int level = 1 + std::max(last[joints[j].a], last[joints[j].b]);
        last[joints[j].a] = level;
        last[joints[j].b] = level;
        order.level_of[j] = level;
        top = std::max(top, level);
    }
    // Counting sort by level, table order kept within each.
    int* const start = order.level_start.data();
    std::fill(start, start + top + 2, 0);
    // Counting one place up makes the sums give each level's first slot: levels 1, 2, 1 give start
    // 0 0 2 3, and the order is joints 0, 2, 1.
    for (int j = 0; j < n; ++j) ++start[order.level_of[j] + 1];
    for (int level = 1; level <= top + 1; ++level) start[level] += start[level - 1];
    for (int j = 0; j < n; ++j) order.ordered[start[order.level_of[j]]++] = joints[j];
    for (int j = 0; j < n; ++j) {
        last[joints[j].a] = 0;
        last[joints[j].b] = 0;
    }
    order.usable = true;
}

}  // namespace

const Joint* joints_in_levels(World& world)
{
    JointOrder& order = world.joint_order;
    if (order.made_for.empty()) return nullptr;  // a world joint_order_init has not sized
    const int n = world.joint_count;
    if (n < 0 || n > max_joints) return nullptr;  // only ever planted
    // Joint has no padding, so equal bytes are equal joints.
    static_assert(sizeof(Joint) == 2 * sizeof(int) + sizeof(float), "Joint is compared as bytes");
    // The initial count of -1 matches no n, so the first call makes the order.
    if (order.count != n ||
        std::memcmp(order.made_for.data(), world.joints.data(), sizeof(Joint) * n) != 0)
        make_order(order, world);
    return order.usable ? order.ordered.data() : nullptr;
}
