// Names of the files the keys write into the current folder, dated to the
// second they were made: screenshots (P) and replays (V).
#pragma once

#include <ctime>
#include <string>

// "brennic-YYYYMMDD-HHMMSS" and `extension` (".png") for the local time; with
// attempt n > 1, a "-n" before the extension (a second file in the same second).
std::string dated_name(const std::tm& local, int attempt, const char* extension);
