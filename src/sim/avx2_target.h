// Marks a function compiled for AVX2 while the rest of the program is built
// for the baseline x86-64. Such functions run only where the processor has
// it: where widest_vector_width (sim/world.h) gives 8.
#pragma once

#define AVX2_TARGET __attribute__((target("avx2")))
