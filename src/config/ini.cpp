#include <sys/stat.h>
#include <unistd.h>

#include <cctype>
#include <climits>
#include <ostream>
#include <string_view>
#include <vector>

#include "config/read_file.h"
#include "config/settings.h"

namespace {

bool is_blank(char c)
{
    return c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == '\v' || c == '\f';
}

// The next white-space separated token of text at or after pos; false at the end.
bool next_token(std::string_view text, std::size_t& pos, std::string_view& token)
{
    while (pos < text.size() && is_blank(text[pos])) ++pos;
    if (pos == text.size()) return false;
    const std::size_t start = pos;
    while (pos < text.size() && !is_blank(text[pos])) ++pos;
    token = text.substr(start, pos - start);
    return true;
}

// The section a header token names: after "[" up to the first "]", or the rest.
std::string_view header_name(std::string_view token)
{
    const std::size_t close = token.find(']', 1);
    return close == std::string_view::npos ? token.substr(1) : token.substr(1, close - 1);
}

const char* file_kind(mode_t mode)
{
    if (S_ISDIR(mode)) return "a directory";
    if (S_ISFIFO(mode)) return "a FIFO";
    if (S_ISCHR(mode)) return "a character device";
    if (S_ISBLK(mode)) return "a block device";
    if (S_ISSOCK(mode)) return "a socket";
    return "not a regular file";
}

void cannot_read(std::ostream& warnings, const std::string& path, const std::string& why)
{
    warnings << "config.ini: cannot read " << path << ": " << why << "; using the defaults\n";
}

// Probed and read without blocking, so a FIFO cannot hold the program before
// its window opens. The state of the path, and for an unusable one the reason.
ConfigFileState state_of(const FileRead& found, std::string& why)
{
    switch (found.state) {
    case FileRead::State::read:
        return ConfigFileState::usable;
    case FileRead::State::missing:
        return ConfigFileState::missing;
    case FileRead::State::not_regular:
        why = file_kind(found.mode);
        return ConfigFileState::unusable;
    case FileRead::State::failed:
    case FileRead::State::too_large:  // never: the config keeps a long file's head
        break;
    }
    why = errno_text(found.err);
    return ConfigFileState::unusable;
}

}  // namespace

ConfigFileState config_file_state(const std::string& path, std::string& why)
{
    FileRead found;
    const int fd = open_regular_file(path, found);
    if (fd >= 0) ::close(fd);
    return state_of(found, why);
}

ConfigText read_config(const std::string& path, std::ostream& warnings)
{
    ConfigText config;
    const FileRead found =
        read_regular_file(path, max_config_bytes, FileLimit::keep_head, config.bytes);
    std::string why;
    if (state_of(found, why) == ConfigFileState::unusable) cannot_read(warnings, path, why);
    if (found.cut)
        warnings << "config.ini: " << path << " is larger than " << max_config_bytes
                 << " bytes; only its first " << max_config_bytes << " bytes are read\n";
    return config;
}

std::string ini_get(const ConfigText& config, const std::string& section,
                    const std::string& key, const std::string& def)
{
    const IniPlace place = ini_find(config, section, key);
    if (!place.found) return def;
    return config.bytes.substr(place.value_begin, place.value_end - place.value_begin);
}

namespace {

// Warning lines of ini_check, at most max_ini_notes of them.
class Notes {
public:
    explicit Notes(std::ostream& out) : out_(out) {}
    // The stream for one more line, or nullptr once the limit is reached.
    std::ostream* line()
    {
        if (count_ == max_ini_notes) {
            out_ << "config.ini: more problems follow; only the first " << max_ini_notes
                 << " are shown\n";
        }
        if (count_++ >= max_ini_notes) return nullptr;
        out_ << "config.ini: ";
        return &out_;
    }

private:
    std::ostream& out_;
    int count_ = 0;
};

// Quotes a run of tokens, shortened to a readable length.
std::string quoted(std::string_view text)
{
    return "\"" + printable_text(text) + "\"";
}

}  // namespace

std::string printable_text(std::string_view text)
{
    constexpr std::size_t longest = 60;
    // A run of tokens may span lines: each stretch of white space becomes one
    // blank, so the warning stays one line. Other control characters could
    // steer the terminal the warning is shown on: each becomes a '?'.
    std::string flat;
    for (const char c : text) {
        if (flat.size() > longest) break;
        if (is_blank(c)) {
            if (flat.empty() || flat.back() != ' ') flat += ' ';
        } else {
            const auto byte = static_cast<unsigned char>(c);
            flat += byte < 0x20 || byte == 0x7f ? '?' : c;
        }
    }
    if (flat.size() <= longest) return flat;
    return flat.substr(0, longest) + "...";
}

