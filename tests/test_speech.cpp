// Tests of the speech synthesizer: frame and phoneme tables, the text cursor paced by notes,
// controllers, malformed texts, formant peaks measured in the spectrum of rendered vowels, the
// speech channel inside the synthesizer engine, the sung-text song source and what --say renders
// (its WAV through the executable: test_render_audio.cpp).
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <complex>
#include <cstring>
#include <memory>
#include <random>
#include <string>
#include <utility>
#include <vector>

#include "music/music_player.h"
#include "music/song_image.h"
#include "music/speech_hook.h"
#include "music/synth.h"
#include "shell/render_say.h"
#include "song_source.h"
#include "speech/singer_patch.h"
#include "speech/speech_synth.h"
#include "speech/sung_text.h"
#include "support/real_spectrum.h"

using speech::SpeechSynth;

namespace {

constexpr int kBlock = 128;
constexpr float kRate = 44100.0f;

// A synthesizer reading one text from slot 0.
struct Speaker {
  explicit Speaker(const char* text) {
    synth.prepareTables(44100);
    synth.reset();
    slots[0] = text;
    synth.setTexts(slots);
  }
  SpeechSynth synth;
  const char* slots[speech::kTextSlots] = {};
};

// Frame number after each of `ticks` control ticks.
std::vector<int> tickFrames(SpeechSynth& s, int ticks) {
  std::vector<int> frames;
  for (int i = 0; i < ticks; ++i) {
    s.controlTick();
    frames.push_back(s.state().currentFrame);
  }
  return frames;
}

// (frame, ticks) runs of a frame sequence.
std::vector<std::pair<int, int>> runs(const std::vector<int>& frames) {
  std::vector<std::pair<int, int>> out;
  for (int f : frames) {
    if (!out.empty() && out.back().first == f) {
      ++out.back().second;
    } else {
      out.emplace_back(f, 1);
    }
  }
  return out;
}

// Resonance frequency (Hz) held in a resonator's coefficient triple (a, b, c).
float resonatorFrequency(const float* k) {
  const float d = std::sqrt(-k[2]);
  return std::acos(k[1] / (2.0f * d)) * kRate / (2.0f * 3.14159265f);
}

}  // namespace

TEST(SpeechTables, FrameTableDecodesToTheListedFrames) {
  struct Row {
    int frame;
    std::int16_t values[speech::kFrameParams];
  };
  // Rows copied from the frame table (F1 B1 F2 B2 F3 B3 FN AV AH AF AB A1 A2 A3 A4 AN A56 Dur Rank).
  const Row rows[] = {
      {0, {490, 60, 1480, 90, 2500, 150, 270, 62, 0, 0, -19, 64, 64, 47, 40, -16, -1, 4, 2}},
      {12, {280, 60, 1600, 90, 2560, 150, 270, 36, 0, 60, 51, 43, 45, 40, 42, -16, 45, 4, 20}},
      {18, {490, 60, 1480, 90, 2500, 150, 270, 0, 0, 0, -19, -16, -16, -16, -16, -16, -1, 5, 31}},
      {38, {480, 160, 820, 150, 2800, 100, 360, 52, 0, 0, -19, 34, 44, 49, 14, 56, -1, 8, 11}},
      {51, {280, 60, 1420, 90, 2560, 150, 270, 62, 0, 0, -19, 43, 54, 50, 47, 40, -1, 0, 30}},
      {54, {400, 200, 1720, 90, 2620, 220, 270, 0, 32, 60, -19, -16, 42, 42, 54, 50, 45, 12, 18}},
      {65, {250, 60, 2500, 90, 2980, 150, 270, 62, 0, 0, -19, 64, 47, 52, 45, -16, -1, 7, 10}},
      {68, {280, 60, 1720, 90, 2560, 150, 270, 62, 0, 0, -19, 43, 38, 38, 50, 30, 25, 4, 20}},
  };
  speech::FrameTable table;
  speech::decodeFrameTable(table);
  for (const Row& row : rows) {
    for (int i = 0; i < speech::kFrameParams; ++i) {
      EXPECT_EQ(table[row.frame][i], row.values[i]) << "frame " << row.frame << " column " << i;
    }
  }
}

