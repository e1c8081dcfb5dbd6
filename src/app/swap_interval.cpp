#include "app/swap_interval.h"

#include <GL/glx.h>

#include <cstring>

namespace {

// Whether `name` appears as a whole word in the space-separated list.
bool has_extension(const char* list, const char* name)
{
    if (list == nullptr) return false;
    const std::size_t len = std::strlen(name);
    for (const char* p = list; (p = std::strstr(p, name)) != nullptr; p += len) {
        const bool starts = p == list || p[-1] == ' ';
        const bool ends = p[len] == '\0' || p[len] == ' ';
        if (starts && ends) return true;
    }
    return false;
}

}  // namespace

void disable_swap_wait()
{
    Display* dpy = glXGetCurrentDisplay();
    const GLXDrawable drawable = glXGetCurrentDrawable();
    if (dpy == nullptr || drawable == 0) return;
    const char* extensions = glXQueryExtensionsString(dpy, DefaultScreen(dpy));
    // A lookup by name returns a pointer even for unknown names: only the
    // advertised extension proves the function is there.
    using SwapIntervalExt = void (*)(Display*, GLXDrawable, int);
    using SwapIntervalMesa = int (*)(unsigned int);
    if (has_extension(extensions, "GLX_EXT_swap_control")) {
        auto fn = reinterpret_cast<SwapIntervalExt>(
            glXGetProcAddress(reinterpret_cast<const GLubyte*>("glXSwapIntervalEXT")));
        if (fn != nullptr) fn(dpy, drawable, 0);
    } else if (has_extension(extensions, "GLX_MESA_swap_control")) {
        auto fn = reinterpret_cast<SwapIntervalMesa>(
            glXGetProcAddress(reinterpret_cast<const GLubyte*>("glXSwapIntervalMESA")));
        if (fn != nullptr) fn(0);
    }
}
