// Writing the running settings back into a config.ini: every other token,
// comment and blank of the file stays where it is, each key's value changes
// in place, and a key the file lacks is added to its section.
#pragma once

#include <string>
#include <string_view>

#include "config/settings.h"

// One key and the value to give it.
struct IniValue {
    IniKey name;
    int value;
};

// text with each key set: the value of the entry the reader takes for it
// (ini_find) is replaced; a key without one is added as a line at the end of
// its section's first block, and a section without a header is added at the
// end of the text, with its keys, in the order given.
std::string config_text_with(std::string_view text, const IniValue* values, std::size_t count);

// The config text that holds s, from the file's old text; false, with a
// reason, when a setting has no config.ini value (set by code) or the text
// would not read back to s.
bool settings_config_text(std::string_view old_text, const Settings& s, std::string& text,
                          std::string& error);

// Writes s into the config file at path: reads the file (one that does not
// exist counts as empty), sets every key, and replaces the file at once by
// a complete new one renamed over it, which keeps the old file's mode. Makes
// the file's folder, and that folder's parent, when they do not exist. False,
// with a one-line reason, and the old file as it was, when the file cannot
// be read whole or the folder cannot be made or written.
bool save_settings_file(const std::string& path, const Settings& s, std::string& error);
