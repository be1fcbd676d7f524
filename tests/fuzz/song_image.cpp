// Fuzz harness: a song image through the show's checked parser and, when it parses, the player
// and synthesizer for about 0.19 s of audio; every sample must be finite. One thread. Limits: the
// song plays from tick 0 only, so events after the first 8 192 frames go unheard.
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <cstdio>

#include "music/music_player.h"
#include "music/song_image.h"
#include "music/synth.h"

namespace {
constexpr std::size_t kMaxImageBytes = 65536;
constexpr std::uint32_t kFramesPerInput = 8192;
constexpr std::uint32_t kChunkFrames = 1000;  // not a multiple of the 128-frame block
}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  if (size > kMaxImageBytes) return 0;
  SongImage image;
  if (!parseSongImage(data, size, &image, nullptr)) return 0;

  // One synthesizer and player for every input: attaching and restarting reset them completely
  // (as a restart of the show's music does), so a finding replays alone as it ran.
  static auto* synth = new Synth();
  static auto* player = new MusicPlayer();
  player->attach(&image, synth);
  player->restart();
  static float buffer[2 * kChunkFrames];
  for (std::uint32_t done = 0; done < kFramesPerInput; done += kChunkFrames) {
    player->render(buffer, kChunkFrames);
    for (std::uint32_t i = 0; i < 2 * kChunkFrames; ++i) {
      if (!std::isfinite(buffer[i])) {
        std::fprintf(stderr, "non-finite sample %g at frame %u (%s)\n", double(buffer[i]), done + i / 2,
                     i % 2 ? "right" : "left");
        __builtin_trap();
      }
    }
  }
  return 0;
}
