/*
 * Merges the running settings into the text of a config.ini and puts the result on disk.
 * save_settings_file makes the folders, reads the old text and passes it to settings_config_text,
 * which gets one integer per key, has config_text_with splice them in, and parses the result
 * again. Only text that reads back to the same integers reaches replace_file. A failing step
 * returns false with the reason in error, and the later steps do not run.
 */
#include "config/settings_writer.h"

#include <sys/stat.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <sstream>
#include <vector>

#include "config/replace_file.h"

namespace {

// Replaces bytes pos ... pos + erase - 1 by text; erase 0 inserts.
struct Edit {
    std::size_t pos;
    std::size_t erase;
    std::string text;
};

// Makes dir when it does not exist (its parent must); false with a reason.
bool make_directory(const std::string& dir, std::string& error)
{
    // EEXIST is also what a plain file of that name gives, so stat decides whether a folder is
    // really there.
    if (::mkdir(dir.c_str(), 0700) == 0 || errno == EEXIST) {
        struct stat st {};
        if (::stat(dir.c_str(), &st) == 0 && S_ISDIR(st.st_mode)) return true;
        error = dir + " is not a folder";
        return false;
    }
    error = "cannot make the folder " + dir + ": " + std::strerror(errno);
    return false;
}

}  // namespace

std::string config_text_with(std::string_view text, const IniValue* values, std::size_t count)
{
    // Lookups run on this unchanged copy, so every edit position refers to the old text and no
    // edit shifts another. With "[a]\nx=1\n", x=25 and a new y=3, the edits are 1 byte at 6 and an
    // insertion at 7, giving "[a]\nx=25\ny=3\n".
    const ConfigText config{std::string(text)};
    std::vector<Edit> edits;
    // Sections without a header, in the order first met, with their new lines.
    std::vector<std::pair<std::string, std::string>> new_sections;
    for (std::size_t k = 0; k < count; ++k) {
        const IniValue& v = values[k];
        const std::string number = std::to_string(v.value);
        const IniPlace place = ini_find(config, v.name.section, v.name.key);
        // The newline comes first because section_end lies just past a token, before that line's
        // own newline.
        const std::string line = std::string("\n") + v.name.key + "=" + number;
        if (place.found) {
            edits.push_back({place.value_begin, place.value_end - place.value_begin, number});
        } else if (place.section_found) {
            edits.push_back({place.section_end, 0, line});
        } else {
            auto s = std::find_if(new_sections.begin(), new_sections.end(),
                                  [&](const auto& n) { return n.first == v.name.section; });
            if (s == new_sections.end())
                s = new_sections.insert(new_sections.end(), {v.name.section, ""});
            s->second += line;
        }
    }
    // Insertions at one place keep their order; a value replaced ends before
    // any insertion at its token's end.
    std::stable_sort(edits.begin(), edits.end(),
                     [](const Edit& a, const Edit& b) { return a.pos < b.pos; });
    std::string out;
    std::size_t at = 0;
    // Edits must not overlap: e.pos - at is unsigned and would wrap, so values may name a key the
    // text already holds only once.
    for (const Edit& e : edits) {
        out.append(text.substr(at, e.pos - at));
        out += e.text;
        at = e.pos + e.erase;
    }
    out.append(text.substr(at));
    for (const auto& [section, lines] : new_sections) {
        // Ends an unfinished last line, then leaves one blank line before the header; empty text
        // gets neither.
        if (!out.empty() && out.back() != '\n') out += '\n';
        if (!out.empty()) out += '\n';
        out += "[" + section + "]" + lines + "\n";
    }
    if (!out.empty() && out.back() != '\n') out += '\n';
    return out;
}

bool settings_config_text(std::string_view old_text, const Settings& s, std::string& text,
                          std::string& error)
{
    std::vector<IniValue> values;
    for (std::size_t k = 0; k < setting_key_count(); ++k) {
        IniValue v{setting_key(k), 0};
        if (!setting_key_value(s, k, v.value)) {
            error = std::string(v.name.key) + " has no value config.ini can give";
            return false;
        }
        values.push_back(v);
    }
    text = config_text_with(old_text, values.data(), values.size());
    std::ostringstream ignored;
    // The warnings are dropped because comparing the values is the test: a number the loading
    // rules replace by a default comes back different and is refused below.
    const Settings back = settings_from_config(ConfigText{text}, ignored);
    for (std::size_t k = 0; k < values.size(); ++k) {
        const IniValue& v = values[k];
        int got = 0;
        if (!setting_key_value(back, k, got) || got != v.value) {
            error = std::string(v.name.key) + "=" + std::to_string(v.value) +
                    " would not read back from the file (read as " + std::to_string(got) + ")";
            return false;
        }
    }
    return true;
}

bool save_settings_file(const std::string& path, const Settings& s, std::string& error)
{
    if (path.empty()) {
        error = "no folder for the settings file (neither XDG_CONFIG_HOME nor HOME is set)";
        return false;
    }
    const std::string dir = directory_of(path);
    const std::string parent = directory_of(dir);
    struct stat st {};
    // The parent comes first because mkdir makes one level only; a missing folder above the parent
    // is an error.
    if (::stat(parent.c_str(), &st) != 0 && !make_directory(parent, error)) return false;
    if (!make_directory(dir, error)) return false;

    // The old file must be read whole, or its other lines would be lost.
    std::ostringstream problems;
    const ConfigText old = read_config(path, problems);
    // A missing file gives no warning and goes on as empty text, while one longer than
    // max_config_bytes does warn and stops here.
    if (!problems.str().empty()) {
        error = "the old file is not rewritten: " + problems.str().substr(0, problems.str().find('\n'));
        return false;
    }
    std::string text;
    if (!settings_config_text(old.bytes, s, text, error)) return false;

    if (replace_file(path, text, error)) return true;
    error = "cannot write in " + dir + ": " + error;
    return false;
}
