// Modifier keys and pointer buttons held right now, asked of the X server on a
// display connection of our own, independent of window events and focus.
#pragma once

#include "app/input.h"

// Opens the connection and resolves the keycodes; false when there is no
// display, in which case every read reports no modifier held.
bool modifier_keys_open();
Modifiers modifier_keys_read();
// The pointer's buttons 1, 2, 3 (left, middle, right); false, with buttons
// untouched, when there is no connection.
bool pointer_buttons_read(PointerButtons& buttons);

// Asks the server to send a held key's auto-repeat as further presses with
// no release between them (XKB's detectable auto-repeat), on the connection
// of the current GL context, which carries the window's key events. GLUT
// tells a repeat's release and press apart from a real release only by the
// keyboard's state when it reads the events, so where the program reads them
// late (a slow frame) the key has come up by then and the repeat's press
// passes as a new one. False where the server has no XKB; the repeats then
// come in pairs as before.
bool key_repeat_detectable();
