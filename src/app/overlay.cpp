#include "app/overlay.h"

#include <cstdarg>
#include <cstdio>

#include "app/key_map.h"

namespace {

// Checked like printf by the compiler.
__attribute__((format(printf, 2, 3))) void add_line(HelpText& text, const char* format, ...)
{
    if (text.count >= help_max_lines) return;
    va_list args;
    va_start(args, format);
    std::vsnprintf(text.lines[text.count++], help_line_size, format, args);
    va_end(args);
}

// What the held buttons do with the modifiers held now (the mouse table's column).
const char* mouse_mode(Modifiers m)
{
    if (m.shift) return "Shift: adding and deleting";
    if (m.ctrl || m.alt) return "Ctrl/Alt: editing suspended";
    return "editing";
}

}  // namespace

void help_text_build(HelpText& text, const HelpStatus& s)
{
    text.count = 0;
    add_line(text, "Brennic  -  H or F1 hides this help");
    add_line(text, "%s", "");
    const char* const row = "%-8s %-22s %-20s %s";
    add_line(text, row, "mouse", "with Shift", "alone", "Ctrl or Alt");
    add_line(text, row, "left", "add fixed particles", "drag a particle", "nothing");
    add_line(text, row, "right", "add moving particles", "fixed <-> moving", "nothing");
    add_line(text, row, "middle", "delete a particle", "cut its joints", "nothing");
    add_line(text, "%-8s %s", "wheel", "zoom in / out about the pointer");
    add_line(text, "%s", "");
    add_line(text, "%-8s %s", "keys", "(Shift, Ctrl and Alt may be held)");
    for (std::size_t k = 0; k < key_binding_count; ++k)
        add_line(text, "%-8s %s", key_bindings[k].label, key_bindings[k].what);
    add_line(text, "%s", "");
    const TitleFigures& f = s.figures;
    add_line(text, "FPS %d  PPS %d  Render %.3f ms  Phys %.3f ms  Objects %d  Joints %d", f.fps,
             f.pps, static_cast<double>(f.render_avg_ms), static_cast<double>(f.physics_avg_ms),
             s.objects, s.joints);
    add_line(text, "mouse: %s   undo %d, redo %d%s", mouse_mode(s.mods), s.undo_steps,
             s.redo_steps, s.paused ? "   PAUSED" : "");
}
