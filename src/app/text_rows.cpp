#include "app/text_rows.h"

#include <cstring>

int wrap_text(const char* text, int columns, int indent, TextRow* rows, int max_rows)
{
    if (columns < 1) columns = 1;
    if (indent >= columns) indent = columns - 1;
    if (indent < 0) indent = 0;
    const char* s = text;
    int left = static_cast<int>(std::strlen(text));
    int count = 0;
    do {
        const int lead = count == 0 ? 0 : indent;
        const int room = columns - lead;
        int take = left;
        int skip = 0;
        if (left > room) {
            // The last blank within the row's room, or one just past it; a
            // run of blanks (between the groups of a line of figures) in the
            // row's second half before that.
            int cut = room;
            while (cut > room / 2 && !(s[cut] == ' ' && s[cut - 1] == ' ')) --cut;
            if (cut <= room / 2) cut = room;
            while (cut > 0 && s[cut] != ' ') --cut;
            if (cut == 0) {
                take = room;
            } else {
                take = cut;
                while (take > 0 && s[take - 1] == ' ') --take;
                skip = cut - take;
                while (skip < left - take && s[take + skip] == ' ') ++skip;
            }
        }
        if (count < max_rows) rows[count] = TextRow{s, take, lead};
        ++count;
        s += take + skip;
        left -= take + skip;
    } while (left > 0);
    return count;
}
