// Exact seeks into a song: the song's whole playing state (player and synthesizer) kept as
// compressed snapshots every few seconds, taken by a pass through the song on a background
// thread (or by renders that pass by), so that a jump copies the nearest earlier snapshot and
// renders forward only the rest. Snapshots are held compressed (zlib; unpacked in a build without
// it), at most kStoredLimit bytes (the interval doubles when they would not fit). The store's calls may come from any thread; a
// SongState is used by one thread at a time.
#pragma once
#include <atomic>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <thread>
#include <vector>

#include "music/music_player.h"
#include "music/song_image.h"
#include "music/synth.h"

// A song's playing state as one value (about 2.7 MB: keep it on the heap): the player, its
// synthesizer and the frames rendered since the song's start. A copy plays on as the original.
struct SongState {
  SongState() { player.useSynth(&synth); }
  SongState(const SongState& other) : synth(other.synth), player(other.player), frame(other.frame) {
    player.useSynth(&synth);
  }
  SongState& operator=(const SongState& other) {
    synth = other.synth;
    player = other.player;
    player.useSynth(&synth);
    frame = other.frame;
    return *this;
  }
  // Binds `image` (which must outlive the state) and plays from its start, the channels whose bit
  // is set in `silencedChannels` starting no notes; `ready` is set.
  void startSong(const SongImage* image, std::uint32_t silencedChannels = 0);

  Synth synth;
  MusicPlayer player;
  std::uint64_t frame = 0;
};

class SongSnapshots {
 public:
  // One snapshot: the song frame it was taken at, the player's bytes and the compressed
  // synthesizer bytes (this build's layout).
  struct Entry {
    std::uint64_t frame = 0;
    std::shared_ptr<const std::vector<std::uint8_t>> player;
    std::shared_ptr<const std::vector<std::uint8_t>> synth;
    std::size_t bytes() const { return player->size() + synth->size(); }
  };
#if VEXTAL_HAVE_ZLIB
  static constexpr std::size_t kStoredLimit = std::size_t(32) << 20;  // packed: the cache file's size too
#else
  static constexpr std::size_t kStoredLimit = std::size_t(64) << 20;  // unpacked, in memory only
#endif
  static constexpr std::uint64_t kFirstInterval = 3 * kMusicSampleRate;

  SongSnapshots() = default;
  ~SongSnapshots() { stopPass(); }
  SongSnapshots(const SongSnapshots&) = delete;
  SongSnapshots& operator=(const SongSnapshots&) = delete;

  // Binds a parsed song (which must outlive the binding) and forgets every snapshot. The pass
  // covers the song's first `passEnd` frames (the show's length); the song plays with the
  // channels of `silencedChannels` starting no notes (the snapshots are of that mix).
  void bind(const SongImage* image, std::uint64_t passEnd, std::uint32_t silencedChannels = 0);
  const SongImage* image() const { return image_; }
  std::uint64_t passEnd() const { return passEnd_; }
  std::uint64_t interval() const;

  // The pass on a background thread from the last snapshot held (or the start) to the pass end;
  // `onDone` runs on that thread once it gets there (not when stopped). stopPass joins it.
  void startPass(std::function<void()> onDone = nullptr);
  void stopPass();
  // The pass has covered the song to its end (with snapshots loaded or taken).
  bool complete() const { return complete_.load(); }

  // Puts `state` at song frame `frame`: the nearest snapshot at or before it, then rendered
  // forward (keeping snapshots at the points passed if `keep`); with none, from the song's start.
  // `ready` is left cleared for the caller to set. Returns the frames rendered forward.
  std::uint64_t seek(std::uint64_t frame, SongState& state, bool keep = false);
  // Renders `frames` frames of `state` into `out` (interleaved stereo; null: discarded), keeping
  // a snapshot at each interval point passed that is not held yet, if `keep`.
  void advance(SongState& state, std::uint64_t frames, float* out, bool keep);

  // Every snapshot held, in frame order (for the disk cache), and the snapshots of a cache file
  // taken back (they must be this song's, at `interval`; `complete` when they cover the pass).
  std::vector<Entry> entries() const;
  void adopt(std::vector<Entry> entries, std::uint64_t interval, bool complete);
  // After the song was recompiled into `image`: keeps the snapshots taken before the first
  // changed event (all of them go when the patches, global settings, speech texts or ticks per
  // quarter changed) and binds `image`. The pass is stopped. Returns the snapshots kept.
  std::size_t keepUnchanged(const SongImage* image);

 private:
  void keepSnapshot(const SongState& state);
  bool restore(const Entry& entry, SongState& state) const;
  void runPass(std::function<void()> onDone);

  const SongImage* image_ = nullptr;
  std::uint64_t passEnd_ = 0;
  std::uint32_t silencedChannels_ = 0;
  mutable std::mutex mutex_;  // guards entries_, interval_ and storedBytes_
  std::vector<Entry> entries_;
  std::uint64_t interval_ = kFirstInterval;
  std::size_t storedBytes_ = 0;
  std::thread pass_;
  std::atomic<bool> stopping_{false};
  std::atomic<bool> complete_{false};
};
