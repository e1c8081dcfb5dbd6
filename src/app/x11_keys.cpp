/*
 * Reads the keyboard and pointer state straight from the X server. modifier_keys_open fills the
 * connection and the keycodes; until it succeeds, the two read functions take their null-display
 * exits. key_repeat_detectable stands apart and uses the GL context's connection instead.
 */
#include "app/x11_keys.h"

#include <GL/glx.h>
#include <X11/XKBlib.h>
#include <X11/Xlib.h>
#include <X11/keysym.h>

namespace {

struct KeyPair {
    KeyCode left, right;  // 0 where the keyboard has no such key
};

Display* key_display = nullptr;
KeyPair shift_keys{}, ctrl_keys{}, alt_keys{};

KeyPair resolve(KeySym left, KeySym right)
{
    return KeyPair{XKeysymToKeycode(key_display, left), XKeysymToKeycode(key_display, right)};
}

// XQueryKeymap gives one bit per keycode, 8 to a byte: keycode 50 is byte 6 (50 >> 3), bit 2 (50 &
// 7). Keycode 0 marks a missing key and must not be looked up as a bit.
bool is_down(const char (&keys)[32], KeyCode kc)
{
    return kc != 0 && (keys[kc >> 3] & (1 << (kc & 7))) != 0;
}

bool either_down(const char (&keys)[32], KeyPair pair)
{
    return is_down(keys, pair.left) || is_down(keys, pair.right);
}

}  // namespace

bool modifier_keys_open()
{
    key_display = XOpenDisplay(nullptr);
    if (key_display == nullptr) return false;
    shift_keys = resolve(XK_Shift_L, XK_Shift_R);
    ctrl_keys = resolve(XK_Control_L, XK_Control_R);
    alt_keys = resolve(XK_Alt_L, XK_Alt_R);
    return true;
}

Modifiers modifier_keys_read()
{
    if (key_display == nullptr) return Modifiers{false, false, false};
    char keys[32];
    XQueryKeymap(key_display, keys);
    return Modifiers{either_down(keys, shift_keys), either_down(keys, ctrl_keys),
                     either_down(keys, alt_keys)};
}

bool pointer_buttons_read(PointerButtons& buttons)
{
    if (key_display == nullptr) return false;
    Window root = 0, child = 0;
    int root_x = 0, root_y = 0, win_x = 0, win_y = 0;
    unsigned int mask = 0;
    // The mask holds the button state even when the pointer is on another screen.
    XQueryPointer(key_display, DefaultRootWindow(key_display), &root, &child, &root_x, &root_y,
                  &win_x, &win_y, &mask);
    buttons.down[button_left] = (mask & Button1Mask) != 0;
    buttons.down[button_middle] = (mask & Button2Mask) != 0;
    buttons.down[button_right] = (mask & Button3Mask) != 0;
    return true;
}

bool key_repeat_detectable()
{
    // Detectable auto-repeat is set per client connection, so setting it on key_display would not
    // affect the window's events.
    Display* const display = glXGetCurrentDisplay();
    if (display == nullptr) return false;
    Bool supported = False;
    return XkbSetDetectableAutoRepeat(display, True, &supported) && supported;
}
