// The song image's byte writer: planes are written low, middle and high delta byte first, then
// the value planes as differences from the event before. Any thread.
#include "music/song_image_writer.h"

namespace {

// Lays out a song as bytes, in the order parseSongImage reads them back. writeSongImage puts down
// the header and tempo track, then the channels through appendList, then three blocks with their
// length in front; writePatchBank and writeSpeechTexts build the contents of two of those.
// Everything is appended to a growing vector, so the order of the calls is the format.
template <typename Event>
void appendDeltas(std::vector<std::uint8_t>& out, const std::vector<Event>& events) {
  for (int b = 0; b < 3; ++b) {
    // Starts again for each plane, as every pass needs the same differences. Ticks 0 and 300 give
    // deltas 0 and 300, stored as planes 0 44, 0 1, 0 0.
    std::uint64_t previous = 0;
    for (const Event& e : events) {
      out.push_back(std::uint8_t((e.tick - previous) >> (8 * b)));
      previous = e.tick;
    }
  }
}

void appendList(std::vector<std::uint8_t>& out, const std::vector<SongEvent>& list, int values) {
  appendDeltas(out, list);
  for (int v = 0; v < values; ++v) {
    std::uint8_t running = 0;
    for (const SongEvent& e : list) {
      // The difference wraps modulo 256: 60 followed by 55 is stored as 251, and 60 + 251 gives 55
      // again in a byte.
      out.push_back(std::uint8_t(e.value[v] - running));
      running = e.value[v];
    }
  }
}

void appendBytes(std::vector<std::uint8_t>& out, const std::vector<std::uint8_t>& bytes) {
  appendU32(out, std::uint32_t(bytes.size()));
  out.insert(out.end(), bytes.begin(), bytes.end());
}

}  // namespace

void appendU32(std::vector<std::uint8_t>& out, std::uint32_t v) {
  for (int i = 0; i < 4; ++i) out.push_back(std::uint8_t(v >> (8 * i)));
}

std::vector<std::uint8_t> writeSongImage(const SongImageParts& parts) {
  std::vector<std::uint8_t> out;
  appendU32(out, parts.ticksPerQuarter);
  appendU32(out, parts.lengthTicks);
  appendU32(out, std::uint32_t(parts.tempo.size()));
  appendDeltas(out, parts.tempo);
  for (const SongTempoEvent& e : parts.tempo) appendU32(out, e.microsecondsPerQuarter);
  // Signatures are stored as they are, not as differences like the values of the channel lists.
  for (int s = 0; s < 3; ++s)
    for (const SongTempoEvent& e : parts.tempo) out.push_back(e.signature[s]);
  for (const auto& channel : parts.lists) {
    // Without notes the channel's other lists are dropped too, even if they hold events, because
    // the parser expects nothing after a zero note count.
    if (channel[kNoteList].empty()) {
      appendU32(out, 0);
      continue;
    }
    for (int l = 0; l < kListsPerChannel; ++l) {
      appendU32(out, std::uint32_t(channel[l].size()));
      appendList(out, channel[l], songListValues(l));
    }
  }
  appendBytes(out, parts.globals);
  appendBytes(out, parts.patchBank);
  appendBytes(out, parts.speech);
  return out;
}

std::vector<std::uint8_t> writePatchBank(const std::vector<PatchProgram>& programs) {
  std::vector<std::uint8_t> bank;
  // Offsets count from the start of the bank, so the first program sits right behind the table: at
  // byte 8 with two programs. The sums hold only while kProgramHeaderBytes equals the voice and
  // channel bytes plus the two single bytes written below.
  std::uint32_t offset = std::uint32_t(4 * programs.size());
  for (const PatchProgram& p : programs) {
    appendU32(bank, offset);
    offset += std::uint32_t(patch::kProgramHeaderBytes + patch::kModEntryBytes * p.mods.size());
  }
  for (const PatchProgram& p : programs) {
    bank.insert(bank.end(), p.voice.begin(), p.voice.end());
    bank.insert(bank.end(), p.channel.begin(), p.channel.end());
    bank.push_back(p.limit);
    // The count has one byte, which is why a program may have no more than 255 entries.
    bank.push_back(std::uint8_t(p.mods.size()));
    for (const auto& m : p.mods) bank.insert(bank.end(), m.begin(), m.end());
  }
  return bank;
}

std::vector<std::uint8_t> writeSpeechTexts(const std::vector<std::string>& slots) {
  std::vector<std::uint8_t> speech;
  // An empty section makes the parser fill every slot with its default text.
  if (slots.empty()) return speech;
  const std::uint32_t count = std::uint32_t(slots.size());
  appendU32(speech, count);
  const std::uint32_t offset = 4 + 4 * count;
  std::vector<std::uint8_t> body;
  for (const std::string& text : slots) {
    // Counted from the start of the section: "ab" and "c" have a 12-byte table, so they get
    // offsets 12 and 15, the zero after "ab" included.
    appendU32(speech, offset + std::uint32_t(body.size()));
    body.insert(body.end(), text.begin(), text.end());
    body.push_back(0);
  }
  speech.insert(speech.end(), body.begin(), body.end());
  return speech;
}
