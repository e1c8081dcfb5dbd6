/*
 * Picks the swap-interval extension from the driver's space-separated list, EXT before MESA, and
 * calls only that one's setter. The setters arrive as function pointers, so the choice itself
 * makes no GLX call.
 */
#include <cstring>

#include "app/swap_interval.h"

bool has_extension(const char* list, const char* name)
{
    if (list == nullptr) return false;
    const std::size_t len = std::strlen(name);
    for (const char* p = list; (p = std::strstr(p, name)) != nullptr; p += len) {
        // GLX_EXT_swap_control inside GLX_EXT_swap_control_tear fails at the right edge, and the
        // search resumes past it.
        const bool starts = p == list || p[-1] == ' ';
        const bool ends = p[len] == '\0' || p[len] == ' ';
        if (starts && ends) return true;
    }
    return false;
}

SwapControl disable_swap_wait_with(const char* extensions, const SwapIntervalSetters& setters)
{
    // Interval 0: swaps never wait for the display's refresh.
    if (has_extension(extensions, "GLX_EXT_swap_control")) {
        setters.set_ext(setters.context, 0);
        return SwapControl::ext;
    }
    if (has_extension(extensions, "GLX_MESA_swap_control")) {
        setters.set_mesa(setters.context, 0);
        return SwapControl::mesa;
    }
    return SwapControl::none;
}
