// The song image parser. Every length is compared in 64-bit arithmetic with what remains, so no
// count, however large, can make it read outside the image.
#include "music/song_image.h"

#include <cstdio>

#include "music/song_timing.h"
#include "music/synth.h"

namespace {
// Turns the bytes of a song into a SongImage whose lists, settings, patch bank and stored texts
// point straight into those bytes. parseSongImage hands over to parseImage, which moves one Reader
// from front to back. A section begins where the one before it ended, so the order of the reads is
// the format itself. Counts and lengths are checked against the bytes left before the data behind
// them is read, and the first problem ends the parse with a message saying where it lies.
const char* const kDefaultText = " ";

std::string format(const char* fmt, unsigned long long a = 0, unsigned long long b = 0,
                   unsigned long long c = 0, unsigned long long d = 0) {
  // Longer messages are cut at 255 characters. Callers join variable names on outside fmt, so only
  // numbers are formatted here.
  char text[256];
  std::snprintf(text, sizeof text, fmt, a, b, c, d);
  return text;
}

struct Reader {
  const std::uint8_t* data = nullptr;
  std::uint64_t size = 0;
  std::uint64_t at = 0;
  // Cannot wrap below zero, because at moves only after a check that the bytes are there.
  std::uint64_t remaining() const { return size - at; }
  // Reads a u32 named `what`; false with *error when fewer than 4 bytes remain.
  bool u32(const std::string& what, std::uint32_t* value, std::string* error) {
    if (remaining() < 4) {
      *error = what + format(": needs 4 bytes at byte %llu, only %llu remain", at, remaining());
      return false;
    }
    *value = readU32(data + at);
    at += 4;
    return true;
  }
  // Skips `bytes` (count x bytesPerEvent, in 64 bits) of `what`.
  bool span(const std::string& what, std::uint64_t count, std::uint64_t perEvent, std::string* error) {
    std::uint64_t bytes = count * perEvent;  // count < 2^32, perEvent <= 10: no overflow
    if (bytes > remaining()) {
      *error = what + format(": %llu events need %llu bytes at byte %llu, only %llu remain", count, bytes, at,
                             remaining());
      return false;
    }
    at += bytes;
    return true;
  }
};
}  // namespace

int songListValues(int list) { return list == kNoteList || list == kBendList ? 2 : 1; }

const char* songListName(int list) {
  static const char* const names[kListsPerChannel] = {"note list",    "program list", "pitch-bend list",
                                                      "controller 1", "controller 2", "controller 3",
                                                      "controller 4", "controller 5", "controller 6",
                                                      "controller 7"};
  return list >= 0 && list < kListsPerChannel ? names[list] : "list";
}

// The u32 values follow the three delta planes: with count 2, event 1 starts at 3 * 2 + 4 * 1 =
// byte 10 of the track.
std::uint32_t TempoTrack::tempo(std::uint32_t i) const { return readU32(start + 3 * std::size_t(count) + 4 * std::size_t(i)); }

