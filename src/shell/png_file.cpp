// PNG writing and reading over libpng's simplified API.
#include "shell/png_file.h"

#include <png.h>

#include <cstdio>
#include <cstring>

#include "platform/process.h"

bool writePng(const std::string& path, int width, int height, const std::uint8_t* rgb, std::string* error) {
  png_image image;
  std::memset(&image, 0, sizeof image);
  image.version = PNG_IMAGE_VERSION;
  image.width = png_uint_32(width);
  image.height = png_uint_32(height);
  image.format = PNG_FORMAT_RGB;
  std::string temp = path + ".part";
  if (!png_image_write_to_file(&image, temp.c_str(), 0, rgb, width * 3, nullptr)) {
    if (error) *error = "cannot write " + path + ": " + image.message;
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
  png_image image;
  std::memset(&image, 0, sizeof image);
  image.version = PNG_IMAGE_VERSION;
  if (!png_image_begin_read_from_file(&image, path.c_str())) {
    if (error) *error = "cannot read " + path + ": " + image.message;
    return false;
  }
  image.format = PNG_FORMAT_RGB;
  rgb->assign(PNG_IMAGE_SIZE(image), 0);
  if (!png_image_finish_read(&image, nullptr, rgb->data(), 0, nullptr)) {
    if (error) *error = "cannot read " + path + ": " + image.message;
    return false;
  }
  *width = int(image.width);
  *height = int(image.height);
  return true;
}
