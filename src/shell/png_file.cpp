// PNG writing and reading over libpng's simplified API; outputs through core/output_file.h.
#include "shell/png_file.h"

#include <png.h>

#include <cstdio>
#include <cstring>

#include "core/output_file.h"
#include "platform/process.h"
#include "shell/temporary_files.h"

// Converts between packed RGB bytes and PNG files with libpng. writePng compresses into the stream
// of an OutputFile and commits it last, so an early return never reaches the commit; readPng reads
// the header first, sizes the caller's vector from it and then decodes.
bool writePng(const std::string& path, int width, int height, const std::uint8_t* rgb, std::string* error) {
  png_image image;
  std::memset(&image, 0, sizeof image);
  image.version = PNG_IMAGE_VERSION;
  image.width = png_uint_32(width);
  image.height = png_uint_32(height);
  image.format = PNG_FORMAT_RGB;
  core::OutputFile out(&platform::replaceFile);
  if (!openOutputFile(out, path, error)) return false;
  if (!png_image_write_to_stdio(&image, out.stream(), 0, rgb, width * 3, nullptr)) {
    if (error) *error = "cannot write '" + path + "': " + image.message;
    return false;
  }
  return out.commit(error);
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
  // The zeros matter for a picture with alpha: with no background given, libpng blends it over
  // what the buffer already holds, here black. A 2 by 2 picture takes 12 bytes.
  rgb->assign(PNG_IMAGE_SIZE(image), 0);
  if (!png_image_finish_read(&image, nullptr, rgb->data(), 0, nullptr)) {
    if (error) *error = "cannot read " + path + ": " + image.message;
    return false;
  }
  *width = int(image.width);
  *height = int(image.height);
  return true;
}
