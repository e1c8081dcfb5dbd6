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
