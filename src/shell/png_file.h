// Writing RGB pictures as PNG files (libpng on Linux, stb on Windows). Writes to a temporary name and renames, so a
// failed write leaves nothing under the final name.
#pragma once
#include <cstdint>
#include <string>
#include <vector>

// `rgb` holds height rows of width*3 bytes, top row first.
bool writePng(const std::string& path, int width, int height, const std::uint8_t* rgb, std::string* error);
// Reads an 8-bit RGB or RGBA PNG into rows of width*3 bytes, top first (tests and tools).
bool readPng(const std::string& path, int* width, int* height, std::vector<std::uint8_t>* rgb, std::string* error);
