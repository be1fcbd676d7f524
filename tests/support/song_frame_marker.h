// SongFrameMarker: a tap on the audio stream's rendered frames that marks the song's own frames:
// while the player plays, `offset` is added to every sample, so a test finds the song's first
// frame among the silence in the device's ring. Runs on the feeder thread with the stream lock
// held. Limit: the block in which the song ends (or is stopped) is left unmarked.
#pragma once
#include <atomic>
#include <cstddef>
#include <cstdint>

#include "audio/audio_stream.h"
#include "music/music_player.h"

struct SongFrameMarker {
  MusicPlayer* player = nullptr;
  std::atomic<float> offset{0.0f};

  static void tap(void* context, float* frames, std::uint32_t count) {
    auto* marker = static_cast<SongFrameMarker*>(context);
    float offset = marker->offset.load();
    if (offset == 0.0f || !marker->player) return;
    if (marker->player->ready.load() == 0 || marker->player->state.load() != kPlaying) return;
    for (std::size_t i = 0; i < std::size_t(count) * 2; ++i) frames[i] += offset;
  }
  // Sets this marker as the tap of the stream `config` opens.
  void attachTo(AudioOpenConfig& config) {
    config.tap = &tap;
    config.tapContext = this;
  }
};
