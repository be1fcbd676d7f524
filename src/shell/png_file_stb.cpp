// PNG writing and reading over stb_image_write and stb_image (Windows, where there is no libpng);
// outputs through core/output_file.h, as the libpng build's. The pixels are the same as the
// libpng build's; the compressed bytes are not.
#include "shell/png_file.h"

#include <string>

#include "core/output_file.h"
#include "platform/process.h"
#include "shell/temporary_files.h"

#define STB_IMAGE_WRITE_IMPLEMENTATION
#include "stb/stb_image_write.h"
#define STB_IMAGE_IMPLEMENTATION
#define STBI_ONLY_PNG
#include "stb/stb_image.h"

namespace {
// stb hands over the compressed file in one or more pieces; the first failed write is kept.
struct PngSink {
  core::OutputFile* out;
  std::string error;
};

void writePiece(void* context, void* data, int size) {
  auto* sink = static_cast<PngSink*>(context);
  if (sink->error.empty() && size > 0) sink->out->write(data, std::size_t(size), &sink->error);
}
}  // namespace

bool writePng(const std::string& path, int width, int height, const std::uint8_t* rgb, std::string* error) {
  core::OutputFile out(&platform::replaceFile);
  if (!openOutputFile(out, path, error)) return false;
  PngSink sink{&out, ""};
  if (!stbi_write_png_to_func(&writePiece, &sink, width, height, 3, rgb, width * 3)) {
    if (error) *error = "cannot write '" + path + "': the picture could not be compressed";
    return false;  // the output is discarded
  }
  if (!sink.error.empty()) {
    if (error) *error = sink.error;
    return false;
  }
  return out.commit(error);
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