TEST(SpeechTables, PhonemeFrameListsArePaddedWithEndMarks) {
  struct Entry {
    int index;
    const char* name;
    int frames[4];
  };
  const Entry entries[] = {{0, "sil", {50, -1, -1, -1}}, {4, "dh", {12, 51, 13, -1}},
                           {35, "k", {31, 32, 33, -1}},  {50, "j", {29, 30, 51, 30}},
                           {51, " ", {18, -1, -1, -1}}};
  for (const Entry& e : entries) {
    EXPECT_STREQ(speech::kPhonemes[e.index].name, e.name);
    for (int k = 0; k < 4; ++k) EXPECT_EQ(speech::kPhonemes[e.index].frames[k], e.frames[k]) << e.name;
  }
  for (const speech::Phoneme& p : speech::kPhonemes) {
    for (int f : p.frames) {
      EXPECT_GE(f, -1);
      EXPECT_LT(f, speech::kFrameCount);
    }
  }
}

TEST(SpeechCursor, WorkedExampleWaitsAtMarksAndPlaysDhThenAx) {
  Speaker sp("!DHAX_ !kwIH_k");
  SpeechSynth& s = sp.synth;
  s.controlTick();
  EXPECT_EQ(s.state().waitNoteOn, 1);
  EXPECT_EQ(s.state().textPos, sp.slots[0] + 1);
  // Holds at "!" without a note-on: nothing moves.
  EXPECT_EQ(runs(tickFrames(s, 20)), (std::vector<std::pair<int, int>>{{18, 20}}));
  s.noteOn();
  // Speed 3: DH frames 12 (Dur 4), 51 (Dur 0, one step), 13 (Dur 4), then AX frame 0 (Dur 4).
  const std::vector<std::pair<int, int>> expected = {{12, 12}, {51, 3}, {13, 12}, {0, 12 + 30}};
  EXPECT_EQ(runs(tickFrames(s, 69)), expected);
  EXPECT_EQ(s.state().waitNoteOff, 1);
  EXPECT_EQ(*s.state().textPos, ' ');
  s.noteOn();  // a note-on does not release "_"
  EXPECT_EQ(runs(tickFrames(s, 5)), (std::vector<std::pair<int, int>>{{0, 5}}));
  s.noteOff();
  // The space is a pause (frame 18, Dur 5), then "!" stops the cursor again.
  EXPECT_EQ(runs(tickFrames(s, 20)), (std::vector<std::pair<int, int>>{{18, 20}}));
  EXPECT_EQ(s.state().waitNoteOn, 1);
  s.noteOn();
  // k: frames 31 (Dur 8), 32 (Dur 1), 33 (Dur 4); w: 63 (Dur 8); IH: 25 (Dur 6).
  EXPECT_EQ(runs(tickFrames(s, 24 + 3 + 12 + 24 + 18)),
            (std::vector<std::pair<int, int>>{{31, 24}, {32, 3}, {33, 12}, {63, 24}, {25, 18}}));
  s.controlTick();
  EXPECT_EQ(s.state().waitNoteOff, 1);
  s.noteOff();
  // The final k, then the end of the text: back to the start, a pause, then "!".
  EXPECT_EQ(runs(tickFrames(s, 39 + 13)),
            (std::vector<std::pair<int, int>>{{31, 24}, {32, 3}, {33, 12}, {18, 13}}));
  s.controlTick();
  EXPECT_EQ(s.state().waitNoteOn, 1);
  EXPECT_EQ(s.state().textPos, sp.slots[0] + 1);
}

struct Timing {
  const char* text;
  int frame;  // the first frame played
  int ticks;  // how long it lasts at speed 3
  int next;   // the frame after it
};

class SpeechTiming : public ::testing::TestWithParam<Timing> {};

TEST_P(SpeechTiming, FirstFrameLastsItsDurationTimesTheLengthFactor) {
  const Timing& c = GetParam();
  Speaker sp(c.text);
  const auto r = runs(tickFrames(sp.synth, c.ticks + 1));
  ASSERT_EQ(r.size(), 2u) << c.text;
  EXPECT_EQ(r[0], std::make_pair(c.frame, c.ticks)) << c.text;
  EXPECT_EQ(r[1].first, c.next) << c.text;
}

