// Song image parser, song player and song tool: planar decoding at the sample positions of
// ticks x tempoFactor / sampleDivisor (hand-computed), refusal of corrupt images, the source
// format's positions, round trip and error positions. Images are built here byte by byte; the
// tool's own command line is in test_song_tool_command.cpp.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <iterator>
#include <memory>
#include <string>
#include <vector>

#include "music/embedded_song.h"
#include "music/music_player.h"
#include "music/song_image.h"
#include "music/synth.h"
#include "song_source.h"

namespace {
// Parses into *image; a failure carries the parser's message.
::testing::AssertionResult parses(const std::uint8_t* data, std::size_t size, SongImage* image) {
  std::string error;
  if (parseSongImage(data, size, image, &error)) return ::testing::AssertionSuccess();
  return ::testing::AssertionFailure() << error;
}

// ---- hand-made images -------------------------------------------------------------------

struct EventPlanes {
  // Ticks since the previous event of the same list. putList writes three byte planes, so a delta
  // reaches the image as its low 24 bits.
  std::vector<std::uint32_t> deltas;
  std::vector<std::vector<std::uint8_t>> planes;  // stored differences, one vector per value plane
};

// Appends v low byte first, whatever the host's byte order: 371519 is 0x0005AB3F and goes out as
// 3F AB 05 00.
void putU32(std::vector<std::uint8_t>& out, std::uint32_t v) {
  for (int i = 0; i < 4; ++i) out.push_back(std::uint8_t(v >> (8 * i)));
}

// The smallest bank the synthesizer accepts: a one-entry offset table and one program of 90 zero
// bytes (no modulation entries).
std::vector<std::uint8_t> minimalBank() {
  // 94 bytes are the 4-byte offset table plus the 90-byte program. The one offset is 4, low byte
  // first, so it points just past the table.
  std::vector<std::uint8_t> bank(94, 0);
  bank[0] = 4;
  return bank;
}

// The same bank as a song-source line.
std::string minimalBankLine() {
  // The first four numbers are the offset table's bytes and the 90 zeros are the program, so the
  // compiled bank has the same 94 bytes as minimalBank().
  std::string line = "bank 4 0 0 0";
  for (int i = 0; i < 90; ++i) line += " 0";
  return line + "\n";
}

// Collects events per channel and list, then build() serialises them in the order the parser
// reads. Event values are given as differences to the previous event of the same list, exactly as
// stored. The section offsets mean something only after build(), which the corrupt and truncation
// tests rely on.
struct ImageBuilder {
  std::uint32_t ticksPerQuarter = 128;
  std::uint32_t lengthTicks = 0;
  // Parallel vectors: build() takes the event count from tempos alone, so tempoDeltas must have
  // the same length or the sections after it shift.
  std::vector<std::uint32_t> tempoDeltas, tempos;
  struct Channel {
    bool used = false;
    EventPlanes lists[kListsPerChannel];
  } channels[kSongChannels];
  // The bytes are arbitrary settings data for these tests; build() puts their length in front.
  std::vector<std::uint8_t> globals = std::vector<std::uint8_t>(23, 0);
  std::vector<std::uint8_t> bank = minimalBank();
  std::vector<std::uint8_t> speech;
  // Byte offsets of the sections in the last build.
  std::size_t tempoAt = 0, channelsAt = 0, globalsAt = 0, bankAt = 0, speechAt = 0;

