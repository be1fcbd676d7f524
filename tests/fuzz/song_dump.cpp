// Fuzz harness: a song image that the show's parser accepts is either refused by the song tool's
// dump, or dumped as source that compiles back to the same bytes. One thread. Inputs over 64 KiB
// are skipped.
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <string>
#include <vector>

#include "music/song_image.h"
#include "song_source.h"

namespace {
constexpr std::size_t kMaxImageBytes = 65536;

[[noreturn]] void fail(const char* what, const std::string& detail) {
  std::fprintf(stderr, "%s\n%s\n", what, detail.c_str());
  __builtin_trap();
}
}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  if (size > kMaxImageBytes) return 0;
  SongImage image;
  if (!parseSongImage(data, size, &image, nullptr)) return 0;
  std::string dump;
  if (!dumpSongImage(data, size, &dump).empty()) return 0;
  std::vector<std::uint8_t> again;
  const std::string error = compileSongSource(dump, "dump.song", &again);
  if (!error.empty()) fail("the dump of an accepted image does not compile:", error);
  if (again != std::vector<std::uint8_t>(data, data + size)) fail("the dump compiles to other bytes", "");
  return 0;
}
