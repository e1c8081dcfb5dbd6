// Turns off the wait for the display's refresh on buffer swaps, where the GL
// driver offers a way to; does nothing otherwise.
#pragma once

void disable_swap_wait();