void ini_check(const ConfigText& config, const IniKey* keys, std::size_t key_count,
               std::ostream& warnings)
{
    const std::string_view text = config.bytes;
    Notes notes(warnings);

    const auto known_section = [&](std::string_view name) {
        for (std::size_t k = 0; k < key_count; ++k)
            if (name == keys[k].section) return true;
        return false;
    };
    // The row of key in section, or key_count.
    const auto find_key = [&](std::string_view section, std::string_view key) {
        for (std::size_t k = 0; k < key_count; ++k)
            if (section == keys[k].section && key == keys[k].key) return k;
        return key_count;
    };
    const auto section_of = [&](std::string_view key) -> const char* {
        for (std::size_t k = 0; k < key_count; ++k)
            if (key == keys[k].key) return keys[k].section;
        return nullptr;
    };

    // Which keys have had their first entry (file order wins).
    std::vector<char> seen(key_count, 0);
    enum class Where { preamble, known, unknown } where = Where::preamble;
    std::string_view section;
    // A run of consecutive stray tokens in a known section, one line when it ends.
    std::size_t run_start = 0, run_end = 0;
    bool in_run = false, run_has_equals = false;
    const auto end_run = [&] {
        if (!in_run) return;
        in_run = false;
        if (std::ostream* out = notes.line()) {
            *out << quoted(text.substr(run_start, run_end - run_start)) << " in [" << section
                 << "] is not a key=value entry; ignored"
                 << (run_has_equals ? " (write key=value as one token, with no blanks around '=')"
                                    : " (a ';' comment covers one token only)")
                 << "\n";
        }
    };

    std::size_t pos = 0;
    std::string_view token;
    while (next_token(text, pos, token)) {
        const std::size_t eq = token.find('=');
        const bool header = token[0] == '[';
        const bool comment = token[0] == ';';
        // key=value, or key= with nothing after it.
        const bool keyed = !header && !comment && eq != std::string_view::npos && eq > 0;
        const bool stray = !header && !comment && !keyed;
        if (where == Where::known && stray && token.find('[') == std::string_view::npos) {
            if (!in_run) run_start = pos - token.size();
            in_run = true;
            run_end = pos;
            run_has_equals = run_has_equals || eq != std::string_view::npos;
            continue;
        }
        end_run();
        run_has_equals = false;
        std::ostream* out = nullptr;

        if (header) {
            section = header_name(token);
            where = known_section(section) ? Where::known : Where::unknown;
            if (where == Where::unknown && (out = notes.line()))
                *out << "unknown section " << quoted(token) << "; its entries are ignored\n";
            const std::size_t close = token.find(']', 1);
            if (close != std::string_view::npos && close + 1 < token.size() && (out = notes.line()))
                *out << "text after ']' in " << quoted(token) << " is ignored\n";
        } else if (comment || where == Where::unknown) {
            continue;
        } else if (stray) {
            // Only a '[' further in gets here: a header with something before it.
            if (token.find('[') != std::string_view::npos && (out = notes.line()))
                *out << quoted(token) << " is no section header ('[' must come first)\n";
        } else if (where == Where::preamble) {
            if ((out = notes.line()))
                *out << quoted(token) << " comes before any [section] header; ignored\n";
        } else {
            const std::string_view key = token.substr(0, eq);
            const std::size_t k = find_key(section, key);
            if (k == key_count) {
                const char* home = section_of(key);
                if ((out = notes.line())) {
                    *out << "unknown key " << quoted(key) << " in [" << section << "]";
                    if (home != nullptr) *out << " (" << key << " belongs in [" << home << "])";
                    *out << "; ignored\n";
                }
            } else if (eq + 1 == token.size()) {
                if ((out = notes.line()))
                    *out << quoted(token) << " in [" << section << "] has no value; ignored\n";
            } else if (seen[k]) {
                if ((out = notes.line()))
                    *out << quoted(token) << " in [" << section << "] repeats " << key
                         << "; ignored (the first entry counts)\n";
            } else {
                seen[k] = 1;
            }
        }
    }
    end_run();
}

namespace {

// The decimal conversion, and how the text fared under it.
struct ScannedInt {
    int value;
    NumberForm form;
};

ScannedInt scan_int(const std::string& text)
{
    std::string::size_type i = 0;
    bool negative = false;
    if (i < text.size() && (text[i] == '+' || text[i] == '-')) {
        negative = text[i] == '-';
        ++i;
    }
    const std::string::size_type digits_start = i;
    // Accumulate towards the limit of the sign's side so INT_MIN is reachable.
    const long long limit = negative ? -static_cast<long long>(INT_MIN) : INT_MAX;
    long long value = 0;
    bool saturated = false;
    for (; i < text.size() && std::isdigit(static_cast<unsigned char>(text[i])); ++i) {
        value = value * 10 + (text[i] - '0');
        if (value > limit) {
            value = limit;  // saturate; further digits change nothing
            saturated = true;
        }
    }
    const int result = static_cast<int>(negative ? -value : value);
    if (i == digits_start) return {result, NumberForm::not_a_number};
    if (saturated) return {result, NumberForm::out_of_range};
    return {result, i == text.size() ? NumberForm::exact : NumberForm::trailing_text};
}

}  // namespace

int parse_int(const std::string& text)
{
    return scan_int(text).value;
}

NumberForm number_form(const std::string& text)
{
    return scan_int(text).form;
}

IniPlace ini_find(const ConfigText& config, const std::string& section, const std::string& key)
{
    const std::string_view text = config.bytes;
    IniPlace place{};
    bool in_section = false;
    bool first_block = false;  // inside the section's first block
    std::size_t pos = 0;
    std::string_view token;
    while (next_token(text, pos, token)) {
        if (token[0] == '[') {
            // Text after the closing bracket is ignored, never read as an entry.
            in_section = header_name(token) == section;
            first_block = in_section && !place.section_found;
            if (first_block) place.section_found = true;
        } else if (token[0] != ';' && in_section && !place.found) {
            // An entry: a ';' comment covers its one token only.
            const std::size_t eq = token.find('=');
            if (eq != std::string_view::npos && eq + 1 < token.size() &&
                token.substr(0, eq) == key) {
                place.found = true;
                place.value_begin = pos - token.size() + eq + 1;
                place.value_end = pos;
            }
        }
        if (first_block) place.section_end = pos;
        // Found and past the first block: nothing later changes the place.
        else if (place.found) break;
    }
    return place;
}
