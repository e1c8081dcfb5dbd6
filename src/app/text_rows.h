// Breaking text into rows of a fixed number of character cells, for the
// overlays drawn in a fixed-width font. Rows point into the text; nothing is
// copied or allocated.
#pragma once

struct TextRow {
    const char* start;
    int length;  // characters
    int indent;  // blank cells before the row
};

// Breaks `text` into rows of at most `columns` cells: at the last run of two
// or more blanks in the row's second half, else at the last blank that fits,
// else within a word longer than a row. Rows after the first start after
// `indent` blank cells (a hanging indent, held below columns). Writes at most
// max_rows rows and returns how many the whole text needs (1 for empty text).
int wrap_text(const char* text, int columns, int indent, TextRow* rows, int max_rows);
