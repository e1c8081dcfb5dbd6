// The joint pass in dependency levels, which gives the results of table
// order bit for bit without making each joint wait for the one before
// (joint_order.cpp).
//
// Joint j's level is one more than the highest level among the joints
// before it in the table that share an end with it. The joints of a level
// share no particle, so any order among them gives the same results; and
// of two joints that share a particle, the earlier one in the table has the
// lower level. Level after level therefore applies every particle's
// corrections in table order. In table order, joints next to each other
// mostly share a particle (a painted chain), so each waits for the one
// before; level after level, they do not, and the processor overlaps them.
#pragma once

#include <vector>

// std::vector may hold a type declared only (C++17); World completes it.
struct Joint;
struct World;

struct JointOrder {
    // The joint table the order was made for (its first `count` joints),
    // and whether it could be made: every end inside the particle table.
    std::vector<Joint> made_for;
    int count = -1;  // -1: none made yet
    bool usable = false;
    std::vector<Joint> ordered;  // the same joints, level after level, table order within each
    // Scratch of the making.
    std::vector<int> level_of;     // per joint
    std::vector<int> last_level;   // per particle: the highest level of a joint at it so far
    std::vector<int> level_start;  // per level
};

// Sizes the scratch once; world_init calls it.
void joint_order_init(JointOrder& order);

// The world's joints in level order, remade when the joint table differs
// from the one it was made for; nullptr, for table order, when a joint's
// end is outside the particle table. The count is world.joint_count.
const Joint* joints_in_levels(World& world);
