// Scene files: the whole world as text, one record a line, so a scene can be
// kept, shared, opened again and written by a script. The format is described
// in docs/scene-format.md. A saved world loaded into another World continues
// bit for bit the same, through physics steps and further edits.
#pragma once

#include <string>

#include "sim/world.h"

// First line of every scene file; the number is the format's version.
constexpr const char* scene_magic = "brennic-scene";
constexpr int scene_version = 1;
// Files above this size are refused unread: many times what a full world's
// file needs, so every scene the program saves loads again.
constexpr long long max_scene_bytes = 16LL * 1024 * 1024;

// Writes the whole world to path; false with a one-line reason on failure.
bool save_scene(const World& world, const std::string& path, std::string& error);
// Replaces the world with the scene at path, settings included (the grid is sized for the
// scene's settings); false with a one-line reason, naming the line, and the world unchanged.
bool load_scene(World& world, const std::string& path, std::string& error);

// The scene text save_scene writes for the world; false, with a reason, when
// a setting is not one a config.ini value gives (only code can make those).
bool scene_text(const World& world, std::string& text, std::string& error);
// Replaces the world with the scene in text, as load_scene does with a file.
bool scene_from_text(World& world, const char* text, std::size_t size, std::string& error);

// The whole of a regular file of at most `most` bytes into text, without
// blocking on a FIFO or device; false with the reason, which names `what`
// the file was to be ("a scene") when it is too large.
bool read_bounded_file(const std::string& path, long long most, const char* what,
                       std::string& text, std::string& error);
