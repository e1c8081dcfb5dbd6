/*
 * Asks the window manager, through window properties, for the usable area of the current desktop
 * and the size of the frame it puts round a window. screen_work_area opens its own connection,
 * reads the root's properties and, once it has an area, has frame_extents ask with a throwaway
 * window. Whatever cannot be learned stays 0 in the result.
 */
#include "app/x11_screen.h"

#include <X11/Xatom.h>
#include <X11/Xlib.h>

#include <chrono>
#include <thread>

namespace {

// How long a window manager gets to answer the frame request.
constexpr auto frame_answer_wait = std::chrono::milliseconds(200);

// Hands each of up to `count` 32-bit items of a window's property, if it has
// that type, to each(index, value); how many there were.
template <class Each>
int property_items(Display* display, Window window, Atom property, Atom type, int count,
                   Each each)
{
    Atom got_type = None;
    int format = 0;
    unsigned long items = 0, after = 0;
    unsigned char* data = nullptr;
    // A property that does not exist still returns Success, with got_type None, so the type is
    // checked separately below.
    if (XGetWindowProperty(display, window, property, 0, count, False, type, &got_type, &format,
                           &items, &after, &data) != Success ||
        data == nullptr)
        return 0;
    int n = 0;
    if (got_type == type && format == 32) {
        // Format 32 comes as longs, whatever their width.
        const long* longs = reinterpret_cast<const long*>(data);
        // data is freed right after this loop, so each must copy what it wants to keep.
        for (; n < count && n < static_cast<int>(items); ++n) each(n, longs[n]);
    }
    XFree(data);
    return n;
}

// Up to `count` CARDINALs of a window's property; how many were read.
int cardinals(Display* display, Window window, const char* name, long* values, int count)
{
    const Atom atom = XInternAtom(display, name, True);
    if (atom == None) return 0;
    return property_items(display, window, atom, XA_CARDINAL, count,
                          [values](int k, long value) { values[k] = value; });
}

bool supported(Display* display, Window root, const char* name)
{
    // True looks the atom up without creating it: a name the server has never seen cannot be in
    // the list.
    const Atom wanted = XInternAtom(display, name, True);
    const Atom list = XInternAtom(display, "_NET_SUPPORTED", True);
    if (wanted == None || list == None) return false;
    bool found = false;
    property_items(display, root, list, XA_ATOM, 4096, [&found, wanted](int, long atom) {
        found = found || static_cast<Atom>(atom) == wanted;
    });
    return found;
}

// The frame the window manager would give a window: left, right, top, bottom.
bool frame_extents(Display* display, Window root, long (&extents)[4])
{
    if (!supported(display, root, "_NET_REQUEST_FRAME_EXTENTS")) return false;
    const Atom request = XInternAtom(display, "_NET_REQUEST_FRAME_EXTENTS", False);
    const Atom answer = XInternAtom(display, "_NET_FRAME_EXTENTS", False);
    // Never mapped, so nothing appears on screen; the request needs a window for the answer to be
    // written on.
    const Window probe = XCreateSimpleWindow(display, root, 0, 0, 100, 100, 0, 0, 0);
    // Selected before the request goes out, or a quick answer could pass unreported and the wait
    // run to its deadline.
    XSelectInput(display, probe, PropertyChangeMask);
    XEvent event{};
    event.xclient.type = ClientMessage;
    event.xclient.window = probe;
    event.xclient.message_type = request;
    event.xclient.format = 32;
    XSendEvent(display, root, False, SubstructureNotifyMask | SubstructureRedirectMask, &event);
    XFlush(display);
    bool got = false;
    const auto deadline = std::chrono::steady_clock::now() + frame_answer_wait;
    while (!got && std::chrono::steady_clock::now() < deadline) {
        XEvent e;
        // This check returns at once when no matching event is there, which lets the deadline end
        // the wait if no answer comes.
        if (XCheckTypedWindowEvent(display, probe, PropertyNotify, &e)) {
            got = e.xproperty.atom == answer && cardinals(display, probe, "_NET_FRAME_EXTENTS",
                                                          extents, 4) == 4;
        } else {
            std::this_thread::sleep_for(std::chrono::milliseconds(2));
        }
    }
    XDestroyWindow(display, probe);
    return got;
}

}  // namespace

WorkArea screen_work_area()
{
    WorkArea area{0, 0, 0, 0};
    Display* const display = XOpenDisplay(nullptr);
    if (display == nullptr) return area;
    const Window root = DefaultRootWindow(display);
    long desktop = 0;
    if (cardinals(display, root, "_NET_CURRENT_DESKTOP", &desktop, 1) != 1) desktop = 0;
    // Four values a desktop: x, y, width, height.
    constexpr int most_desktops = 64;
    long values[4 * most_desktops];
    const int n = cardinals(display, root, "_NET_WORKAREA", values, 4 * most_desktops);
    // With n = 8, desktop 1 needs 4 * 1 + 4 = 8 values and fits; desktop 2 needs 12 and falls back
    // to the first desktop's area.
    if (desktop < 0 || 4 * desktop + 4 > n) desktop = 0;
    if (n >= 4) {
        area.w = static_cast<int>(values[4 * desktop + 2]);
        area.h = static_cast<int>(values[4 * desktop + 3]);
        long extents[4];
        if (frame_extents(display, root, extents)) {
            area.frame_w = static_cast<int>(extents[0] + extents[1]);
            area.frame_h = static_cast<int>(extents[2] + extents[3]);
        }
    }
    XCloseDisplay(display);
    return area;
}
