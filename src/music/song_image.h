// The song image: header, planar tempo track, sixteen channel records of planar event lists,
// global effect settings, patch bank and speech texts, and its checked parser. Any thread; the
// parsed record points into the image, which must outlive it.
#pragma once
#include <cstddef>
#include <cstdint>
#include <string>

#include "music/patch_layout.h"

constexpr int kSongChannels = 16;
constexpr int kListsPerChannel = 10;
constexpr int kTextSlots = 256;
constexpr std::uint32_t kMaxGlobalSettings = 16384;
constexpr std::uint32_t kMaxPatchBank = 1048576;
constexpr std::uint32_t kNoTextsFrom = 8192;  // a speech section this long or longer holds no texts
constexpr int kGlobalSettingBytes = kGlobalParamCount;  // what the synthesizer reads
constexpr std::uint32_t kMaxDelta = 0xFFFFFF; // three delta planes

// The ten lists of a channel record, in the order they are stored.
enum SongList : int {
  kNoteList = 0,
  kProgramList = 1,
  kBendList = 2,
  kControllerList1 = 3,  // controllers 1..7 are lists 3..9
};
// Value planes per event of each list kind.
int songListValues(int list);
const char* songListName(int list);

// One planar event list: three delta planes (low, middle, high byte) then the value planes.
struct EventList {
  const std::uint8_t* start = nullptr;
  std::uint32_t count = 0;
  std::uint32_t delta(std::uint32_t i) const {
    return std::uint32_t(start[i]) | std::uint32_t(start[count + i]) << 8 | std::uint32_t(start[2 * count + i]) << 16;
  }
  // The stored difference of value plane `plane` (0-based) of event i.
  std::uint8_t value(int plane, std::uint32_t i) const { return start[(3 + plane) * std::size_t(count) + i]; }
};

// The tempo track: deltas, u32 microseconds per quarter, then three time-signature planes.
struct TempoTrack {
  const std::uint8_t* start = nullptr;
  std::uint32_t count = 0;
  std::uint32_t delta(std::uint32_t i) const {
    return std::uint32_t(start[i]) | std::uint32_t(start[count + i]) << 8 | std::uint32_t(start[2 * count + i]) << 16;
  }
  std::uint32_t tempo(std::uint32_t i) const;
  std::uint8_t signature(int plane, std::uint32_t i) const { return start[7 * std::size_t(count) + plane * std::size_t(count) + i]; }
};

struct SongChannel {
  bool used = false;
  EventList lists[kListsPerChannel];
};

struct SongImage {
  const std::uint8_t* data = nullptr;
  std::size_t size = 0;
  std::uint32_t ticksPerQuarter = 0;
  std::uint32_t lengthTicks = 0;
  TempoTrack tempo;
  SongChannel channels[kSongChannels];
  const std::uint8_t* globals = nullptr;
  std::uint32_t globalsSize = 0;
  const std::uint8_t* patchBank = nullptr;
  std::uint32_t patchBankSize = 0;
  const std::uint8_t* speech = nullptr;   // the speech section after its length field
  std::uint32_t speechSize = 0;
  std::uint32_t textCount = 0;            // texts stored (0 when the slots hold the default)
  const char* texts[kTextSlots] = {};
};

// Parses and checks `size` bytes: every count and length is checked in 64-bit arithmetic against
// the bytes that remain, tempo and ticks per quarter must be non-zero, speech offsets must point
// at terminated texts inside their section, the patch bank must pass the synthesizer's check,
// and nothing may follow the speech texts. False (with *error naming what is wrong and at which
// byte offset) when the image is refused.
bool parseSongImage(const std::uint8_t* data, std::size_t size, SongImage* image, std::string* error);
