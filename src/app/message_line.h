// The message line: what the latest key that reports did (S, L, P, B, J,
// undo, redo) or why it failed, shown at the window's bottom for a few
// seconds beside the console's line. Window-free, in a fixed buffer;
// overlay_draw.h draws it.
#pragma once

#include "app/text_rows.h"

constexpr int message_text_size = 320;  // bytes, with the terminating zero
constexpr int message_shown_ms = 3000;  // from the first frame that draws it
constexpr int message_max_rows = 4;     // rows a narrow window breaks it into

enum class MessageKind {
    normal,   // what was done: white
    failure,  // why nothing was done: orange
};

struct MessageLine {
    char text[message_text_size];  // one line, without its newline
    MessageKind kind;
    bool pending;  // posted and not yet drawn
    bool shown;    // drawn since since_ms
    int since_ms;  // clock time of the first frame that drew it
};

// Replaces the message with the last line of `text` (a console line, its
// newline dropped), cut to the buffer. Empty text leaves the message as it is.
void message_post(MessageLine& line, MessageKind kind, const char* text);
__attribute__((format(printf, 3, 4))) void message_printf(MessageLine& line, MessageKind kind,
                                                          const char* format, ...);

// Whether the message is to be drawn in the frame at clock time now_ms (ms,
// wrapping like GLUT's clock); the first frame after a post starts its time,
// so a slow frame never eats a message unseen.
bool message_due(MessageLine& line, int now_ms);

// The message in rows of at most `columns` cells; the rows past
// message_max_rows are dropped. Returns the rows written.
int message_rows(const MessageLine& line, int columns, TextRow (&rows)[message_max_rows]);

struct MessageColour {
    float r, g, b;
};
MessageColour message_colour(MessageKind kind);