INSTANTIATE_TEST_SUITE_P(
    Texts, SpeechTiming,
    ::testing::Values(Timing{"AHIY", 60, 6 * 3, 17},            // AH: frame 60, Dur 6
                      Timing{"4AHIY", 60, 4 * 6 * 3, 17},       // four times as long
                      Timing{"0AHIY", 60, 6 * 3, 17},           // 0 counts as 1
                      Timing{"12345AHIY", 60, 99 * 6 * 3, 17},  // capped at 99
                      Timing{"ahIY", 60, 6 * 3, 17},            // case is ignored
                      Timing{"aHIY", 60, 6 * 3, 17},
                      Timing{"thIY", 57, 15 * 3, 17},           // "th" before "t"
                      Timing{"THIY", 57, 15 * 3, 17},
                      Timing{"tIY", 56, 6 * 3, 58},             // t: 56, 58, 59
                      Timing{"#AH", 18, 5 * 3, 60},             // unknown: one pause, one character
                      Timing{"?AH", 18, 5 * 3, 60},
                      Timing{"xAH", 18, 5 * 3, 60},
                      Timing{" AH", 18, 5 * 3, 60},
                      Timing{"a1AH", 18, 5 * 3, 60}));          // a lone "a" names no phoneme

TEST(SpeechCursor, UnknownCharacterConsumesExactlyOne) {
  Speaker sp("#%AH!");
  // Two pauses of one step sequence each (frame 18, 5 steps of 3 blocks), then AH.
  std::vector<int> f = tickFrames(sp.synth, 15);
  EXPECT_EQ(sp.synth.state().textPos, sp.slots[0] + 1);
  f = tickFrames(sp.synth, 15);
  EXPECT_EQ(sp.synth.state().textPos, sp.slots[0] + 2);
  sp.synth.controlTick();
  EXPECT_EQ(sp.synth.state().currentFrame, 60);
}

TEST(SpeechCursor, TextWithoutLeadingMarkRepeatsItsFirstPhonemeAtOnce) {
  Speaker sp("AH");
  // AH (18 ticks), then the end: straight back to AH, whose first step lasts one block.
  EXPECT_EQ(runs(tickFrames(sp.synth, 18 + 16)), (std::vector<std::pair<int, int>>{{60, 34}}));
  EXPECT_EQ(sp.synth.state().textPos, sp.slots[0] + 2);
}

TEST(SpeechCursor, NullAndEmptyTextsPlayThePauseForever) {
  for (bool useNull : {true, false}) {
    Speaker sp(useNull ? nullptr : "");
    EXPECT_STREQ(sp.synth.state().textStart, "");
    EXPECT_EQ(runs(tickFrames(sp.synth, 200)), (std::vector<std::pair<int, int>>{{18, 200}}));
    EXPECT_EQ(*sp.synth.state().textPos, '\0');
  }
  SpeechSynth s;
  s.setTexts(nullptr);
  EXPECT_STREQ(s.state().textStart, "");
}

// Heap copy of exactly the text's bytes (with its terminator), so a read beyond it is a fault
// the address sanitizer reports.
std::unique_ptr<char[]> exactCopy(const std::string& text) {
  std::unique_ptr<char[]> copy(new char[text.size() + 1]);
  std::memcpy(copy.get(), text.c_str(), text.size() + 1);
  return copy;
}

// Runs a text for many ticks with notes on and off; the cursor must stay inside it.
void expectCursorStaysInside(const std::string& text) {
  auto copy = exactCopy(text);
  Speaker sp(copy.get());
  SpeechSynth& s = sp.synth;
  s.controller(4, 64);  // one block per step: more text per tick
  for (int tick = 0; tick < 600; ++tick) {
    s.controlTick();
    const speech::SpeechState& st = s.state();
    ASSERT_GE(st.textPos, copy.get()) << text;
    ASSERT_LE(st.textPos, copy.get() + text.size()) << text;
    ASSERT_GE(st.currentFrame, 0) << text;
    ASSERT_LT(st.currentFrame, speech::kFrameCount) << text;
    ASSERT_GE(st.lengthFactor, 0) << text;
    ASSERT_LE(st.lengthFactor, 99) << text;
    if (tick % 7 == 0) s.noteOn();
    if (tick % 11 == 0) s.noteOff();
  }
}

