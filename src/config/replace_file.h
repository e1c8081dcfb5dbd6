// Replacing a file whole: what a save of a scene or of the settings writes
// is either all there or not there at all.
#pragma once

#include <string>

// Writes text to a new file beside path and renames it over path once it is
// complete and on disk, so a crash or a full disk leaves the old file whole.
// A file replaced keeps its permission bits; a new one gets 0666 less the
// umask. The temporary files of saves into the same folder that were killed
// before they finished are removed first. False, with a one-line reason, and
// nothing left behind, when the folder cannot be written.
bool replace_file(const std::string& path, const std::string& text, std::string& error);

// The folder part of path: "." when it has none, "/" for a file at the root.
std::string directory_of(const std::string& path);
