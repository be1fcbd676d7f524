// The song image dumper: an image back as song source, patches and texts as blocks where the
// image is laid out as the compiler writes it, raw bytes otherwise (compile, dump, compile gives
// the same bytes). Any thread; no global state.
#include <algorithm>
#include <cstdio>
#include <cstring>
#include <sstream>

#include "music/patch_layout.h"
#include "music/song_image.h"
#include "song_source.h"

namespace {

// Inverse of the tokenizer's escapes. A line feed comes out as \x0A, so a text stays on one source
// line.
std::string quoteText(const char* s) {
  std::string out = "\"";
  for (; *s; ++s) {
    // Read as unsigned, a byte such as 233 prints as \xE9. As a negative char it would sign-extend
    // to more than two hex digits, while the tokenizer reads exactly two.
    unsigned char c = static_cast<unsigned char>(*s);
    if (c == '"' || c == '\\') {
      out += '\\';
      out += char(c);
    } else if (c < 32 || c >= 127) {
      char hex[8];
      std::snprintf(hex, sizeof hex, "\\x%02X", c);
      out += hex;
    } else {
      out += char(c);
    }
  }
  return out + "\"";
}

// Each output line repeats the word: 70 bytes at 32 a line give lines of 32, 32 and 6 numbers.
// With n of 0 nothing is written. perLine must not be 0 when n is above 0, or the outer loop would
// never advance.
void dumpBytes(std::ostringstream& o, const char* word, const std::uint8_t* b, std::size_t n, std::size_t perLine,
               const char* indent = "") {
  for (std::size_t i = 0; i < n; i += perLine) {
    o << indent << word;
    for (std::size_t j = i; j < std::min(n, i + perLine); ++j) o << ' ' << int(b[j]);
    o << '\n';
  }
}

// True when the bank is what the compiler writes from patch blocks: programs in table order,
// back to back, with parameters and modulation amounts in the blocks' range of 0..127.
bool canonicalBank(const std::uint8_t* bank, std::uint32_t size) {
  if (size < 4) return false;
  // The bank opens with a table of 4-byte offsets and the first program follows directly, so the
  // first offset is also the table's size: 12 means three programs.
  std::uint32_t first = readU32(bank);
  if (first == 0 || first % 4 != 0 || first > size) return false;
  std::uint32_t count = first / 4;
  // Kept in 64 bits so that the sums below cannot wrap before they are compared with size.
  std::uint64_t expected = first;
  for (std::uint32_t p = 0; p < count; ++p) {
    if (readU32(bank + 4 * p) != expected) return false;
    // The header must lie inside the bank before the parameters and the modulation count are read
    // from it.
    if (expected + patch::kProgramHeaderBytes > size) return false;
    const std::uint8_t* program = bank + expected;
    for (int i = 0; i < kVoiceParamCount + kChannelParamCount; ++i)
      if (program[i] > 127) return false;
    // A program's length depends on its own modulation count. The new end is checked before the
    // loop below reads the entries, and it is also where the next program has to start.
    expected += patch::kProgramHeaderBytes + patch::kModEntryBytes * program[patch::kModCountByte];
    if (expected > size) return false;
    for (int m = 0; m < program[patch::kModCountByte]; ++m)
      if (program[patch::kProgramHeaderBytes + patch::kModEntryBytes * m + patch::kModAmount] > 127) return false;
  }
  // Bytes left over after the last program make the bank non-canonical, since patch blocks would
  // lose them.
  return expected == size;
}

// True when the speech texts are what the compiler writes: texts in slot order, back to back.
bool canonicalSpeech(const SongImage& img) {
  if (img.speechSize == 0) return true;
  if (img.speechSize >= kNoTextsFrom || img.textCount == 0) return false;
  // The first text follows a 4-byte word and one 4-byte offset per text. With two texts that is
  // 12; if the first is "Hi", its three bytes with the terminator put the second at 15.
  std::uint64_t expected = 4 + 4ull * img.textCount;
  for (std::uint32_t k = 0; k < img.textCount; ++k) {
    if (readU32(img.speech + 4 + 4 * k) != expected) return false;
    expected += std::strlen(img.texts[k]) + 1;
  }
  // Trailing bytes after the last text also send the block to the raw form.
  return expected == img.speechSize;
}

// What an accepted image may hold that song source cannot write: two tempo events on one tick,
// a data value over 127, an event past the last tick, more events or bytes than a source may
// give. Returns "" or the first such thing.
std::string unwritable(const SongImage& img) {
  // Expects an image that parseSongImage has accepted; dumpSongImage calls it before writing
  // anything, so a refused image yields a message and no partial source.
  if (img.size > kMaxSongImageBytes)
    return "the image's " + std::to_string(img.size) + " bytes are over the " + std::to_string(kMaxSongImageBytes) +
           " that song source may give";
  std::uint64_t events = 0;
  // Lists of unused channels count as 0, because the dump leaves those channels out.
  for (const SongChannel& ch : img.channels)
    for (const EventList& list : ch.lists) events += ch.used ? list.count : 0;
  if (events > kMaxSongEvents)
    return "the image's " + std::to_string(events) + " events are over the " + std::to_string(kMaxSongEvents) +
           " that song source may give";
  std::uint64_t tick = 0;
  for (std::uint32_t i = 0; i < img.tempo.count; ++i) {
    tick += img.tempo.delta(i);
    // The first event may have a delta of 0, which puts it on tick 0. Any later zero delta means
    // two events share a tick.
    if (i > 0 && img.tempo.delta(i) == 0)
      return "tempo event " + std::to_string(i) + " is on tick " + std::to_string(tick) +
             " with the one before it, which song source cannot write (one tempo event a tick)";
  }
  if (tick > kLastSongTick)
    return "the tempo track runs to tick " + std::to_string(tick) + ", past the last tick song source can write (" +
           std::to_string(kLastSongTick) + ")";
  // Indexed by list number, then by value. The empty second names belong to lists with one value
  // per event and are not reached.
  static const char* const valueNames[kListsPerChannel][2] = {
      {"note", "velocity"}, {"program", ""}, {"first pitch-bend byte", "second pitch-bend byte"},
      {"value", ""}, {"value", ""}, {"value", ""}, {"value", ""}, {"value", ""}, {"value", ""}, {"value", ""}};
  for (int c = 0; c < kSongChannels; ++c) {
    if (!img.channels[c].used) continue;
    for (int l = 0; l < kListsPerChannel; ++l) {
      const EventList& list = img.channels[c].lists[l];
      std::uint64_t t = 0;
      // Values are stored as differences from the previous event in the same list, so the running
      // value starts at 0 for each list and carries over between events.
      std::uint8_t value[2] = {0, 0};
      for (std::uint32_t i = 0; i < list.count; ++i) {
        t += list.delta(i);
        // Captures by reference, so it describes the event the loop is on, and the text is built
        // only when a check fails.
        auto event = [&] {
          return "channel " + std::to_string(c) + " " + songListName(l) + " event " + std::to_string(i) + " (tick " +
                 std::to_string(t) + ")";
        };
        if (t > kLastSongTick)
          return event() + " is past the last tick song source can write (" + std::to_string(kLastSongTick) + ")";
        for (int v = 0; v < songListValues(l); ++v) {
          // The sum wraps at 256, which is how a falling value is stored: from 100 to 60 the
          // difference is 216, and 100 + 216 = 316 wraps to 60.
          value[v] = std::uint8_t(value[v] + list.value(v, i));
          if (value[v] > 127)
            return event() + ": " + valueNames[l][v] + " " + std::to_string(value[v]) +
                   " is over 127, which song source cannot write (data bytes are 0..127)";
        }
      }
    }
  }
  return "";
}

}  // namespace

