#include <cctype>
#include <climits>
#include <fstream>

#include "config/settings.h"

namespace {

bool is_blank(int c)
{
    return c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == '\v' || c == '\f';
}

// Reads the next whitespace-separated token of any length; false at the end.
bool read_token(std::istream& in, std::string& token)
{
    token.clear();
    int c = in.get();
    while (c != EOF && is_blank(c)) c = in.get();
    if (c == EOF) return false;
    while (c != EOF && !is_blank(c)) {
        token.push_back(static_cast<char>(c));
        c = in.get();
    }
    return true;
}

}  // namespace

std::string ini_get(const std::string& path, const std::string& section,
                    const std::string& key, const std::string& def)
{
    std::ifstream in(path, std::ios::binary);
    if (!in) return def;

    bool in_section = false;
    std::string token;
    while (read_token(in, token)) {
        if (token[0] == '[') {
            // Text after the closing bracket is ignored, never read as an entry.
            const std::string::size_type close = token.find(']', 1);
            const std::string name =
                close == std::string::npos ? token.substr(1) : token.substr(1, close - 1);
            in_section = name == section;
        } else if (token[0] == ';') {
            continue;  // a comment covers this one token only
        } else if (in_section) {
            const std::string::size_type eq = token.find('=');
            if (eq == std::string::npos || eq + 1 == token.size()) continue;
            if (token.compare(0, eq, key) == 0 && eq == key.size()) return token.substr(eq + 1);
        }
    }
    return def;
}

int parse_int(const std::string& text)
{
    std::string::size_type i = 0;
    bool negative = false;
    if (i < text.size() && (text[i] == '+' || text[i] == '-')) {
        negative = text[i] == '-';
        ++i;
    }
    // Accumulate towards the limit of the sign's side so INT_MIN is reachable.
    long long value = 0;
    const long long limit = negative ? -static_cast<long long>(INT_MIN) : INT_MAX;
    for (; i < text.size() && std::isdigit(static_cast<unsigned char>(text[i])); ++i) {
        value = value * 10 + (text[i] - '0');
        if (value > limit) value = limit;  // saturate; further digits change nothing
    }
    return static_cast<int>(negative ? -value : value);
}