TEST(SpeechCursor, MalformedTextsNeverReadPastTheirEnd) {
  const char* texts[] = {"AA4", "4", "99999999999999999999", "!", "_", "AA!", "j_", "j!", "a", "dh",
                         "!!__", "12!", "12_", "#", "s", "zh", "j", "!DHAX_ !kwIH_k 7"};
  for (const char* t : texts) expectCursorStaysInside(t);
  std::mt19937 rng(5489);
  for (int n = 0; n < 60; ++n) {
    std::string t(1 + rng() % 12, ' ');
    for (char& c : t) c = char(1 + rng() % 255);
    expectCursorStaysInside(t);
  }
}

TEST(SpeechCursor, TrailingDigitsDoNotSkipTheTerminator) {
  // What follows the terminator must never be read: here a "!" that would stop the cursor.
  const char buffer[] = "AA4\0!!!!";
  Speaker sp(buffer);
  std::vector<int> f = tickFrames(sp.synth, 2000);
  EXPECT_EQ(sp.synth.state().waitNoteOn, 0);
  EXPECT_LE(sp.synth.state().textPos, buffer + 3);
  // AA (frame 4, Dur 15) then the pause with the factor 4 (4 x 5 steps), over and over.
  const auto r = runs(f);
  ASSERT_GE(r.size(), 3u);
  EXPECT_EQ(r[0], std::make_pair(4, 45));
  EXPECT_EQ(r[1], std::make_pair(18, 60));
  EXPECT_EQ(r[2].first, 4);
}

TEST(SpeechCursor, DigitsBeforeAMarkKeepTheMark) {
  Speaker sp("AH2!IY");
  const auto r = runs(tickFrames(sp.synth, 18 + 30 + 10));
  EXPECT_EQ(r, (std::vector<std::pair<int, int>>{{60, 18}, {18, 40}}));
  EXPECT_EQ(sp.synth.state().waitNoteOn, 1);
  sp.synth.noteOn();
  sp.synth.controlTick();
  EXPECT_EQ(sp.synth.state().currentFrame, 17);  // IY
}

TEST(SpeechControllers, SpeedFromController4) {
  struct Case {
    int value;
    int speed;
  };
  const Case cases[] = {{63, 1}, {64, 1}, {65, 2}, {70, 7}, {127, 64}};
  for (const Case& c : cases) {
    Speaker sp("AHIY");
    sp.synth.controller(4, c.value);
    EXPECT_EQ(sp.synth.state().speed, c.speed) << c.value;
    // AH lasts 6 steps of `speed` blocks.
    const auto r = runs(tickFrames(sp.synth, 6 * c.speed + 1));
    EXPECT_EQ(r.front(), std::make_pair(60, 6 * c.speed)) << c.value;
  }
}

TEST(SpeechControllers, Controller4At63RendersFiniteSound) {
  Speaker sp("!DHAX_ !kwIH_k ");
  SpeechSynth& s = sp.synth;
  s.controller(4, 63);
  std::vector<float> block(2 * kBlock);
  float peak = 0.0f;
  for (int b = 0; b < 400; ++b) {
    if (b % 40 == 0) s.noteOn();
    if (b % 40 == 20) s.noteOff();
    s.controlTick();
    for (int i = 0; i < kBlock; ++i) block[2 * i] = block[2 * i + 1] = (i % 100 < 50) ? 0.3f : -0.3f;
    s.process(block.data(), kBlock);
    for (float v : block) {
      ASSERT_TRUE(std::isfinite(v)) << "block " << b;
      peak = std::max(peak, std::fabs(v));
    }
  }
  EXPECT_GT(peak, 0.01f);
  EXPECT_LT(peak, 10.0f);
}