  // Every adder comes through here, so touching a list marks its channel used. build() still
  // writes the channel as empty unless its note list has an event.
  EventPlanes& list(int channel, int which) {
    channels[channel].used = true;
    return channels[channel].lists[which];
  }
  // Both values are differences added modulo 256 to the previous note event of the channel: after
  // (60, 100), the pair (2, 0) gives note 62 at velocity 100. A note ends with velocity 0, so an
  // end after velocity 100 needs the difference 0x9C, as 100 + 156 = 256.
  void note(int channel, std::uint32_t delta, std::uint8_t noteDiff, std::uint8_t velocityDiff) {
    EventPlanes& l = list(channel, kNoteList);
    // Creates the two value planes on the first event and changes nothing afterwards, so both
    // planes stay as long as deltas.
    l.planes.resize(2);
    l.deltas.push_back(delta);
    l.planes[0].push_back(noteDiff);
    l.planes[1].push_back(velocityDiff);
  }
  // For lists with one value per event: program changes and the controllers.
  void single(int channel, int which, std::uint32_t delta, std::uint8_t diff) {
    EventPlanes& l = list(channel, which);
    l.planes.resize(1);
    l.deltas.push_back(delta);
    l.planes[0].push_back(diff);
  }
  void bend(int channel, std::uint32_t delta, std::uint8_t a, std::uint8_t b) {
    EventPlanes& l = list(channel, kBendList);
    l.planes.resize(2);
    l.deltas.push_back(delta);
    l.planes[0].push_back(a);
    l.planes[1].push_back(b);
  }
  // Planar layout: the low bytes of all deltas, then all middle bytes, then all high bytes, then
  // each value plane whole. Deltas 1 and 0x012345 give 01 45, 00 23, 00 01.
  static void putList(std::vector<std::uint8_t>& out, const EventPlanes& l) {
    for (int b = 0; b < 3; ++b)
      for (std::uint32_t d : l.deltas) out.push_back(std::uint8_t(d >> (8 * b)));
    for (const auto& p : l.planes) out.insert(out.end(), p.begin(), p.end());
  }
  // Writes header, tempo track, channels, global settings, patch bank and speech texts, with
  // nothing between them. Each offset is taken just before its section is written, and for the
  // last three it points at the length word, not at the contents.
  std::vector<std::uint8_t> build() {
    std::vector<std::uint8_t> out;
    putU32(out, ticksPerQuarter);
    putU32(out, lengthTicks);
    putU32(out, std::uint32_t(tempos.size()));
    tempoAt = out.size();
    for (int b = 0; b < 3; ++b)
      for (std::uint32_t d : tempoDeltas) out.push_back(std::uint8_t(d >> (8 * b)));
    for (std::uint32_t t : tempos) putU32(out, t);
    // Three planes of one byte per tempo event. One event therefore takes 3 delta bytes, 4 tempo
    // bytes and these 3, which is why a count of 2147483647 is reported as needing 21474836470
    // bytes.
    for (int s : {4, 4, 8})
      for (std::size_t i = 0; i < tempos.size(); ++i) out.push_back(std::uint8_t(s));
    channelsAt = out.size();
    for (const Channel& c : channels) {
      // A count of 0 for the notes stands for the whole channel, so the channel's other lists are
      // not written even if they hold events. A test that wants a program change heard must also
      // add a note.
      if (!c.used || c.lists[kNoteList].deltas.empty()) {
        putU32(out, 0);
        continue;
      }
      // Once a channel has notes all its lists are written, and an empty one still takes its
      // 4-byte count of 0.
      for (int l = 0; l < kListsPerChannel; ++l) {
        putU32(out, std::uint32_t(c.lists[l].deltas.size()));
        putList(out, c.lists[l]);
      }
    }
    globalsAt = out.size();
    putU32(out, std::uint32_t(globals.size()));
    out.insert(out.end(), globals.begin(), globals.end());
    bankAt = out.size();
    putU32(out, std::uint32_t(bank.size()));
    out.insert(out.end(), bank.begin(), bank.end());
    speechAt = out.size();
    putU32(out, std::uint32_t(speech.size()));
    out.insert(out.end(), speech.begin(), speech.end());
    return out;
  }
};

// At 44100 samples a second a tick lasts tempo x 44100 / (1000000 x 128) samples, which reduces to
// tempo x 441 / 1280000. Here that is 127.9999, just under 128, so a floored position is one below
// the round multiple: tick 1 is sample 127, not 128.
ImageBuilder shippedTempo() {
  ImageBuilder b;
  b.tempoDeltas = {0};
  b.tempos = {371519};  // tempoFactor 441 x 371 519 = 163 839 879, divisor 1 280 000
  return b;
}

// ---- capturing the player's messages -----------------------------------------------------

struct Message {
  // Absolute position in samples since the restart, the same for every message of one buffer.
  std::uint64_t sample;
  std::vector<int> bytes;  // status, then data bytes
  bool operator==(const Message& o) const { return sample == o.sample && bytes == o.bytes; }
};

// Lets a failed comparison print messages readably. The bytes are in hex like the status values in
// the tables, and the stream returns to decimal so that the next sample position is not printed in
// hex.
std::ostream& operator<<(std::ostream& os, const Message& m) {
  os << "{" << m.sample << ":";
  for (int b : m.bytes) os << " " << std::hex << b << std::dec;
  return os << "}";
}

// Filled by tap(): messages holds the decoded view, buffers the raw bytes with their terminator.
// bufferSamples runs parallel to buffers.
struct Capture {
  std::vector<Message> messages;
  std::vector<std::vector<std::uint8_t>> buffers;
  std::vector<std::uint64_t> bufferSamples;
};

// Program change (0xC0) and channel pressure (0xD0) carry one data byte, other channel messages
// two. The mask drops the channel number, so 0xC7 counts as 0xC0.
int dataBytes(int status) { return (status & 0xF0) == 0xC0 || (status & 0xF0) == 0xD0 ? 1 : 2; }

// The player calls this with each event buffer. It splits the buffer into full messages and
// repeats the status where the player left it out, so the tables can list every message with its
// own status byte.
void tap(void* context, const std::uint8_t* bytes, std::size_t size, std::uint64_t sample) {
  auto* c = static_cast<Capture*>(context);
  // size leaves out the terminator, and the extra byte copies it as well. The player must
  // therefore hand over size + 1 readable bytes; the buffer tests then look for 0xFD at the back.
  c->buffers.emplace_back(bytes, bytes + size + 1);
  c->bufferSamples.push_back(sample);
  // Status is local, so it does not carry over from one buffer to the next. A buffer that began
  // with a data byte would yield messages with status -1 and fail the comparison.
  int status = -1;
  std::size_t i = 0;
  while (i < size) {
    // A byte with its top bit set is a new status; any other byte is data under the status already
    // in force (running status).
    if (bytes[i] & 0x80) status = bytes[i++];
    Message m{sample, {status}};
    // The bound on i keeps a message cut off at the end of the buffer from reading into the
    // terminator.
    for (int k = 0; k < dataBytes(status) && i < size; ++k) m.bytes.push_back(bytes[i++]);
    c->messages.push_back(m);
  }
}

// Plays the image without a synthesizer for the given number of frames and returns what the tap
// saw. The chunk size sets how many frames one render() call asks for and must have no influence
// on the result.
Capture play(const std::vector<std::uint8_t>& bytes, std::uint64_t frames, std::uint32_t chunk = 1024) {
  SongImage image;
  // EXPECT and not ASSERT, because gtest's ASSERT macros return without a value and cannot be used
  // in a function that returns one.
  EXPECT_TRUE(parses(bytes.data(), bytes.size(), &image));
  auto player = std::make_unique<MusicPlayer>();
  Capture capture;
  player->attach(&image, nullptr);
  // The tap is set before restart() and the first render(), so events at sample 0 are captured
  // too.
  player->setEventTap(&tap, &capture);
  player->restart();
  // Two floats per frame, left and right.
  std::vector<float> buffer(2 * std::size_t(chunk));
  for (std::uint64_t done = 0; done < frames;) {
    // The last chunk is shortened so that exactly the requested frames are played: 1000 frames in
    // chunks of 333 end with a chunk of 1.
    std::uint32_t n = std::uint32_t(std::min<std::uint64_t>(chunk, frames - done));
    player->render(buffer.data(), n);
    done += n;
  }
  return capture;
}

// ---- planar decoding table -----------------------------------------------------------------

struct DecodeCase {
  // The row's frames must reach past the last expected message, or that message would never be
  // sent. make is a plain function pointer, which a lambda without captures converts to.
  const char* name;
  ImageBuilder (*make)();
  std::uint64_t frames;
  std::vector<Message> expected;
};

const DecodeCase kDecodeCases[] = {
    {"one event at tick 10: floor(10 x 163839879 / 1280000) = 1279",
     [] {
       ImageBuilder b = shippedTempo();
       b.note(0, 10, 60, 100);
       return b;
     },
     4000, {{1279, {0x90, 60, 100}}}},
    {"several events at ticks 0, 1, 3: samples 0, 127, 383 (the remainder carries)",
     [] {
       // Deltas 0, 1, 2 add up to ticks 0, 1, 3. Tick 3 is 383.9997 samples, floored to 383;
       // adding up single ticks floored to 127 would give 381.
       ImageBuilder b = shippedTempo();
       b.note(0, 0, 60, 100);
       b.note(0, 1, 2, 0);
       b.note(0, 2, 2, 0);
       return b;
     },
     1000, {{0, {0x90, 60, 100}}, {127, {0x90, 62, 100}}, {383, {0x90, 64, 100}}}},
    {"delta 0x012345 spans all three planes: floor(74565 x 163839879 / 1280000) = 9544312",
     [] {
       // The delta splits into 0x45, 0x23 and 0x01, one byte in each plane, so a plane read in the
       // wrong order gives a different tick.
       ImageBuilder b = shippedTempo();
       b.note(0, 0x012345, 40, 90);
       return b;
     },
     9544400, {{9544312, {0x90, 40, 90}}}},
    {"values wrap modulo 256 and leave masked to 7 bits: 200 -> 72, 200+100=44, 255 -> 127, 255+0x81=0x80 -> 0",
     [] {
       // The second event is at tick 5, 639.9995 samples, floored to 639. Its velocity sum is 255
       // + 129 = 384, which wraps to 128 and loses its top bit to the mask, so 0 is sent.
       ImageBuilder b = shippedTempo();
       b.note(0, 0, 200, 0xFF);
       b.note(0, 5, 100, 0x81);
       return b;
     },
     1000, {{0, {0x90, 72, 127}}, {639, {0x90, 44, 0}}}},
    {"empty channels take 4 bytes and send nothing; channels go in ascending order",
     [] {
       // Channel 3 is played before channel 7, and within channel 7 the program change goes out
       // before the note that is to sound with it.
       ImageBuilder b = shippedTempo();
       b.note(3, 0, 50, 60);
       b.single(7, kProgramList, 0, 5);
       b.note(7, 0, 70, 80);
       return b;
     },
     100, {{0, {0x93, 50, 60}}, {0, {0xC7, 5}}, {0, {0x97, 70, 80}}}},
    {"tempo change at tick 64: 64 x 441 x 500000 / 1280000 = 11025, + 65 x 441 x 250000 / 1280000 -> 16623",
     [] {
       // The new tempo counts from tick 64 on, so the 65 ticks after it last 86.1328 samples each:
       // 11025 + 5598.63 = 16623.63, floored. The second note's zero differences repeat note 60 at
       // velocity 100.
       ImageBuilder b;
       b.tempoDeltas = {0, 64};
       b.tempos = {500000, 250000};
       b.note(0, 64, 60, 100);
       b.note(0, 65, 0, 0);
       return b;
     },
     20000, {{11025, {0x90, 60, 100}}, {16623, {0x90, 60, 100}}}},
    {"no tempo track: 120 BPM, tick 128 of 128 per quarter is 22050 samples",
     [] {
       ImageBuilder b;
       b.note(0, 128, 60, 100);
       return b;
     },
     30000, {{22050, {0x90, 60, 100}}}},
    {"the first step waits for the first event's tick: tick 100 at 120 BPM -> 17226, not 0",
     [] {
       // 120 BPM is 500000 microseconds per quarter, or 172.265625 samples per tick; 100 ticks are
       // 17226.56, floored.
       ImageBuilder b;
       b.note(0, 100, 60, 100);
       return b;
     },
     18000, {{17226, {0x90, 60, 100}}}},
};

class Decode : public ::testing::TestWithParam<DecodeCase> {};

TEST_P(Decode, MessagesAtTheirSamplePositions) {
  const DecodeCase& c = GetParam();
  std::vector<std::uint8_t> bytes = c.make().build();
  // Single frames, a length that divides no step evenly and a large block must all give the same
  // messages at the same samples, since positions may not depend on how the caller cuts up the
  // rendering.
  for (std::uint32_t chunk : {1u, 7u, 4096u}) {
    Capture capture = play(bytes, c.frames, chunk);
    EXPECT_EQ(capture.messages, c.expected) << c.name << " (chunks of " << chunk << ")";
  }
}

// gtest allows only letters, digits and underscores in these names, so the index is used; the
// readable name appears in the failure text.
std::string caseIndex(const ::testing::TestParamInfo<DecodeCase>& info) { return "case" + std::to_string(info.index); }
INSTANTIATE_TEST_SUITE_P(Table, Decode, ::testing::ValuesIn(kDecodeCases), caseIndex);

// --solo/--mute: a silenced channel starts no notes. Over the embedded song's opening (pad,
// arpeggio and the swell all play from the first bar), soloing the pad sounds exactly like a song
// that holds nothing but the pad's channel, and silencing all sixteen channels is silence in 16 bits.
TEST(Player, SilencedChannelsStartNoNotes) {
  SongImage full;
  ASSERT_TRUE(parses(kEmbeddedSong, kEmbeddedSongSize, &full));
  // A copy, so clearing channels below leaves full complete for the later renders.
  SongImage padOnly = full;
  // Channel 2 is the pad.
  for (int c = 0; c < kSongChannels; ++c)
    if (c != 2) padOnly.channels[c].used = false;
  // Each call builds its own synthesizer and player, so no voice or effect tail from one render
  // can reach the next. The mask is set before restart(), which puts it in force from the first
  // event.
  auto render = [](const SongImage& image, std::uint32_t silenced) {
    auto synth = std::make_unique<Synth>();
    auto player = std::make_unique<MusicPlayer>();
    player->silencedChannels = silenced;
    player->attach(&image, synth.get());
    player->restart();
    // Four seconds of stereo at 44100 frames a second: 352800 floats, hence half as many frames
    // below.
    std::vector<float> out(2 * 44100 * 4);
    player->render(out.data(), std::uint32_t(out.size() / 2));
    return out;
  };
  const std::vector<float> alone = render(padOnly, 0);
  double energy = 0.0;
  for (float x : alone) energy += double(x) * x;
  ASSERT_GT(energy, 1.0);  // the pad is heard
  // Bit c of the mask silences channel c, so 0xFFFB leaves channel 2 sounding. The samples are
  // compared for exact equality: a silenced channel may not disturb the others even by rounding.
  EXPECT_EQ(render(full, 0xFFFFu & ~(1u << 2)), alone);
  const std::vector<float> none = render(full, 0xFFFFu);
  float loudest = 0.0f;
  for (float x : none) loudest = std::max(loudest, std::fabs(x));
  EXPECT_LT(loudest, 0.5f / 32768.0f);  // below half a 16-bit step: the effects' anti-denormal offsets
}

TEST(Player, OneTickStepsFollowTheExactQuotient) {
  ImageBuilder b = shippedTempo();
  const int n = 2000;
  b.note(0, 0, 60, 100);
  for (int i = 1; i < n; ++i) b.note(0, 1, 0, 0);
  // The last event, tick 1999, falls on sample 255871, inside the 256100 frames. Chunks of 333
  // make the chunk borders fall at changing places within the 128-sample steps.
  Capture capture = play(b.build(), 2000 * 128 + 100, 333);
  ASSERT_EQ(capture.messages.size(), std::size_t(n));
  for (int k = 0; k < n; ++k) {
    // floor(k x 163839879 / 1280000), computed on its own in 64 bits.
    std::uint64_t expected = std::uint64_t(k) * 163839879ull / 1280000ull;
    ASSERT_EQ(capture.messages[std::size_t(k)].sample, expected) << "tick " << k;
  }
  // Tick 1 is 127.9999 and tick 2 is 255.9998, so the first step is 127 samples and the second
  // 128. Dropping the fraction at each step would put tick 2 at 254.
  EXPECT_EQ(capture.messages[1].sample, 127u);
  EXPECT_EQ(capture.messages[2].sample, 255u);  // a one-tick step is 128 samples, not 127
}

// The lists are added notes first, yet the step must send program, controllers 1 to 7, pitch bend
// and then notes, so that a note starts with the settings of its own tick.
TEST(Player, OneStepWritesListsInOrderWithRunningStatus) {
  ImageBuilder b = shippedTempo();
  b.note(0, 0, 60, 100);
  b.note(0, 0, 4, 0);  // second note at the same tick: same step, no second status byte
  b.single(0, kProgramList, 0, 3);
  // List kControllerList1 + k belongs to controller k + 1, so controller 1 gets value 10 and
  // controller 7 gets 16. All seven share one 0xB0 status.
  for (int k = 0; k < 7; ++k) b.single(0, kControllerList1 + k, 0, std::uint8_t(10 + k));
  b.bend(0, 0, 1, 64);
  Capture capture = play(b.build(), 10);
  ASSERT_GE(capture.buffers.size(), 1u);
  std::vector<std::uint8_t> expected = {0xC0, 3,  0xB0, 1,  10, 2,    11, 3,  12, 4,  13, 5, 14, 6,
                                        15,   7,  16,   0xE0, 1, 64, 0x90, 60, 100, 64, 100, 0xFD};
  // Compares the raw bytes, since tap() writes the omitted status bytes back into messages and
  // would hide a needless one.
  EXPECT_EQ(capture.buffers[0], expected);
}

TEST(Player, SameTickProgramChangesComeInConsecutiveSteps) {
  ImageBuilder b = shippedTempo();
  b.single(0, kProgramList, 0, 3);
  // A difference: 3 + 2 makes this program 5.
  b.single(0, kProgramList, 0, 2);
  b.note(0, 0, 60, 100);
  Capture capture = play(b.build(), 10);
  // The first step takes one program change and the note; the second program change follows in a
  // step of its own, after the note. Both steps are at sample 0.
  std::vector<Message> expected = {{0, {0xC0, 3}}, {0, {0x90, 60, 100}}, {0, {0xC0, 5}}};
  EXPECT_EQ(capture.messages, expected);
  ASSERT_GE(capture.buffers.size(), 2u);
  EXPECT_EQ(capture.bufferSamples[0], capture.bufferSamples[1]);
}

TEST(Player, AFullStepBufferIsFlushedAndNothingIsLost) {
  ImageBuilder b = shippedTempo();
  // The first event sets note 0 at velocity 100, and each later one adds 1 to the note and nothing
  // to the velocity. The running note wraps at 256 and is masked to 7 bits, so event i must carry
  // i & 0x7F, for example 43 for event 299.
  for (int i = 0; i < 300; ++i) b.note(0, 0, i == 0 ? 0 : 1, i == 0 ? 100 : 0);
  Capture capture = play(b.build(), 10);
  ASSERT_EQ(capture.messages.size(), 300u);
  for (int i = 0; i < 300; ++i) EXPECT_EQ(capture.messages[std::size_t(i)].bytes[1], i & 0x7F);
  EXPECT_GE(capture.buffers.size(), 3u);
  // The captured size includes the terminator, so the limit checked here is for the whole buffer.
  // A buffer holding nothing but the terminator is accepted.
  for (const auto& buffer : capture.buffers) {
    EXPECT_LE(buffer.size(), kEventBufferBytes);
    EXPECT_EQ(buffer.back(), 0xFD);
    if (buffer.size() > 1) {
      EXPECT_EQ(buffer[0], 0x90);  // every buffer starts with its status
    }
  }
}

TEST(Player, SongEndsAfterItsLastEventAndANullBufferDoesNothing) {
  ImageBuilder b = shippedTempo();
  b.note(0, 4, 60, 100);
  std::vector<std::uint8_t> bytes = b.build();
  SongImage image;
  ASSERT_TRUE(parses(bytes.data(), bytes.size(), &image));
  auto player = std::make_unique<MusicPlayer>();
  player->attach(&image, nullptr);
  player->restart();
  // A null buffer must not advance the position or the state, so the song still starts at sample 0
  // with the next call.
  player->render(nullptr, 1000);
  EXPECT_EQ(player->samplePosition(), 0u);
  EXPECT_EQ(player->state.load(), kPlaying);
  float buffer[2 * 600];
  // The one note is at tick 4, sample 511, so 600 frames run past it and the song ends within this
  // call.
  player->render(buffer, 600);
  EXPECT_EQ(player->state.load(), kSongEnded);
  EXPECT_EQ(player->samplesToNext(), kNever);
  player->stop();
  // After stop() the render still has to fill the buffer, with zeros; leaving it untouched would
  // replay old samples.
  player->render(buffer, 600);
  EXPECT_EQ(player->state.load(), kStopped);
  for (float v : buffer) EXPECT_EQ(v, 0.0f);
}

// ---- corrupt images --------------------------------------------------------------------------

ImageBuilder fullImage() {
  ImageBuilder b = shippedTempo();
  b.note(0, 0, 60, 100);
  // 100 + 0x9C = 256 wraps to velocity 0, so this event ends the note started at tick 0.
  b.note(0, 64, 0, 0x9C);
  b.single(0, kProgramList, 0, 0);
  b.single(0, kControllerList1 + 6, 1, 127);
  b.note(2, 10, 40, 90);
  b.bank = std::vector<std::uint8_t>(94, 0);
  b.bank[0] = 4;
  const char text[] = "!hEH_lOW ";
  putU32(b.speech, 1);
  // The offset counts from the start of the speech data: 4 bytes of count and 4 of this one offset
  // put the text at 8.
  putU32(b.speech, 8);
  // sizeof includes the terminating zero, which the parser demands. The text closes the image, so
  // that zero is the image's last byte.
  b.speech.insert(b.speech.end(), text, text + sizeof text);
  return b;
}

TEST(SongImage, AFullHandMadeImageParses) {
  ImageBuilder b = fullImage();
  std::vector<std::uint8_t> bytes = b.build();
  SongImage image;
  ASSERT_TRUE(parses(bytes.data(), bytes.size(), &image));
  EXPECT_TRUE(image.channels[0].used);
  EXPECT_FALSE(image.channels[1].used);
  EXPECT_EQ(image.channels[0].lists[kNoteList].count, 2u);
  EXPECT_EQ(image.textCount, 1u);
  EXPECT_STREQ(image.texts[0], "!hEH_lOW ");
  // Slots without a text stay null.
  EXPECT_EQ(image.texts[1], nullptr);
}

TEST(SongImage, EveryTruncationIsRefusedNamingItsSection) {
  ImageBuilder b = fullImage();
  std::vector<std::uint8_t> bytes = b.build();
  for (std::size_t n = 0; n < bytes.size(); ++n) {
    SongImage image;
    std::string error;
    ASSERT_FALSE(parseSongImage(bytes.data(), n, &image, &error)) << "truncated to " << n << " bytes";
    // The error must name the section in which the data runs out. A cut exactly at a section's
    // start counts for that section, hence the strict comparisons. The header is three 4-byte
    // words, so the tempo track starts at 12.
    const char* section = n < 12                ? "header"
                          : n < b.channelsAt    ? "tempo track"
                          : n < b.globalsAt     ? "channel"
                          : n < b.bankAt        ? "global settings"
                          : n < b.speechAt      ? "patch bank"
                                                : "speech texts";
    EXPECT_NE(error.find(section), std::string::npos) << n << " bytes: " << error;
  }
}

// mend damages the built bytes and finds its place through the builder's offsets, so build() has
// to run first.
struct CorruptCase {
  const char* name;
  void (*mend)(ImageBuilder&, std::vector<std::uint8_t>&);
  const char* expected;
};

// Overwrites four bytes in place, low byte first. The image must already reach to at + 4.
void setU32(std::vector<std::uint8_t>& bytes, std::size_t at, std::uint32_t v) {
  for (int i = 0; i < 4; ++i) bytes[at + std::size_t(i)] = std::uint8_t(v >> (8 * i));
}

// Offsets into a section: tempoAt + 3 skips the single tempo event's delta, speechAt + 4 skips the
// length word to reach the text count, and + 8 reaches the first text offset. 16385 and 1048577
// are one over their limits, while 16000 is within the limit but longer than the bytes left, which
// is a different error.
const CorruptCase kCorruptCases[] = {
    {"ticks per quarter 0", [](ImageBuilder&, std::vector<std::uint8_t>& x) { setU32(x, 0, 0); },
     "ticks per quarter is 0"},
    {"tempo 0", [](ImageBuilder& b, std::vector<std::uint8_t>& x) { setU32(x, b.tempoAt + 3, 0); },
     "tempo of 0"},
    {"tempo count too big", [](ImageBuilder&, std::vector<std::uint8_t>& x) { setU32(x, 8, 0x7FFFFFFF); },
     "tempo track: 2147483647 events need 21474836470 bytes"},
    {"note count too big", [](ImageBuilder& b, std::vector<std::uint8_t>& x) { setU32(x, b.channelsAt, 0x40000000); },
     "channel 0 note list: 1073741824 events"},
    {"global settings over 16384",
     [](ImageBuilder& b, std::vector<std::uint8_t>& x) { setU32(x, b.globalsAt, 16385); },
     "global settings: length 16385 is over the limit"},
    {"global settings longer than the image",
     [](ImageBuilder& b, std::vector<std::uint8_t>& x) { setU32(x, b.globalsAt, 16000); },
     "global settings: 16000 bytes"},
    {"patch bank over 1048576",
     [](ImageBuilder& b, std::vector<std::uint8_t>& x) { setU32(x, b.bankAt, 1048577); },
     "patch bank: length 1048577 is over the limit"},
    {"speech count over 256 slots",
     [](ImageBuilder& b, std::vector<std::uint8_t>& x) { setU32(x, b.speechAt + 4, 257); },
     "count 257 is over the 256 text slots"},
    {"speech offset outside the section",
     [](ImageBuilder& b, std::vector<std::uint8_t>& x) { setU32(x, b.speechAt + 8, 500); },
     "text 0 offset 500 lies outside"},
    {"text without its zero",
     [](ImageBuilder&, std::vector<std::uint8_t>& x) { x.back() = 'x'; },
     "no terminating zero"},
    {"bytes after the texts", [](ImageBuilder&, std::vector<std::uint8_t>& x) { x.push_back(0); },
     "1 unexpected bytes after the speech texts"},
};

class Corrupt : public ::testing::TestWithParam<CorruptCase> {};

TEST_P(Corrupt, IsRefusedWithTheRightError) {
  ImageBuilder b = fullImage();
  std::vector<std::uint8_t> bytes = b.build();
  GetParam().mend(b, bytes);
  SongImage image;
  std::string error;
  EXPECT_FALSE(parseSongImage(bytes.data(), bytes.size(), &image, &error)) << GetParam().name;
  EXPECT_NE(error.find(GetParam().expected), std::string::npos) << GetParam().name << ": " << error;
}

std::string corruptIndex(const ::testing::TestParamInfo<CorruptCase>& info) { return "case" + std::to_string(info.index); }
INSTANTIATE_TEST_SUITE_P(Table, Corrupt, ::testing::ValuesIn(kCorruptCases), corruptIndex);

// Pins the properties of the built-in song that its timing rests on: 128 ticks per quarter and one
// tempo of 371519 microseconds, about 161.5 BPM.
TEST(SongImage, TheEmbeddedSongParsesWithTheShippedHeader) {
  SongImage image;
  ASSERT_TRUE(parses(kEmbeddedSong, kEmbeddedSongSize, &image));
  EXPECT_EQ(image.ticksPerQuarter, 128u);
  ASSERT_EQ(image.tempo.count, 1u);
  EXPECT_EQ(image.tempo.tempo(0), 371519u);
  EXPECT_EQ(image.tempo.signature(0, 0), 4);
  EXPECT_EQ(image.tempo.signature(1, 0), 4);
  EXPECT_TRUE(image.channels[0].used);
  ASSERT_EQ(image.textCount, 2u);  // the shipped text stays in slot 0; slot 1 holds the closing words
  EXPECT_STREQ(image.texts[0], "!DHAX_ !kwIH_k !br4AH_UHn !fAA_ks !jAH_mps !OW!vER_ !DHAX_ !lEY!zIY_ !dAA_g ");
}

// ---- the song tool -------------------------------------------------------------------------

std::string readText(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  return std::string((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
}

TEST(SongTool, CompileDumpCompileGivesTheSameBytes) {
  std::string source = readText(std::string(VEXTAL_SOURCE_DIR) + "/song/vextal.song");
  ASSERT_FALSE(source.empty());
  std::vector<std::uint8_t> first, second;
  ASSERT_EQ(compileSongSource(source, "vextal.song", &first), "");
  // Ties the built-in bytes to the song source: a change to one without the other fails here.
  EXPECT_EQ(first, std::vector<std::uint8_t>(kEmbeddedSong, kEmbeddedSong + kEmbeddedSongSize));
  std::string dumped;
  ASSERT_EQ(dumpSongImage(first.data(), first.size(), &dumped), "");
  ASSERT_EQ(compileSongSource(dumped, "dumped.song", &second), "") << dumped.substr(0, 400);
  EXPECT_EQ(first, second);
  // A hand-made image with several lists and a raw bank (one program with a modulation entry
  // and two spare bytes after it) also survives.
  ImageBuilder b = fullImage();
  b.bank = minimalBank();
  // The last of the program's 90 bytes counts its modulation entries. One entry takes three bytes,
  // 9 98 4, so the two sevens belong to no program and must still survive the round trip.
  b.bank[4 + 89] = 1;
  b.bank.insert(b.bank.end(), {9, 98, 4, 7, 7});
  std::vector<std::uint8_t> bytes = b.build();
  ASSERT_EQ(dumpSongImage(bytes.data(), bytes.size(), &dumped), "");
  ASSERT_EQ(compileSongSource(dumped, "dumped.song", &second), "") << dumped;
  // Velocity 0x9C + 100 wraps to 0 here, and the stored value planes are differences.
  EXPECT_EQ(second, bytes);
}

TEST(SongTool, BanksPatchBlocksCannotHoldDumpAsRawBytes) {
  // Patch blocks hold parameters and modulation amounts of 0..127; a bank with more still
  // compiles back from its dump, as raw bytes.
  const std::size_t kVoiceByte = 4 + 7, kChannelByte = 4 + 60, kModAmount = 4 + 90 + 1;
  for (std::size_t at : {kVoiceByte, kChannelByte, kModAmount}) {
    ImageBuilder b = fullImage();
    b.bank[4 + 89] = 1;  // one modulation entry
    b.bank.insert(b.bank.end(), {1, 2, 3});
    // 200 does not fit in 0..127. For kModAmount this replaces the 2 appended just above, so the
    // entry has to be in place first.
    b.bank[at] = 200;
    std::vector<std::uint8_t> bytes = b.build(), again;
    std::string dumped;
    ASSERT_EQ(dumpSongImage(bytes.data(), bytes.size(), &dumped), "") << at;
    // The dump must fall back to a raw bank line that begins with the offset table's bytes.
    EXPECT_NE(dumped.find("\nbank 4 0 0 0 "), std::string::npos) << at;
    ASSERT_EQ(compileSongSource(dumped, "dumped.song", &again), "") << at << "\n" << dumped;
    EXPECT_EQ(again, bytes) << at;
  }
}

TEST(SongTool, TheDumpRefusesWhatSongSourceCannotWrite) {
  // Images the show plays, but whose dump would not compile back to them.
  struct Case {
    const char* name;
    void (*make)(ImageBuilder&);
    const char* expected;
  } cases[] = {
      {"a velocity over 127", [](ImageBuilder& b) { b.note(1, 0, 60, 200); },
       "channel 1 note list event 0 (tick 0): velocity 200 is over 127"},
      {"a note over 127 by wrapping", [](ImageBuilder& b) {
         // The differences add up to notes 100 and 200. The player would mask the second to 72,
         // but a source can name notes up to 127 only.
         b.note(1, 0, 100, 1);
         b.note(1, 3, 100, 0);
       },
       "channel 1 note list event 1 (tick 3): note 200 is over 127"},
      {"a program over 127", [](ImageBuilder& b) { b.single(0, kProgramList, 0, 128); }, "program 128 is over 127"},
      {"a controller value over 127", [](ImageBuilder& b) { b.single(0, kControllerList1 + 2, 9, 255); },
       "channel 0 controller 3 event 0 (tick 9): value 255 is over 127"},
      {"a pitch-bend byte over 127", [](ImageBuilder& b) { b.bend(0, 0, 0, 130); }, "second pitch-bend byte 130 is over 127"},
      {"two tempo events on one tick", [](ImageBuilder& b) {
         // Deltas 0, 100, 0 put events 1 and 2 both on tick 100.
         b.tempoDeltas = {0, 100, 0};
         b.tempos = {1, 2, 3};
       },
       "tempo event 2 is on tick 100 with the one before it"},
      {"an event past tick 4294967295",
       [](ImageBuilder& b) {
         // kMaxDelta is 16777215. Event 255 is at tick 4294967040, still within 32 bits; event 256
         // is at 4311744255 and past them.
         for (int i = 0; i < 257; ++i) b.note(1, kMaxDelta, 0, 0);
       },
       "channel 1 note list event 256 (tick 4311744255) is past the last tick"},
      {"more events than a source may give",
       [](ImageBuilder& b) {
         // The limit of 262144 is reached by these notes alone. fullImage() adds five events,
         // three notes, a program change and a controller, giving 262149; the tempo event is not
         // counted.
         for (std::size_t i = 0; i < kMaxSongEvents; ++i) b.note(1, 1, 0, 0);
       },
       "the image's 262149 events are over the 262144"},
  };
  for (const Case& c : cases) {
    ImageBuilder b = fullImage();
    c.make(b);
    std::vector<std::uint8_t> bytes = b.build();
    SongImage image;
    // The image has to be valid for the parser, so that the refusal below comes from the dump and
    // not from a damaged image.
    ASSERT_TRUE(parses(bytes.data(), bytes.size(), &image)) << c.name;
    std::string dumped;
    std::string error = dumpSongImage(bytes.data(), bytes.size(), &dumped);
    EXPECT_NE(error.find(c.expected), std::string::npos) << c.name << ": " << error;
  }
}

std::uint32_t firstNoteTick(const std::string& body, std::string* error = nullptr) {
  std::string source = "ticks_per_quarter 128\ntempo t0 371519\nchannel 0\n" + body + "\nend\n" + minimalBankLine();
  std::vector<std::uint8_t> bytes;
  std::string e = compileSongSource(source, "t.song", &bytes);
  if (error) *error = e;
  if (!e.empty()) return ~0u;
  SongImage image;
  EXPECT_TRUE(parses(bytes.data(), bytes.size(), &image));
  // The first delta counts from tick 0, so it is the position itself.
  return image.channels[0].lists[kNoteList].delta(0);
}

TEST(SongTool, GridPositionsRoundToTheNearestTick) {
  // One picture beat is 19 600 samples; one tick 163 839 879 / 1 280 000 = 127.9999 samples, so a
  // beat is 153.1251 ticks.
  struct Case {
    const char* position;
    std::uint32_t tick;
  } cases[] = {{"1:1", 0},       {"1:2", 153},       {"2:1", 613},  {"1:1:1/2", 77},
               {"1:4:1/4", 498}, {"1:1:1/3", 51},    {"t1000", 1000}, {"114:4:1/2", 69748}};
  // Positions are bar:beat:fraction counted from 1, four beats to a bar. 1:4:1/4 is 3.25 beats,
  // 497.66 ticks, so 498; 2:1 is 4 beats, 612.5005 ticks, so 613.
  for (const Case& c : cases) EXPECT_EQ(firstNoteTick(std::string("on ") + c.position + " 60 100"), c.tick) << c.position;
  // Takes beats counted from 0, unlike the positions in the source.
  EXPECT_EQ(gridBeatsToTicks(1.0, 128, 371519), 153);
  EXPECT_EQ(gridBeatsToTicks(4.0, 128, 371519), 613);
}

TEST(SongTool, GridPositionsFollowEveryTempoChange) {
  // 128 ticks per quarter: at 500 000 us a tick is 172.265625 samples, at 250 000 us 86.1328125.
  // The second tempo starts at tick 256 = sample 44 100; the third at grid beat 4 (78 400
  // samples), 256 + 34 300 / 86.13 = tick 654.2 -> 654, whose sample is 44 100 + 398 x 86.13.
  std::string source = "ticks_per_quarter 128\ntempo t0 500000\ntempo t256 250000\ntempo 2:1 500000\n" +
                       minimalBankLine() +
                       "channel 0\n  on 1:2 60 1\n  on 1:4 61 1\n  on 2:1 62 1\n  on 3:1 63 1\n  note 1:3 64 1 2\nend\n";
  std::vector<std::uint8_t> bytes;
  ASSERT_EQ(compileSongSource(source, "t.song", &bytes), "");
  SongImage image;
  ASSERT_TRUE(parses(bytes.data(), bytes.size(), &image));
  ASSERT_EQ(image.tempo.count, 3u);
  // Deltas count from the previous tempo event, so the two together give the third tempo's tick:
  // 256 + 398.
  EXPECT_EQ(image.tempo.delta(1) + image.tempo.delta(2), 654u);
  // beat 1: 19 600 / 172.27 = 113.8; beat 3: 256 + 14 700 / 86.13 = 426.7; beat 8: 654 + 78 419 /
  // 172.27 = 1109.2; the two-beat note from beat 2 (227.6) ends on the third tempo's tick.
  std::vector<std::pair<std::uint32_t, int>> expected = {{114, 60}, {228, 64}, {427, 61}, {654, 62}, {654, 64}, {1109, 63}};
  const EventList& notes = image.channels[0].lists[kNoteList];
  // Must hold before the loop, which indexes expected by the image's event number.
  ASSERT_EQ(notes.count, expected.size());
  std::uint32_t tick = 0;
  std::uint8_t note = 0;
  for (std::uint32_t i = 0; i < notes.count; ++i) {
    tick += notes.delta(i);
    // The stored value is a difference; the cast wraps the running note at 256 as the player does.
    note = std::uint8_t(note + notes.value(0, i));
    EXPECT_EQ(std::make_pair(tick, int(note)), expected[i]) << i;
  }
}

TEST(SongTool, NoteNamesLengthsAndPatterns) {
  // Covers names with sharps and flats, where C3 is 60, so F#2 is 54 and Bb1 is 46, a length in
  // ticks (t10), one in beats (1/2), and a pattern played twice at a distance of four beats.
  std::string source =
      "tempo t0 371519\n" + minimalBankLine() +
      "pattern hit\n  note 1:1 A3 100 1/2\nend\n"
      "channel 1\n  note 1:1 C3 90 t10\n  on 1:2 F#2 80\n  off 1:3 Bb1\n  play hit 2:1 2 4\nend\n";
  std::vector<std::uint8_t> bytes;
  ASSERT_EQ(compileSongSource(source, "t.song", &bytes), "");
  SongImage image;
  ASSERT_TRUE(parses(bytes.data(), bytes.size(), &image));
  const EventList& notes = image.channels[1].lists[kNoteList];
  // Ends appear as events with velocity 0. Start and end are each rounded from their own beat, so
  // the same half beat lasts 689 - 613 = 76 ticks the first time and 1302 - 1225 = 77 the second.
  struct Expect {
    std::uint32_t tick;
    int note, velocity;
  } expected[] = {{0, 60, 90},   {10, 60, 0},    {153, 54, 80},  {306, 46, 0},
                  {613, 69, 100}, {689, 69, 0}, {1225, 69, 100}, {1302, 69, 0}};
  ASSERT_EQ(notes.count, 8u);
  std::uint32_t tick = 0;
  std::uint8_t note = 0, velocity = 0;
  for (std::uint32_t i = 0; i < notes.count; ++i) {
    tick += notes.delta(i);
    note = std::uint8_t(note + notes.value(0, i));
    velocity = std::uint8_t(velocity + notes.value(1, i));
    EXPECT_EQ(tick, expected[i].tick) << i;
    EXPECT_EQ(note, expected[i].note) << i;
    EXPECT_EQ(velocity, expected[i].velocity) << i;
  }
}

TEST(SongTool, ChordsAndShiftedPatterns) {
  // The riff is 60, then the chord 64 and 67. Shift -12 makes it 48, 52, 55, and shift 7 makes it
  // 67, 71, 74, played twice four beats apart.
  std::string source = minimalBankLine() +
      "pattern riff\n  note 1:1 C3 100 1\n  note 1:2 E3,G3 90 1\nend\n"
      "channel 0\n  play riff 1:1\n  play riff 2:1 1 0 shift -12\n  play riff 3:1 2 4 shift 7\nend\n";
  std::vector<std::uint8_t> bytes;
  ASSERT_EQ(compileSongSource(source, "c.song", &bytes), "");
  SongImage image;
  ASSERT_TRUE(parses(bytes.data(), bytes.size(), &image));
  const EventList& notes = image.channels[0].lists[kNoteList];
  std::vector<int> ons;
  std::uint8_t note = 0, velocity = 0;
  for (std::uint32_t i = 0; i < notes.count; ++i) {
    note = std::uint8_t(note + notes.value(0, i));
    velocity = std::uint8_t(velocity + notes.value(1, i));
    // Velocity 0 marks the end of a note, so this keeps the starts alone.
    if (velocity) ons.push_back(note);
  }
  EXPECT_EQ(ons, (std::vector<int>{60, 64, 67, 48, 52, 55, 67, 71, 74, 67, 71, 74}));
  std::string error;
  // The same note twice in one chord overlaps itself. Column 13 is the second C3 and column 10 the
  // first.
  firstNoteTick("note 1:1 C3,C3 90 1", &error);
  EXPECT_NE(error.find("t.song:4:13: this note overlaps the same note on channel 0 at 4:10"), std::string::npos) << error;
}

TEST(SongTool, PatchesByteLinesNamesAndFrom) {
  // Patch 0 is given as byte lines of 59 voice and 29 channel values. Patch 1 copies it and
  // overrides by name, and patch 2 is built from names alone, so its unnamed parameters must be 0.
  std::string source =
      "patch 0\n"
      "  voice 64 64 3 0 64 64 64 126 0 0 64 54 32 126 0 0 64 64 32 126 1 126 0 0 64 0 0 64 0 46\n"
      "  voice 37 0 0 70 0 64 92 0 0 37 0 64 40 64 1 1 0 64 0 0 0 1 1 0 64 0 0 126 1\n"
      "  channel 0 0 0 0 0 0 0 0 0 2 74 116 44 64 64 32 32 0 0 64 0 0 1 2 77 120 6 0 44\n"
      "  limit 1\n  mod 0 127 37\n  mod 1 127 50\n  mod 9 98 4\n  mod 7 127 59\n"
      "end\n"
      "patch 1\n  from 0\n  osc1.volume 100\n  comp.gain 5\n  limit 4\n  mod velocity 127 env1.amplify\nend\n"
      "patch 2\n  pan 10\n  volume 99\n  limit 2\n  mod cc7 127 volume\nend\n";
  std::vector<std::uint8_t> bytes;
  ASSERT_EQ(compileSongSource(source, "p.song", &bytes), "");
  SongImage image;
  ASSERT_TRUE(parses(bytes.data(), bytes.size(), &image));
  const std::uint8_t* bank = image.patchBank;
  ASSERT_EQ(readU32(bank), 12u);                         // three programs: a 12-byte offset table
  ASSERT_EQ(readU32(bank + 4), 12u + 90 + 12);           // program 0: 90 bytes and four entries
  ASSERT_EQ(readU32(bank + 8), 12u + 102 + 90 + 15);     // program 1: five entries
  ASSERT_EQ(image.patchBankSize, 12u + 102 + 105 + 93);  // program 2: one entry
  // Programs follow the table back to back, each 90 bytes plus three per modulation entry: 102 for
  // program 0 and 105 for program 1.
  const std::uint8_t* kick = bank + 12;
  const std::uint8_t* copy = bank + 12 + 102;
  const std::uint8_t* named = bank + 12 + 102 + 105;
  using namespace patch;
  const int oscVolume = oscillator(0) + kOscVolume;               // byte 7
  const int compGain = kVoiceParamCount + kCompressor + kCompGain;  // byte 87
  const int volume = kVoiceParamCount + kVolume;                  // byte 59
  EXPECT_EQ(kick[oscVolume], 126);  // as written
  EXPECT_EQ(copy[oscVolume], 100);  // ... and as overridden by name
  // Everything the copy does not name must equal patch 0, so an override that hits a neighbouring
  // parameter shows up here.
  for (int i = 0; i < kParameterCount; ++i) {
    if (i != oscVolume && i != compGain) {
      EXPECT_EQ(copy[i], kick[i]) << i;
    }
  }
  EXPECT_EQ(copy[compGain], 5);
  EXPECT_EQ(copy[kVoiceLimitByte], 4);
  // The patch's own entry is added to the four it took over; it does not replace them.
  EXPECT_EQ(copy[kModCountByte], 5);
  // The fifth entry starts after four of three bytes. The names velocity and env1.amplify compile
  // to 0 and 37, the same bytes as patch 0's first entry.
  EXPECT_EQ(std::vector<int>(copy + 90 + 12, copy + 105), (std::vector<int>{0, 127, 37}));
  EXPECT_EQ(named[kPan], 10);
  EXPECT_EQ(named[volume], 99);
  // Starts at 1 because byte 0 is the pan checked above.
  for (int i = 1; i < kParameterCount; ++i) {
    if (i != volume) {
      EXPECT_EQ(named[i], 0) << i;
    }
  }
  // Voice limit 2, one modulation entry, then cc7 as source 7, amount 127 and target 59, the byte
  // number of volume.
  EXPECT_EQ(std::vector<int>(named + 88, named + 93), (std::vector<int>{2, 1, 7, 127, 59}));
}

TEST(SongTool, ErrorsNameFileLineAndColumn) {
  // where is file, line and column, counted from 1 and pointing at the offending word: in "  on
  // 1:1 60 128" the velocity starts at column 13. The pattern case counts a start and an end per
  // note: 2 + 4 for the chord + 1 controller = 7 events, times 100000.
  struct Case {
    const char* source;
    const char* where;
    const char* what;
  } cases[] = {
      {"channel 0\n  nite 1:1 60 100\nend\n", "e.song:2:3:", "unknown word 'nite'"},
      {"channel 0\n  on 1:1 60 128\nend\n", "e.song:2:13:", "velocity 128 is out of range"},
      {"channel 0\n  on 1:1 200 100\nend\n", "e.song:2:10:", "note 200 is out of range"},
      {"channel 16\nend\n", "e.song:1:9:", "channel 16 is out of range"},
      {"channel 0\n  note 1:1 C3 100 2\n  note 1:2 C3 100 1\nend\n", "e.song:3:12:", "overlaps the same note on channel 0 at 2:12"},
      {"text 0 \"a\"\ntext 0 \"b\"\n", "e.song:2:6:", "text 0 is already defined at 1:6"},
      {"tempo t0 500000\ntempo t0 400000\n", "e.song:2:7:", "already defined at 1:1"},
      {"channel 3\n  program t0 1\nend\n", "e.song:2:3:", "has no notes"},
      {"channel 0\n  on 1:5 60 100\nend\n", "e.song:2:6:", "beat 5 is out of range"},
      {"channel 0\n  on t0 60 100\n  on t16777216 60 0\nend\n", "e.song:3:3:", "at most 16777215"},
      {"channel 0\n  on t0 60 100\n", "e.song:1:1:", "channel block has no 'end'"},
      {"patch 0\n  voice 1 2 3\nend\n", "e.song:3:1:", "needs 59"},
      {"channel 0\n  play nothing 1:1\nend\n", "e.song:2:8:", "no pattern named 'nothing'"},
      {"text 0 \"open\n", "e.song:1:8:", "no closing quote"},
      {"patch 0\n  osc9.volume 3\nend\n", "e.song:2:3:", "unknown word 'osc9.volume' in a patch"},
      {"patch 0\n  limit 1\n  mod lfo3 127 volume\nend\n", "e.song:3:7:", "unknown modulation source 'lfo3'"},
      {"patch 1\n  from 0\nend\n", "e.song:2:8:", "patch 0 is not defined before this line"},
      {"channel 0\n  note 1:2 C3 100 1\n  note 1:1 C3 100 2\nend\n", "e.song:3:12:",
       "overlaps the same note on channel 0 at 2:12"},
      // Numbers out of range, however long, and octaves past the note range.
      {"channel 0\n  note 1:1 C357913940 100 1\nend\n", "e.song:2:12:", "octave 357913940 is out of range"},
      {"channel 0\n  on 1:1 B#8 100\nend\n", "e.song:2:10:", "note B#8 is out of range"},
      {"channel 0\n  on 1:1 Cb-2 100\nend\n", "e.song:2:10:", "note Cb-2 is out of range"},
      {"channel 0\n  on 1:1 60 99999999999999999999\nend\n", "e.song:2:13:",
       "velocity 99999999999999999999 is out of range (0 to 127)"},
      {"channel 0\n  on t99999999999 60 100\nend\n", "e.song:2:6:", "tick position 99999999999 is out of range"},
      {"channel 0\n  on 1:1:1e999 60 100\nend\n", "e.song:2:6:", "beat fraction 1e999 is out of range"},
      {"channel 0\n  note t4294967295 60 100 t1\nend\n", "e.song:2:3:", "past the last tick 4294967295"},
      {"pattern p\n  on 1:1 60 1\nend\nchannel 0\n  play p 1:1 100000 1e9\nend\n", "e.song:5:10:",
       "position is out of range"},
      {"pattern p\nend\nchannel 0\n  play p 1:1 100000 1e9\nend\n", "e.song:4:10:", "position is out of range"},
      // What the image would hold that the show's parser refuses.
      {"", "e.song:1:1:", "the song has no patches"},
      {"bank 4 0 0 0\n", "e.song:1:1:", "program 0 at offset 4 runs past the patch bank"},
      {"bank 4 0 0 0 0 0 0 0 0 0 0 0 0 0 0 0 0 0 0 0 0 0 0 0 0 0 0 0 0 0 0 0 0 0 0 0 0 0 0 0 0 0 0 0 0 0 0 0 0 0 0 0 0 0 "
       "0 0 0 0 0 0 0 0 0 0 0 0 0 0 0 0 0 0 0 0 0 0 0 0 0 0 0 0 0 0 0 0 0 0 0 0 0 0 0 0 0 0 0 0\nspeech_bytes 5 0 0 0\n",
       "e.song:2:1:", "speech texts: 5 offsets need 24 bytes"},
      // A song holds at most 262 144 events: a pattern played too often is refused before it expands.
      {"pattern p\n  note 1:1 60 100 t1\n  note 1:1:1/4 62,65 100 t1\n  cc 1 1:1:1/2 64\nend\n"
       "channel 0\n  on t0 50 1\n  play p 1:1 100000 1\nend\n",
       "e.song:8:3:", "playing pattern p 100000 times gives 700000 events, and with the 1 before it the song would have more than 262144"},
  };
  for (const Case& c : cases) {
    std::vector<std::uint8_t> bytes;
    std::string error = compileSongSource(c.source, "e.song", &bytes);
    // rfind with position 0 can match at the start alone, so the message must begin with the
    // position.
    EXPECT_EQ(error.rfind(c.where, 0), 0u) << c.source << " -> " << error;
    EXPECT_NE(error.find(c.what), std::string::npos) << c.source << " -> " << error;
  }
  // ... and a source written out that long: its 262 145th event.
  std::string longSource = minimalBankLine() + "channel 0\n";
  for (std::size_t i = 0; i <= kMaxSongEvents; ++i) longSource += "  on t" + std::to_string(i) + " 60 1\n";
  std::vector<std::uint8_t> bytes;
  EXPECT_EQ(compileSongSource(longSource + "end\n", "e.song", &bytes),
            "e.song:262147:3: the song has more than 262144 events, the most it may hold");
}

}  // namespace
