// Turns off the wait for the display's refresh on buffer swaps, where the GL
// driver offers a way to; does nothing otherwise.
#pragma once

// Asks the current GLX context's driver for a swap interval of 0.
void disable_swap_wait();

// ---- The choice, without a window (swap_choice.cpp) ----

// The swap-control extensions, in the order they are preferred.
enum class SwapControl { none, ext, mesa };

// The calls that set the interval, one per extension; context is passed back.
struct SwapIntervalSetters {
    void* context;
    void (*set_ext)(void* context, int interval);   // glXSwapIntervalEXT on the drawable
    void (*set_mesa)(void* context, int interval);  // glXSwapIntervalMESA
};

// Whether `name` appears as a whole word in the space-separated list (null: no).
bool has_extension(const char* list, const char* name);

// Calls the setter of the first extension the list advertises with interval
// 0 and says which; a name looked up without its extension proves nothing.
SwapControl disable_swap_wait_with(const char* extensions, const SwapIntervalSetters& setters);
