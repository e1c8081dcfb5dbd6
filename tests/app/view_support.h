// The view tests start from.
#pragma once

#include "app/view.h"
#include "test_support.h"

// The whole default field over the window, as the program starts, with
// keep_aspect as given.
inline View whole_view(int keep_aspect = 0)
{
    Settings s = default_settings();
    s.keep_aspect = keep_aspect;
    return view_for(s);
}
