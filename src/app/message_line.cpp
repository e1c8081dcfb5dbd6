/*
 * Keeps one message at a time: a post overwrites the text and marks it pending, the first
 * message_due after it starts the clock, and message_rows and message_colour serve the drawing.
 */
#include "app/message_line.h"

#include <cstdarg>
#include <cstdio>
#include <cstring>

void message_post(MessageLine& line, MessageKind kind, const char* text)
{
    // Trailing line ends go first, so "a\nb\n" gives "b" rather than an empty last line.
    const char* end = text + std::strlen(text);
    while (end > text && (end[-1] == '\n' || end[-1] == '\r' || end[-1] == ' ')) --end;
    if (end == text) return;
    const char* start = end;
    while (start > text && start[-1] != '\n') --start;
    const std::size_t n = static_cast<std::size_t>(end - start);
    const std::size_t kept = n < sizeof line.text - 1 ? n : sizeof line.text - 1;
    std::memcpy(line.text, start, kept);
    line.text[kept] = '\0';
    line.kind = kind;
    line.pending = true;
    line.shown = false;
}

void message_printf(MessageLine& line, MessageKind kind, const char* format, ...)
{
    char text[message_text_size];
    va_list args;
    va_start(args, format);
    // Text past 319 bytes is cut here, before message_post looks for the last line.
    std::vsnprintf(text, sizeof text, format, args);
    va_end(args);
    message_post(line, kind, text);
}

bool message_due(MessageLine& line, int now_ms)
{
    if (line.pending) {
        line.pending = false;
        line.shown = true;
        line.since_ms = now_ms;
    }
    if (!line.shown) return false;
    // Modulo 2^32, as the clock wraps.
    const unsigned age = static_cast<unsigned>(now_ms) - static_cast<unsigned>(line.since_ms);
    if (age < static_cast<unsigned>(message_shown_ms)) return true;
    // Without this, an expired message would show again once the clock had wrapped round to a
    // small age.
    line.shown = false;
    return false;
}

int message_rows(const MessageLine& line, int columns, TextRow (&rows)[message_max_rows])
{
    const int needed = wrap_text(line.text, columns, 2, rows, message_max_rows);
    // wrap_text may need more rows than the array holds: 6 needed returns 4.
    return needed < message_max_rows ? needed : message_max_rows;
}

MessageColour message_colour(MessageKind kind)
{
    // Neither colour is one the field draws in (red, green, blue) or the
    // PAUSED mark's yellow.
    if (kind == MessageKind::failure) return MessageColour{1.0f, 0.55f, 0.1f};
    return MessageColour{1.0f, 1.0f, 1.0f};
}
