// Fixed facts of the show's embedded song image (built from song/vextal.song): header, tempo,
// programs per channel, global settings, the kick patch, the bank's routings, the speech text.
// Main thread; reads the image only (how the music sounds is measured on renders, not here).
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <map>
#include <vector>

#include "music/embedded_song.h"
#include "music/song_image.h"

namespace {

struct Event {
  std::uint32_t tick;
  std::uint8_t v0, v1;
};

// Absolute ticks and running values of one planar list.
std::vector<Event> decode(const EventList& list, int values) {
  std::vector<Event> out;
  std::uint32_t tick = 0;
  std::uint8_t a = 0, b = 0;
  for (std::uint32_t i = 0; i < list.count; ++i) {
    tick += list.delta(i);
    a = std::uint8_t(a + list.value(0, i));
    if (values > 1) b = std::uint8_t(b + list.value(1, i));
    out.push_back({tick, a, b});
  }
  return out;
}

class EmbeddedSong : public ::testing::Test {
 protected:
  void SetUp() override {
    std::string error;
    ASSERT_TRUE(parseSongImage(kEmbeddedSong, kEmbeddedSongSize, &image, &error)) << error;
  }
  const std::uint8_t* program(int p) const { return image.patchBank + readU32(image.patchBank + 4 * p); }
  SongImage image;
};

TEST_F(EmbeddedSong, HeaderAndTempo) {
  EXPECT_EQ(image.ticksPerQuarter, 128u);
  ASSERT_EQ(image.tempo.count, 1u);
  EXPECT_EQ(image.tempo.delta(0), 0u);
  EXPECT_EQ(image.tempo.tempo(0), 371519u);
  EXPECT_EQ(image.tempo.signature(0, 0), 4);
  EXPECT_EQ(image.tempo.signature(1, 0), 4);
  EXPECT_EQ(image.tempo.signature(2, 0), 8);
  // The length field is the tick of the last event, 68 601 (448 beats of 60/135 s, 199.1 s).
  EXPECT_EQ(image.lengthTicks, 68601u);
  std::uint32_t last = 0;
  for (const SongChannel& ch : image.channels) {
    if (!ch.used) continue;
    for (int l = 0; l < kListsPerChannel; ++l) {
      std::vector<Event> ev = decode(ch.lists[l], songListValues(l));
      if (!ev.empty()) last = std::max(last, ev.back().tick);
    }
  }
  EXPECT_EQ(last, image.lengthTicks);
}

TEST_F(EmbeddedSong, ChannelsZeroToNinePlayTheirOwnProgramSetAtTicksZeroAndOne) {
  for (int c = 0; c < kSongChannels; ++c) {
    SCOPED_TRACE(c);
    if (c >= 10) {
      EXPECT_FALSE(image.channels[c].used);
      continue;
    }
    ASSERT_TRUE(image.channels[c].used);
    std::vector<Event> programs = decode(image.channels[c].lists[kProgramList], 1);
    ASSERT_EQ(programs.size(), 2u);
    EXPECT_EQ(programs[0].tick, 0u);
    EXPECT_EQ(programs[1].tick, 1u);
    EXPECT_EQ(programs[0].v0, c);
    EXPECT_EQ(programs[1].v0, c);
    EXPECT_EQ(image.channels[c].lists[kBendList].count, 0u);
    // The program change at tick 1 clears controllers 1-6: none may come before it.
    for (int n = 1; n <= 6; ++n)
      for (const Event& e : decode(image.channels[c].lists[kControllerList1 + n - 1], 1)) EXPECT_GE(e.tick, 1u) << "cc" << n;
  }
}

TEST_F(EmbeddedSong, EveryNoteIsReleasedAndNoNoteSoundsTwiceOnAChannel) {
  for (int c = 0; c < 10; ++c) {
    SCOPED_TRACE(c);
    std::map<int, int> held;
    for (const Event& e : decode(image.channels[c].lists[kNoteList], 2)) {
      ASSERT_LT(e.v0, 128);
      ASSERT_LT(e.v1, 128);
      if (e.v1 > 0) {
        EXPECT_EQ(held[e.v0], 0) << "note " << int(e.v0) << " again at tick " << e.tick;
        held[e.v0] = 1;
      } else {
        held[e.v0] = 0;
      }
    }
    for (const auto& [note, on] : held) EXPECT_EQ(on, 0) << "note " << note << " never released";
  }
}

TEST_F(EmbeddedSong, GlobalSettingsAreTheShowsBytes) {
  const std::vector<std::uint8_t> expected = {42, 112, 32, 63, 100, 80, 62, 66, 0, 0, 64, 0,
                                              121, 0, 0, 1, 2, 90, 32, 20, 64, 64, 0};
  ASSERT_EQ(image.globalsSize, expected.size());
  EXPECT_EQ(std::vector<std::uint8_t>(image.globals, image.globals + image.globalsSize), expected);
}

TEST_F(EmbeddedSong, BankHoldsElevenProgramsAndProgramZeroIsTheKick) {
  ASSERT_GE(image.patchBankSize, 44u);
  EXPECT_EQ(readU32(image.patchBank), 44u);  // the offset table of eleven programs
  const std::vector<std::uint8_t> kick = {
      // voice parameters
      64, 64, 3, 0, 64, 64, 64, 126, 0, 0, 64, 54, 32, 126, 0, 0, 64, 64, 32, 126, 1, 126, 0, 0, 64, 0, 0, 64, 0, 46,
      37, 0, 0, 70, 0, 64, 92, 0, 0, 37, 0, 64, 40, 64, 1, 1, 0, 64, 0, 0, 0, 1, 1, 0, 64, 0, 0, 126, 1,
      // channel parameters
      0, 0, 0, 0, 0, 0, 0, 0, 0, 2, 74, 116, 44, 64, 64, 32, 32, 0, 0, 64, 0, 0, 1, 2, 77, 120, 6, 0, 44,
      // voice limit, modulation count and entries
      1, 4, 0, 127, 37, 1, 127, 50, 9, 98, 4, 7, 127, 59};
  ASSERT_LE(readU32(image.patchBank) + kick.size(), image.patchBankSize);
  EXPECT_EQ(std::vector<std::uint8_t>(program(0), program(0) + kick.size()), kick);
}

TEST_F(EmbeddedSong, EveryProgramTakesItsLevelFromVelocityAndControllerSeven) {
  for (int p = 0; p < 11; ++p) {
    SCOPED_TRACE(p);
    std::uint32_t offset = readU32(image.patchBank + 4 * p);
    using namespace patch;
    ASSERT_LE(offset + kProgramHeaderBytes, image.patchBankSize);
    const std::uint8_t* prog = program(p);
    EXPECT_EQ(prog[kVoiceParamCount + kVolume], 0);  // the patch's own channel volume
    EXPECT_GE(prog[kVoiceLimitByte], 1);
    int entries = prog[kModCountByte];
    ASSERT_LE(offset + kProgramHeaderBytes + kModEntryBytes * entries, image.patchBankSize);
    bool velocity = false, volume = false;
    for (int m = 0; m < entries; ++m) {
      const std::uint8_t* e = prog + kProgramHeaderBytes + kModEntryBytes * m;
      // velocity -> envelope 1 amplify, controller 7 -> channel volume, both at full amount
      const bool full = e[kModAmount] == 127;
      if (full && e[kModSource] == kSourceVelocity && e[kModDestination] == kEnv1 + kEnvAmplify) velocity = true;
      if (full && e[kModSource] == event::kVolumeController && e[kModDestination] == kVoiceParamCount + kVolume)
        volume = true;
    }
    EXPECT_TRUE(velocity);
    EXPECT_TRUE(volume);
  }
}

TEST_F(EmbeddedSong, TheOneSpeechText) {
  ASSERT_EQ(image.textCount, 1u);
  EXPECT_STREQ(image.texts[0], "!DHAX_ !kwIH_k !br4AH_UHn !fAA_ks !jAH_mps !OW!vER_ !DHAX_ !lEY!zIY_ !dAA_g ");
  EXPECT_EQ(image.texts[1], nullptr);
}

}  // namespace