// Returns "" on success, otherwise the reason for refusal. *text is assigned only at the end, so
// on failure it keeps what it held.
std::string dumpSongImage(const std::uint8_t* data, std::size_t size, std::string* text) {
  SongImage img;
  std::string problem;
  if (!parseSongImage(data, size, &img, &problem)) return problem;
  problem = unwritable(img);
  if (!problem.empty()) return problem;
  std::ostringstream o;
  // Starts with '#', so the tokenizer drops this line when the dump is read back.
  o << "# song image of " << size << " bytes; positions in ticks\n";
  o << "ticks_per_quarter " << img.ticksPerQuarter << "\n";
  o << "length_ticks " << img.lengthTicks << "\n";
  std::uint64_t tick = 0;
  for (std::uint32_t i = 0; i < img.tempo.count; ++i) {
    // Source gives absolute ticks where the image stores distances: deltas 0, 480, 480 become t0,
    // t480, t960.
    tick += img.tempo.delta(i);
    o << "tempo t" << tick << ' ' << img.tempo.tempo(i) << ' ' << int(img.tempo.signature(0, i)) << ' '
      << int(img.tempo.signature(1, i)) << ' ' << int(img.tempo.signature(2, i)) << "\n";
  }
  // Passing the size as perLine puts all the globals on a single line.
  if (img.globalsSize > 0) dumpBytes(o, "globals", img.globals, img.globalsSize, img.globalsSize);
  if (img.patchBankSize > 0) {
    // This check must come first: the block branch follows the table's offsets and modulation
    // counts without bounds tests of its own.
    if (canonicalBank(img.patchBank, img.patchBankSize)) {
      std::uint32_t count = readU32(img.patchBank) / 4;
      for (std::uint32_t p = 0; p < count; ++p) {
        const std::uint8_t* prog = img.patchBank + readU32(img.patchBank + 4 * p);
        o << "patch " << p << "\n";
        dumpBytes(o, "voice", prog, kVoiceParamCount, kVoiceParamCount, "  ");
        dumpBytes(o, "channel", prog + kVoiceParamCount, kChannelParamCount, kChannelParamCount, "  ");
        o << "  limit " << int(prog[patch::kVoiceLimitByte]) << "\n";
        for (int m = 0; m < prog[patch::kModCountByte]; ++m) {
          const std::uint8_t* entry = prog + patch::kProgramHeaderBytes + patch::kModEntryBytes * m;
          o << "  mod " << int(entry[patch::kModSource]) << ' ' << int(entry[patch::kModAmount]) << ' '
            << int(entry[patch::kModDestination]) << "\n";
        }
        o << "end\n";
      }
    } else {
      dumpBytes(o, "bank", img.patchBank, img.patchBankSize, 32);
    }
  }
  // An empty speech block counts as canonical, so the raw branch is reached only with bytes to
  // write.
  if (canonicalSpeech(img)) {
    for (std::uint32_t k = 0; k < img.textCount; ++k) o << "text " << k << ' ' << quoteText(img.texts[k]) << "\n";
  } else {
    dumpBytes(o, "speech_bytes", img.speech, img.speechSize, 32);
  }
  // Indexed by list number, so lists 3 to 9 are written as cc 1 to cc 7. The order must match the
  // lists' numbering.
  static const char* const kinds[kListsPerChannel] = {"on", "program", "bend", "cc 1", "cc 2", "cc 3", "cc 4",
                                                      "cc 5", "cc 6", "cc 7"};
  for (int c = 0; c < kSongChannels; ++c) {
    const SongChannel& ch = img.channels[c];
    // A used channel whose lists are all empty still gets its channel and end lines.
    if (!ch.used) continue;
    o << "channel " << c << "\n";
    // Each list is written whole before the next, so ticks start again from the beginning with
    // each kind and are not merged across a channel block.
    for (int l : {int(kProgramList), 3, 4, 5, 6, 7, 8, 9, int(kBendList), int(kNoteList)}) {
      const EventList& list = ch.lists[l];
      std::uint64_t t = 0;
      std::uint8_t value[2] = {0, 0};
      for (std::uint32_t i = 0; i < list.count; ++i) {
        t += list.delta(i);
        // Same running sum as in unwritable, which has already established that each result is at
        // most 127.
        for (int v = 0; v < songListValues(l); ++v) value[v] = std::uint8_t(value[v] + list.value(v, i));
        o << "  " << kinds[l] << " t" << t << ' ' << int(value[0]);
        if (songListValues(l) == 2) o << ' ' << int(value[1]);
        o << "\n";
      }
    }
    o << "end\n";
  }
  *text = o.str();
  return "";
}
