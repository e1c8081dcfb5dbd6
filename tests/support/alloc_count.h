// Counts the allocations a program makes: linking this replaces
// the global operator new, so any allocation in the code under test shows.
#pragma once

#include <cstdint>

// Calls of any form of the global operator new so far.
std::uint64_t allocation_count();