TEST(SpeechControllers, Controller4SelectsATextSlotAndLeavesTheWaitFlags) {
  SpeechSynth s;
  const char* slots[speech::kTextSlots] = {};
  slots[0] = "!AH";
  slots[2] = "IY!";
  s.setTexts(slots);
  s.controlTick();
  ASSERT_EQ(s.state().waitNoteOn, 1);
  s.controller(4, 2);
  EXPECT_EQ(s.state().textStart, slots[2]);
  EXPECT_EQ(s.state().currentFrame, 18);
  s.controlTick();
  EXPECT_EQ(s.state().currentFrame, 18) << "still waiting for the note-on";
  s.noteOn();
  s.controlTick();
  EXPECT_EQ(s.state().currentFrame, 17);  // IY
  s.controller(4, 62);                    // an empty slot: the empty text
  EXPECT_STREQ(s.state().textStart, "");
  EXPECT_EQ(runs(tickFrames(s, 50)), (std::vector<std::pair<int, int>>{{18, 50}}));
}

TEST(SpeechControllers, Controller5ScalesEveryFormant) {
  struct Case {
    int value;
    float scale;
  };
  const Case cases[] = {{64, 1.0f}, {0, 0.70710678f}, {127, 1.40656f}};
  for (const Case& c : cases) {
    Speaker sp("IY");
    sp.synth.controller(5, c.value);
    EXPECT_NEAR(sp.synth.state().formantScale, c.scale, 1e-4f);
    tickFrames(sp.synth, 12);  // inside IY: previous frame 18 is too far in rank to blend
    const float* k = sp.synth.state().target;
    const float expected[7] = {270, 250, 2320, 3200, 3200, 4000, 6000};
    for (int r = 0; r < 7; ++r) {
      EXPECT_NEAR(resonatorFrequency(k + 3 * r), expected[r] * c.scale, 2.0f + 0.002f * expected[r])
          << "resonator " << r << " value " << c.value;
    }
  }
}

TEST(SpeechControllers, SpeedChangeInsideASegmentNeverOvershootsTheFrames) {
  // AH (F1 700) to IY (F1 250) blend at equal ranks; raising the speed inside IY leaves the
  // segment's step count behind, and the blend must stay between the two frames.
  Speaker sp("AHIY");
  SpeechSynth& s = sp.synth;
  s.controller(4, 64);
  tickFrames(s, 6 + 2);
  ASSERT_EQ(s.state().currentFrame, 17);
  s.controller(4, 127);
  for (int i = 0; i < 200; ++i) {
    s.controlTick();
    const float f1 = resonatorFrequency(s.state().target + 3);
    ASSERT_GE(f1, 249.0f) << i;
    ASSERT_LE(f1, 701.0f) << i;
    for (float v : s.state().target) ASSERT_TRUE(std::isfinite(v));
  }
}

// Renders a held vowel excited by a pulse train and measures its formant peaks.
struct Vowel {
  const char* text;
  int formantShift;  // controller 5
  float f1, f2;      // the table's first two formant frequencies, scaled by the shift
};

class SpeechVowels : public ::testing::TestWithParam<Vowel> {};

TEST_P(SpeechVowels, FirstTwoFormantsShowAsSpectralPeaks) {
  const Vowel& v = GetParam();
  Speaker sp(v.text);
  SpeechSynth& s = sp.synth;
  s.controller(5, v.formantShift);
  constexpr int kPeriod = 1024;  // 43.07 Hz pulses: the spectrum is sampled every 43 Hz
  constexpr int kSize = 32 * kPeriod;
  std::vector<float> out;
  out.reserve(kSize);
  std::vector<float> block(2 * kBlock);
  long sample = 0;
  s.controlTick();
  s.noteOn();
  for (int b = 0; out.size() < std::size_t(kSize); ++b) {
    s.controlTick();
    for (int i = 0; i < kBlock; ++i, ++sample) {
      block[2 * i] = block[2 * i + 1] = (sample % kPeriod == 0) ? 1.0f : 0.0f;
    }
    s.process(block.data(), kBlock);
    // Measure once the cursor holds at "_" and the filters have settled.
    if (s.state().waitNoteOff && b > 120) {
      for (int i = 0; i < kBlock && out.size() < std::size_t(kSize); ++i) out.push_back(block[2 * i]);
    }
  }
  const std::vector<std::complex<float>> spectrum = testfft::realSpectrum(out);
  // Harmonic h sits exactly on bin 32 h.
  const int harmonics = kSize / 2 / 32;
  std::vector<float> level(harmonics);
  for (int h = 1; h < harmonics; ++h) {
    const std::complex<float>& c = spectrum[32 * h];
    level[h] = std::sqrt(c.real() * c.real() + c.imag() * c.imag());
  }
  const float spacing = kRate / kPeriod;
  // Local maxima of the envelope within 40 dB of its top, from low to high.
  float top = 0.0f;
  for (float l : level) top = std::max(top, l);
  std::vector<float> peaks;
  for (int h = 2; h + 1 < harmonics; ++h) {
    if (level[h] > level[h - 1] && level[h] >= level[h + 1] && level[h] > top * 0.01f) {
      peaks.push_back(h * spacing);
    }
  }
  // The two lowest peaks are the first two formants, within a harmonic's spacing.
  ASSERT_GE(peaks.size(), 2u) << v.text;
  EXPECT_NEAR(peaks[0], v.f1, std::max(spacing, 0.03f * v.f1)) << v.text;
  EXPECT_NEAR(peaks[1], v.f2, std::max(spacing, 0.03f * v.f2)) << v.text;
}

