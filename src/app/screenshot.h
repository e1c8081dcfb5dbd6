// Screenshots: the window's picture as a PNG file in the current directory.
#pragma once

#include <ctime>
#include <iostream>
#include <string>

#include "sim/world.h"

// "brennic-YYYYMMDD-HHMMSS.png" for the local time; with attempt n > 1, a
// "-n" before ".png" (a second shot within the same second).
std::string screenshot_name(const std::tm& local, int attempt);

// Writes w x h pixels of 8-bit RGB, rows bottom-up as glReadPixels gives
// them, as a PNG at path, which must not exist yet (it is never overwritten).
bool write_png(const std::string& path, const unsigned char* rgb, int w, int h,
               std::string& error);

// Reads the back buffer of the current window (w x h pixels, its size), as
// the frame has drawn it before its swap, and writes it under screenshot_name
// for now; one line on `out` naming the file and its size, or on `err` saying
// why not. Needs a current GL context. The front buffer is not read: its
// pixels are undefined where the window is covered (black under Xvfb).
bool screenshot_action(int w, int h, std::ostream& out = std::cout,
                       std::ostream& err = std::cerr);
