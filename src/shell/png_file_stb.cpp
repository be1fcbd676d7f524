// PNG writing and reading over stb_image_write and stb_image (Windows, where there is no libpng).
// The pixels are the same as the libpng build's; the compressed bytes are not.
#include "shell/png_file.h"

#include <cerrno>
#include <cstdio>
#include <cstring>

#include "platform/process.h"

#define STB_IMAGE_WRITE_IMPLEMENTATION
#include "stb/stb_image_write.h"
#define STB_IMAGE_IMPLEMENTATION
#define STBI_ONLY_PNG
#include "stb/stb_image.h"

bool writePng(const std::string& path, int width, int height, const std::uint8_t* rgb, std::string* error) {
  std::string temp = path + ".part";
  if (!stbi_write_png(temp.c_str(), width, height, 3, rgb, width * 3)) {
    if (error) *error = "cannot write " + path + ": " + std::strerror(errno);
    std::remove(temp.c_str());
    return false;
  }
  std::string why;
  if (!platform::replaceFile(temp, path, &why)) {
    if (error) *error = "cannot write " + path + ": " + why;
    std::remove(temp.c_str());
    return false;
  }
  return true;
}

bool readPng(const std::string& path, int* width, int* height, std::vector<std::uint8_t>* rgb, std::string* error) {
  int w = 0, h = 0, channels = 0;
  stbi_uc* pixels = stbi_load(path.c_str(), &w, &h, &channels, 3);
  if (!pixels) {
    if (error) *error = "cannot read " + path + ": " + stbi_failure_reason();
    return false;
  }
  rgb->assign(pixels, pixels + std::size_t(w) * std::size_t(h) * 3);
  stbi_image_free(pixels);
  *width = w;
  *height = h;
  return true;
}