INSTANTIATE_TEST_SUITE_P(Vowels, SpeechVowels,
                         ::testing::Values(Vowel{"!IY_", 64, 250, 2320}, Vowel{"!EH_", 64, 640, 2020},
                                           Vowel{"!IH_", 64, 400, 2080}, Vowel{"!AH_", 64, 700, 1360},
                                           Vowel{"!UW_", 64, 250, 880}, Vowel{"!ER_", 64, 580, 1420},
                                           Vowel{"!AE_", 64, 790, 1780},
                                           // controller 5 at 0 lowers every formant by 2^(-1/2)
                                           Vowel{"!IY_", 0, 250 * 0.70710678f, 2320 * 0.70710678f},
                                           Vowel{"!AH_", 127, 700 * 1.40656f, 1360 * 1.40656f}));

TEST(SungText, WorkedExampleGetsOneNotePerWord) {
  speech::SingingStyle style;
  style.holdBlocks = 40;
  style.tailBlocks = 100;
  const speech::SungText plan = speech::planSungText("!DHAX_ !kwIH_k", style);
  // Block 0 stops at "!"; DH and AX take 39 blocks, "_" stops at block 40 and is held 40
  // blocks; the pause takes 15, "!" stops at B + 15; k w IH take 81, then "_" again; the last
  // k takes 39 blocks and the cursor returns to the start one block later.
  const int b = 40 + 40;
  const int c = b + 16 + 81 + 40;
  ASSERT_EQ(plan.notes.size(), 2u);
  EXPECT_EQ(plan.notes[0].startBlock, 1);
  EXPECT_EQ(plan.notes[0].endBlock, b);
  EXPECT_EQ(plan.notes[1].startBlock, b + 16);
  EXPECT_EQ(plan.notes[1].endBlock, c);
  EXPECT_EQ(plan.lengthBlocks, c + 40 + 100);
}

TEST(SungText, TextsWithoutMarksAreOneHeldNote) {
  const speech::SungText plan = speech::planSungText("AHIY");
  ASSERT_EQ(plan.notes.size(), 1u);
  EXPECT_EQ(plan.notes[0].startBlock, 0);
  // AH 18 blocks, IY 21, then back to the start.
  EXPECT_EQ(plan.notes[0].endBlock, 18 + 21 + 1);
  EXPECT_TRUE(speech::planSungText("").notes.empty());
  // A syllable mark inside a word strikes a new note at once.
  const speech::SungText two = speech::planSungText("!OW!vER_ ");
  ASSERT_EQ(two.notes.size(), 2u);
  EXPECT_EQ(two.notes[0].endBlock, two.notes[1].startBlock);
}

