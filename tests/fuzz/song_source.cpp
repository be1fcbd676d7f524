// Fuzz harness: song source text through the song tool's compiler. It either fails with a
// message that starts "file:line:column:", or gives an image that the show's parser accepts and
// whose dump compiles back to the same bytes. One thread. Inputs over 64 KiB are skipped.
#include <cctype>
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <string>
#include <vector>

#include "music/song_image.h"
#include "song_source.h"

namespace {
constexpr std::size_t kMaxSourceBytes = 65536;
const char kFile[] = "fuzz.song";

[[noreturn]] void fail(const char* what, const std::string& detail) {
  std::fprintf(stderr, "%s\n%s\n", what, detail.c_str());
  __builtin_trap();
}

// "fuzz.song:LINE:COLUMN: ..." with both numbers present.
bool namesPlace(const std::string& error) {
  const std::string prefix = std::string(kFile) + ":";
  if (error.compare(0, prefix.size(), prefix) != 0) return false;
  std::size_t i = prefix.size();
  for (int field = 0; field < 2; ++field) {
    const std::size_t digits = i;
    while (i < error.size() && std::isdigit(static_cast<unsigned char>(error[i]))) ++i;
    if (i == digits || i >= error.size() || error[i] != ':') return false;
    ++i;
  }
  return true;
}
}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  if (size > kMaxSourceBytes) return 0;
  const std::string text(reinterpret_cast<const char*>(data), size);
  std::vector<std::uint8_t> image;
  const std::string error = compileSongSource(text, kFile, &image);
  if (!error.empty()) {
    if (!namesPlace(error)) fail("a compile error without file:line:column:", error);
    return 0;
  }
  SongImage parsed;
  std::string refused;
  if (!parseSongImage(image.data(), image.size(), &parsed, &refused)) fail("the parser refuses the compiled image:", refused);

  std::string dump;
  const std::string dumpError = dumpSongImage(image.data(), image.size(), &dump);
  if (!dumpError.empty()) fail("the compiled image does not dump:", dumpError);
  std::vector<std::uint8_t> again;
  const std::string againError = compileSongSource(dump, kFile, &again);
  if (!againError.empty()) fail("the dump does not compile:", againError);
  if (again != image) fail("the dump compiles to other bytes than the image it came from", "");
  return 0;
}
