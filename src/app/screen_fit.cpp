#include "app/screen_fit.h"

#include <ostream>

namespace {

void fit(int& configured, int screen, const char* key, std::ostream& warnings)
{
    if (screen <= 0 || configured <= screen) return;
    warnings << "config.ini: " << key << "=" << configured << " is larger than the screen, using "
             << key << "=" << screen << "\n";
    configured = screen;
}

}  // namespace

void fit_window_to_screen(Settings& settings, int screen_w, int screen_h, std::ostream& warnings)
{
    fit(settings.window_w, screen_w, "window_w", warnings);
    fit(settings.window_h, screen_h, "window_h", warnings);
}