// The speech synthesizer inside the synthesizer engine, sung by the singer patch on channel 15.
struct SpeechRig {
  explicit SpeechRig(const char* text) {
    synth->setSpeech(&speech);
    synth->initialise(speech::kSingerBank, sizeof speech::kSingerBank, 44100);
    std::uint8_t globals[kGlobalParamCount] = {};
    globals[patch::kMasterHighCut] = 127;  // master equaliser open
    synth->setGlobals(globals);
    slots[0] = text;
    synth->setTexts(slots);
  }
  void send(std::vector<std::uint8_t> bytes) {
    bytes.push_back(kEventEnd);
    synth->processEvents(bytes.data());
  }
  // Left channel of `blocks` blocks.
  std::vector<float> render(int blocks) {
    std::vector<float> st(2 * kBlock * std::size_t(blocks));
    synth->renderFrames(st.data(), kBlock * blocks, nullptr, 0);
    std::vector<float> left(kBlock * std::size_t(blocks));
    for (std::size_t i = 0; i < left.size(); ++i) left[i] = st[2 * i];
    return left;
  }
  const speech::SpeechState& state() const { return speech.synth().state(); }
  std::unique_ptr<Synth> synth = std::make_unique<Synth>();
  SpeechHook speech;
  const char* slots[speech::kTextSlots] = {};
};

double rmsOf(const std::vector<float>& x) {
  double s = 0;
  for (float v : x) s += double(v) * v;
  return x.empty() ? 0.0 : std::sqrt(s / double(x.size()));
}

TEST(SpeechInEngine, SilentWithoutVoicesOnChannel15EvenWhileTheTextAdvances) {
  SpeechRig rig("AHIY");
  // Silent but for the effects' denormal guard (2^-18 added inside their feedback paths).
  const std::vector<float> out = rig.render(30);
  for (float v : out) ASSERT_LT(std::fabs(v), 1e-5f);
  EXPECT_EQ(rig.state().currentFrame, 17) << "the cursor moved on to IY";
  // A voice on another channel is not speech: the cursor's channel stays silent too.
  rig.send({0x90, 60, 100});
  EXPECT_GT(rmsOf(rig.render(20)), 0.01);
}

TEST(SpeechInEngine, NotesOnChannel15PaceTheTextAndSingIt) {
  SpeechRig rig("!AH_ ");
  EXPECT_LT(rmsOf(rig.render(10)), 1e-5);
  EXPECT_EQ(rig.state().waitNoteOn, 1);
  rig.send({0x9F, 48, 100});
  const std::vector<float> sung = rig.render(40);
  EXPECT_EQ(rig.state().waitNoteOff, 1);
  EXPECT_GT(rmsOf(sung), 0.005);
  rig.send({0x8F, 48, 0});
  rig.render(1);
  EXPECT_EQ(rig.state().waitNoteOff, 0);
  // All notes off also releases "_".
  SpeechRig other("!AH_ ");
  other.render(1);
  other.send({0x9F, 48, 100});
  other.render(30);
  ASSERT_EQ(other.state().waitNoteOff, 1);
  other.send({0xBF, 123, 0});
  EXPECT_EQ(other.state().waitNoteOff, 0);
}

TEST(SpeechInEngine, ControllersOfChannel15ReachTheSpeech) {
  SpeechRig rig("AHIY");
  rig.send({0xBF, 4, 63, 0xBF, 5, 0});
  EXPECT_EQ(rig.state().speed, 1);
  EXPECT_NEAR(rig.state().formantScale, 0.70710678f, 1e-5f);
  rig.send({0x9F, 48, 100});
  const std::vector<float> out = rig.render(200);
  for (float v : out) ASSERT_TRUE(std::isfinite(v));
  EXPECT_GT(rmsOf(out), 0.005);
  // Controllers of other channels do not.
  rig.send({0xBE, 4, 70});
  EXPECT_EQ(rig.state().speed, 1);
}

TEST(SpeechInEngine, ReinitialisationEmptiesTheTexts) {
  SpeechRig rig("!AH_");
  rig.send({0xFF});
  EXPECT_STREQ(rig.state().textStart, "");
  EXPECT_EQ(rig.state().speed, 3);
}

