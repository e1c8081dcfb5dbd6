// What the fuzz targets of the readers share: the size of the grid a text's
// scenes would allocate, told before they are read.
#pragma once

#include <algorithm>
#include <charconv>
#include <cstddef>
#include <string_view>

// The cell table is allocated by every accepted load and walked by every
// check: scenes with larger grids are skipped so one input runs in
// milliseconds (the reader's own limit is 2^20 cells).
inline constexpr long long max_fuzz_cells = 4096;

inline bool blank(char c)
{
    return c == ' ' || c == '\t' || c == '\r';
}

// The values of "setting KEY VALUE" lines for field_w, field_h and
// max_radius, read as the scene reader reads them, the largest field and the
// smallest radius of every scene the text holds; false when the grid they
// give would be larger than max_fuzz_cells.
inline bool grid_small_enough(const char* data, std::size_t size)
{
    long long field_w = 1, field_h = 1, max_radius = 1;
    bool seen_radius = false;
    std::string_view text(data, size);
    while (!text.empty()) {
        const std::size_t eol = text.find('\n');
        std::string_view line = text.substr(0, eol);
        text = eol == std::string_view::npos ? std::string_view() : text.substr(eol + 1);
        std::string_view tokens[4];
        int n = 0;
        std::size_t i = 0;
        while (i < line.size() && n < 4) {
            while (i < line.size() && blank(line[i])) ++i;
            const std::size_t start = i;
            while (i < line.size() && !blank(line[i])) ++i;
            if (i > start) tokens[n++] = line.substr(start, i - start);
        }
        if (n != 3 || tokens[0] != "setting") continue;
        int value = 0;
        const auto r = std::from_chars(tokens[2].data(), tokens[2].data() + tokens[2].size(), value);
        if (r.ec != std::errc() || value <= 0) continue;
        if (tokens[1] == "field_w") field_w = std::max<long long>(field_w, value);
        if (tokens[1] == "field_h") field_h = std::max<long long>(field_h, value);
        if (tokens[1] == "max_radius") max_radius = seen_radius ? std::min<long long>(max_radius, value) : value;
        if (tokens[1] == "max_radius") seen_radius = true;
    }
    const long long cell = 2 * max_radius;
    return (field_w / cell + 2) * (field_h / cell + 2) <= max_fuzz_cells;
}