namespace {
// The parse; returns "" or what is wrong.
std::string parseImage(const std::uint8_t* data, std::size_t size, SongImage* image) {
  *image = SongImage();
  // The record is filled as the parse goes, so after a failure it holds whatever was read up to
  // then and must not be used as a song.
  image->data = data;
  image->size = size;
  if (!data && size > 0) return "no song image";
  Reader r{data, std::uint64_t(size)};
  std::string error;
  if (size == 0) return "empty song image (needs at least a 12-byte header)";
  if (!r.u32("header: ticks per quarter", &image->ticksPerQuarter, &error)) return error;
  if (!r.u32("header: length in ticks", &image->lengthTicks, &error)) return error;
  std::uint32_t tempoCount = 0;
  if (!r.u32("header: tempo event count", &tempoCount, &error)) return error;
  if (image->ticksPerQuarter == 0) return "header: ticks per quarter is 0 at byte 0";
  // Keeps the divisor within 32 bits: 429496 * 10000 = 4294960000 fits, 429497 * 10000 =
  // 4294970000 does not.
  if (songSampleDivisor(image->ticksPerQuarter) > 0xFFFFFFFFull)
    return format("header: ticks per quarter %llu is too large (at most 429496) at byte 0", image->ticksPerQuarter);

  image->tempo.start = data + r.at;
  image->tempo.count = tempoCount;
  std::uint64_t tempoAt = r.at;
  // Ten bytes an event: three of delta, four of tempo, three of time signature. The loop below may
  // read the tempos only because this check has passed.
  if (!r.span("tempo track", tempoCount, 10, &error)) return error;
  for (std::uint32_t i = 0; i < tempoCount; ++i) {
    std::uint32_t t = image->tempo.tempo(i);
    // Offset in the whole image, for the messages. With 5 events and the track at byte 12, event 2
    // has its tempo at 12 + 15 + 8 = 35.
    std::uint64_t where = tempoAt + 3ull * tempoCount + 4ull * i;
    if (t == 0) return format("tempo track: event %llu has a tempo of 0 microseconds per quarter at byte %llu", i, where);
    if (songTempoFactor(t) > 0xFFFFFFFFull)
      return format("tempo track: event %llu has a tempo of %llu microseconds per quarter (at most 9739095) at byte %llu",
                    i, t, where);
  }

  for (int c = 0; c < kSongChannels; ++c) {
    SongChannel& ch = image->channels[c];
    std::string name = "channel " + std::to_string(c);
    std::uint32_t count = 0;
    if (!r.u32(name + " note count", &count, &error)) return error;
    // A channel without notes is just this zero count. No other list follows it, and its lists
    // keep a null start and a count of 0.
    if (count == 0) continue;
    ch.used = true;
    for (int list = 0; list < kListsPerChannel; ++list) {
      // The note count was read above to decide whether the channel is used. Reading a count again
      // for list 0 would swallow the first bytes of the note planes.
      if (list > 0 && !r.u32(name + " " + songListName(list) + " count", &count, &error)) return error;
      ch.lists[list].start = data + r.at;
      ch.lists[list].count = count;
      // Notes and bends take 3 + 2 = 5 bytes an event, the other lists 3 + 1 = 4.
      if (!r.span(name + " " + songListName(list), count, 3 + songListValues(list), &error)) return error;
    }
  }

  std::uint32_t length = 0;
  if (!r.u32("global settings length", &length, &error)) return error;
  // r.at is already past the length field, so the message subtracts 4 to point at the field
  // itself.
  if (length > kMaxGlobalSettings)
    return format("global settings: length %llu is over the limit of 16384 at byte %llu", length, r.at - 4);
  if (length > r.remaining())
    return format("global settings: %llu bytes at byte %llu, only %llu remain", length, r.at, r.remaining());
  image->globals = data + r.at;
  image->globalsSize = length;
  r.at += length;

  if (!r.u32("patch bank length", &length, &error)) return error;
  if (length > kMaxPatchBank)
    return format("patch bank: length %llu is over the limit of 1048576 at byte %llu", length, r.at - 4);
  if (length > r.remaining())
    return format("patch bank: %llu bytes at byte %llu, only %llu remain", length, r.at, r.remaining());
  image->patchBank = data + r.at;
  image->patchBankSize = length;
  // Kept before r.at moves on, so that a refused bank can be reported by where it starts.
  std::uint64_t bankAt = r.at;
  r.at += length;
  // Only the size of the bank is checked here; its contents are left to the synthesizer's own
  // check.
  std::string bankProblem = Synth::checkPatchBank(image->patchBank, length);
  if (!bankProblem.empty()) return "patch bank at byte " + std::to_string(bankAt) + ": " + bankProblem;

  if (!r.u32("speech texts length", &length, &error)) return error;
  if (length > r.remaining())
    return format("speech texts: %llu bytes at byte %llu, only %llu remain", length, r.at, r.remaining());
  const std::uint8_t* speech = data + r.at;
  std::uint64_t speechAt = r.at;
  image->speech = speech;
  image->speechSize = length;
  r.at += length;
  // A section of 8192 bytes or more is accepted but not read as texts: as with an empty one, all
  // 256 slots get the single space and textCount stays 0.
  if (length == 0 || length >= kNoTextsFrom) {
    for (auto& t : image->texts) t = kDefaultText;
  } else {
    if (length < 4) return format("speech texts: %llu bytes cannot hold the text count at byte %llu", length, speechAt);
    std::uint32_t count = readU32(speech);
    if (count > kTextSlots)
      return format("speech texts: count %llu is over the 256 text slots at byte %llu", count, speechAt);
    // Texts may start only behind the offset table. With 2 texts it ends at 4 + 4 * 2 = 12, so 12
    // is the smallest offset accepted.
    std::uint64_t table = 4ull + 4ull * count;
    if (table > length)
      return format("speech texts: %llu offsets need %llu bytes at byte %llu, the section has %llu", count, table,
                    speechAt, length);
    for (std::uint32_t k = 0; k < count; ++k) {
      std::uint32_t offset = readU32(speech + 4 + 4 * k);
      std::uint64_t where = speechAt + 4 + 4ull * k;
      if (offset < table || offset >= length)
        return format("speech texts: text %llu offset %llu lies outside the texts (%llu to %llu)", k, offset, table,
                      length - 1) +
               " at byte " + std::to_string(where);
      // Bounded by the section, so a missing zero is reported instead of the scan running on into
      // the bytes behind it. Texts may overlap or share an offset.
      std::uint32_t end = offset;
      while (end < length && speech[end] != 0) ++end;
      if (end == length)
        return format("speech texts: text %llu at byte %llu has no terminating zero inside the section", k,
                      speechAt + offset);
      // Slots from count upwards stay null, unlike the default case above, so whoever reads texts
      // has to allow for null.
      image->texts[k] = reinterpret_cast<const char*>(speech + offset);
    }
    image->textCount = count;
  }
  if (r.remaining() > 0)
    return format("%llu unexpected bytes after the speech texts at byte %llu", r.remaining(), r.at);
  return "";
}
}  // namespace

// error may be null and is left untouched on success. image is reset in either case and must not
// be null.
bool parseSongImage(const std::uint8_t* data, std::size_t size, SongImage* image, std::string* error) {
  std::string problem = parseImage(data, size, image);
  if (problem.empty()) return true;
  if (error) *error = problem;
  return false;
}