TEST(SpeechInEngine, HeldVowelShowsItsFormantsOverTheSawHarmonics) {
  struct Case {
    const char* text;
    float f1, f2;
  };
  const Case cases[] = {{"!IY_", 250, 2320}, {"!AH_", 700, 1360}, {"!UW_", 250, 880},
                        {"!EH_", 640, 2020}, {"!ER_", 580, 1420}, {"!AE_", 790, 1780}};
  for (const Case& c : cases) {
    SpeechRig rig(c.text);
    rig.render(1);
    rig.send({0x9F, 48, 100});  // 65.4 Hz
    rig.render(100);
    ASSERT_EQ(rig.state().waitNoteOff, 1);
    constexpr int kSize = 1 << 15;
    std::vector<float> x = rig.render(kSize / kBlock);
    for (int i = 0; i < kSize; ++i) x[i] *= float(0.5 - 0.5 * std::cos(2.0 * M_PI * i / kSize));
    const std::vector<std::complex<float>> spectrum = testfft::realSpectrum(x);
    // The envelope: the strongest bin around each harmonic of the note.
    const float f0 = 130.81278f / 2.0f;
    const float binHz = kRate / kSize;
    std::vector<float> envelope;
    for (int h = 1; h * f0 < 5000.0f; ++h) {
      const int centre = int(std::lround(h * f0 / binHz));
      float best = 0.0f;
      for (int k = centre - 4; k <= centre + 4; ++k)
        best = std::max(best, std::hypot(spectrum[k].real(), spectrum[k].imag()));
      envelope.push_back(best * float(h));  // the saw's harmonics fall as 1/h
    }
    // The two strongest local maxima below 3 kHz, in order of frequency.
    std::vector<std::pair<float, float>> maxima;  // (level, frequency)
    for (std::size_t i = 1; i + 1 < envelope.size() && float(i + 1) * f0 < 3000.0f; ++i) {
      if (envelope[i] > envelope[i - 1] && envelope[i] >= envelope[i + 1]) {
        maxima.emplace_back(envelope[i], float(i + 1) * f0);
      }
    }
    ASSERT_GE(maxima.size(), 2u) << c.text;
    std::sort(maxima.rbegin(), maxima.rend());
    const float peaks[2] = {std::min(maxima[0].second, maxima[1].second),
                            std::max(maxima[0].second, maxima[1].second)};
    EXPECT_NEAR(peaks[0], c.f1, f0) << c.text;
    EXPECT_NEAR(peaks[1], c.f2, f0) << c.text;
  }
}

std::string readFile(const std::string& path) {
  std::FILE* f = std::fopen(path.c_str(), "rb");
  std::string text;
  if (!f) return text;
  char buffer[4096];
  for (std::size_t n; (n = std::fread(buffer, 1, sizeof buffer, f)) > 0;) text.append(buffer, n);
  std::fclose(f);
  return text;
}

TEST(SpeechSong, SongSourceSingsTheShippedTextOnChannel15LikeSay) {
  const std::string source = readFile(std::string(VEXTAL_TEST_DATA) + "/sung_text.song");
  ASSERT_FALSE(source.empty());
  std::vector<std::uint8_t> bytes;
  ASSERT_EQ(compileSongSource(source, "sung_text.song", &bytes), "");
  SongImage image;
  std::string error;
  ASSERT_TRUE(parseSongImage(bytes.data(), bytes.size(), &image, &error)) << error;
  const char* shipped = "!DHAX_ !kwIH_k !br4AH_UHn !fAA_ks !jAH_mps !OW!vER_ !DHAX_ !lEY!zIY_ !dAA_g ";
  ASSERT_STREQ(image.texts[0], shipped);

  auto synth = std::make_unique<Synth>();
  SpeechHook speechModule;
  synth->setSpeech(&speechModule);
  auto player = std::make_unique<MusicPlayer>();
  player->attach(&image, synth.get());
  player->restart();
  const speech::SungText plan = speech::planSungText(shipped);
  std::vector<float> song(2 * std::size_t(kBlock) * plan.lengthBlocks);
  player->render(song.data(), std::uint32_t(song.size() / 2));

  // The notes led the cursor once through the text: it waits at the first "!" again.
  const speech::SpeechState& st = speechModule.synth().state();
  EXPECT_EQ(st.textPos, image.texts[0] + 1);
  EXPECT_EQ(st.waitNoteOn, 1);
  EXPECT_GT(rmsOf(song), 0.005);
  // The same as --say renders from the text alone (ticks of this tempo fall on block starts).
  const std::vector<float> said = renderSungText(shipped, image.globals);
  ASSERT_EQ(said.size(), song.size());
  float largest = 0.0f;
  for (std::size_t i = 0; i < song.size(); ++i) largest = std::max(largest, std::fabs(song[i] - said[i]));
  EXPECT_LT(largest, 1e-6f);
}
