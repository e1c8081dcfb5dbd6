/*
 * Ties the choice of extension to the real GLX calls. The current display and drawable go into a
 * Target on the stack, whose address passes as the opaque context to the chosen setter during the
 * call.
 */
#include "app/swap_interval.h"

#include <GL/glx.h>

namespace {

struct Target {
    Display* dpy;
    GLXDrawable drawable;
};

template <class Fn>
Fn lookup(const char* name)
{
    return reinterpret_cast<Fn>(glXGetProcAddress(reinterpret_cast<const GLubyte*>(name)));
}

void set_ext(void* context, int interval)
{
    const Target& t = *static_cast<const Target*>(context);
    using SwapIntervalExt = void (*)(Display*, GLXDrawable, int);
    // glXGetProcAddress can return a non-null pointer for a function the driver lacks, so the
    // extension list has to be checked first.
    if (auto fn = lookup<SwapIntervalExt>("glXSwapIntervalEXT")) fn(t.dpy, t.drawable, interval);
}

void set_mesa(void*, int interval)
{
    using SwapIntervalMesa = int (*)(unsigned int);
    if (auto fn = lookup<SwapIntervalMesa>("glXSwapIntervalMESA"))
        fn(static_cast<unsigned int>(interval));
}

}  // namespace

void disable_swap_wait()
{
    Target target{glXGetCurrentDisplay(), glXGetCurrentDrawable()};
    if (target.dpy == nullptr || target.drawable == 0) return;
    disable_swap_wait_with(glXQueryExtensionsString(target.dpy, DefaultScreen(target.dpy)),
                           SwapIntervalSetters{&target, set_ext, set_mesa});
}
