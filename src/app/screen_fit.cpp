/*
 * Lowers the configured window sides to the room available, each on its own, and never raises one.
 * Both public functions end in fit, which changes the setting and writes the warning.
 */
#include "app/screen_fit.h"

#include <ostream>

namespace {

void fit(int& configured, int room, const char* key, const char* what, std::ostream& warnings)
{
    if (room <= 0 || configured <= room) return;
    warnings << "config.ini: " << key << "=" << configured << " is larger than " << what
             << ", using " << key << "=" << room << "\n";
    configured = room;
}

}  // namespace

void fit_window_to_screen(Settings& settings, int screen_w, int screen_h, std::ostream& warnings)
{
    fit(settings.window_w, screen_w, "window_w", "the screen", warnings);
    fit(settings.window_h, screen_h, "window_h", "the screen", warnings);
}

void fit_window_to_work_area(Settings& settings, int screen_w, int screen_h, const WorkArea& area,
                             std::ostream& warnings)
{
    // One missing side is enough to disregard the whole work area.
    if (area.w <= 0 || area.h <= 0) {
        fit_window_to_screen(settings, screen_w, screen_h, warnings);
        return;
    }
    // A frame as large as the work area still leaves a window of one pixel.
    const auto room = [](int side, int frame) {
        // A side of 1080 with a frame of 30 leaves 1050; a side of 20 would leave -10 and gives 1.
        // Without that floor, fit would take the result as unknown and hold nothing.
        const int r = side - (frame > 0 ? frame : 0);
        return r > 0 ? r : 1;
    };
    const char* const what = "the screen's work area less the window's frame";
    fit(settings.window_w, room(area.w, area.frame_w), "window_w", what, warnings);
    fit(settings.window_h, room(area.h, area.frame_h), "window_h", what, warnings);
}
