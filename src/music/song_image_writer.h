// The song image's byte writer, the counterpart of the parser in song_image.h: header, planar
// tempo track and event lists, global settings, patch bank and speech texts. Any thread; no
// global state. The caller checks the limits first (deltas, sizes); the writer only lays out bytes.
#pragma once
#include <array>
#include <cstdint>
#include <string>
#include <vector>

#include "music/song_image.h"

struct SongEvent {
  std::uint64_t tick = 0;
  std::uint8_t value[2] = {0, 0};  // absolute values; the image stores differences
};

struct SongTempoEvent {
  std::uint64_t tick = 0;
  std::uint32_t microsecondsPerQuarter = 0;
  std::uint8_t signature[3] = {4, 4, 8};
};

// Everything an image holds. Events are in tick order, each at most kMaxDelta ticks after the one
// before (the first from tick 0); a channel with no notes is stored empty.
struct SongImageParts {
  std::uint32_t ticksPerQuarter = 0;
  std::uint32_t lengthTicks = 0;
  std::vector<SongTempoEvent> tempo;
  std::vector<SongEvent> lists[kSongChannels][kListsPerChannel];
  std::vector<std::uint8_t> globals;
  std::vector<std::uint8_t> patchBank;
  std::vector<std::uint8_t> speech;  // the speech section after its length field
};

std::vector<std::uint8_t> writeSongImage(const SongImageParts& parts);

// One program of a patch bank: voice and channel parameters, voice limit, modulation entries.
struct PatchProgram {
  std::array<std::uint8_t, kVoiceParamCount> voice{};
  std::array<std::uint8_t, kChannelParamCount> channel{};
  std::uint8_t limit = 0;
  std::vector<std::array<std::uint8_t, patch::kModEntryBytes>> mods;  // at most 255
};

// The offset table, then each program's header and entries.
std::vector<std::uint8_t> writePatchBank(const std::vector<PatchProgram>& programs);
// The speech section of `slots` texts: count, offsets, zero-terminated texts (none: empty).
std::vector<std::uint8_t> writeSpeechTexts(const std::vector<std::string>& slots);

// Appends a little-endian u32.
void appendU32(std::vector<std::uint8_t>& out, std::uint32_t value);
