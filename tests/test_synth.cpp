// Synthesizer engine tests: messages, voice allocation and stealing, program changes, the patch
// bank checks, the kick patch and the silent tail, measured on rendered audio. Test thread; each
// case renders at most a few seconds of light audio.
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <limits>

#include "music/kick_patch.h"
#include "support/plain_effects.h"
#include "support/synth_test_kit.h"

using kit::Program;
using kit::Rig;

namespace {

// A plain sine program except for its voice limit and release, so the allocation cases differ in
// nothing but the limit.
Program withLimit(int limit) {
  Program p = kit::sineProgram();
  p.limit = static_cast<std::uint8_t>(limit);
  p.voice[patch::kEnv1 + patch::kEnvRelease] = 40;  // a slow release, so released voices stay
  return p;
}

// Programs: 0 limit 64, 1 limit 1, 2 limit 2, 3 limit 0.
std::vector<Program> allocationBank() { return {withLimit(64), withLimit(1), withLimit(2), withLimit(0)}; }

// Finds the lowest voice that sounds the note for the channel with its gate still on. A released
// voice does not count even while it keeps its owner, so -1 means released, freed or never
// started.
int voiceWithNote(const Synth& s, int channel, int note) {
  for (int v = 0; v < Synth::kVoiceCount; ++v)
    if (s.voiceOwner(v) == channel && s.voice(v).note == note && s.voice(v).gate) return v;
  return -1;
}

}  // namespace

// ---------------------------------------------------------------------------------------------
// Voice allocation and stealing

struct StealStep {
  enum Kind { kOn, kOff, kProgram, kSoundOff } kind;
  // The value is the note for kOn and kOff and the program for kProgram; kSoundOff ignores it.
  int channel, value;
};

struct StealCase {
  const char* name;
  std::vector<StealStep> steps;  // then note 100 on `channel`
  int channel;
  int expectedVoice;             // -1: the note is ignored
};

// GoogleTest picks this overload up by argument-dependent lookup and prints the case name instead
// of the raw bytes of the struct.
void PrintTo(const StealCase& c, std::ostream* os) { *os << c.name; }

class VoiceStealing : public ::testing::TestWithParam<StealCase> {};

// Plays the steps into a fresh engine, starts note 100 and looks for the voice that took it. Steps
// run in table order, which sets the age of each voice.
TEST_P(VoiceStealing, NoteLandsInTheNamedVoice) {
  const StealCase& c = GetParam();
  Rig rig(allocationBank());
  for (const auto& s : c.steps) {
    // The casts are needed because or-ing a status with a channel yields an int, which a braced
    // list of bytes would reject as narrowing. Channel 2 with kProgram and value 2 is sent as
    // 0xC2, 2.
    const auto ch = static_cast<std::uint8_t>(s.channel);
    const auto val = static_cast<std::uint8_t>(s.value);
    switch (s.kind) {
      case StealStep::kOn: rig.send({static_cast<std::uint8_t>(0x90 | ch), val, 100}); break;
      case StealStep::kOff: rig.send({static_cast<std::uint8_t>(0x80 | ch), val, 0}); break;
      case StealStep::kProgram: rig.send({static_cast<std::uint8_t>(0xC0 | ch), val}); break;
      case StealStep::kSoundOff: rig.send({static_cast<std::uint8_t>(0xB0 | ch), 120, 0}); break;
    }
  }
  // The steps use notes from 20 to 83, so note 100 cannot be mistaken for one of theirs.
  rig.send({static_cast<std::uint8_t>(0x90 | c.channel), 100, 100});
  EXPECT_EQ(voiceWithNote(*rig.synth, c.channel, 100), c.expectedVoice) << c.name;
}

namespace {
// Starts consecutive notes. On an empty engine voice i gets firstNote + i, so after fill(0, 64)
// note 40 is in voice 20 and note 30 in voice 10.
std::vector<StealStep> fill(int channel, int count, int firstNote = 20) {
  std::vector<StealStep> s;
  for (int i = 0; i < count; ++i) s.push_back({StealStep::kOn, channel, firstNote + i});
  return s;
}
// Takes its left side by value, so the table can chain set-up steps without changing either
// operand.
std::vector<StealStep> operator+(std::vector<StealStep> a, const std::vector<StealStep>& b) {
  a.insert(a.end(), b.begin(), b.end());
  return a;
}
}  // namespace

// Channels without a program step play program 0, limit 64. In the released case note 40 is let go
// first, yet voice 10 is taken: age counts from the start of the note, not from its release. In
// the first limit 2 case channel 1 fills voices 0 to 2, so channel 2 holds 3 and 4 and loses 3
// although many voices are free. In the last case channel 1 keeps voices 3 and 4 while 0 to 2 are
// free again.
INSTANTIATE_TEST_SUITE_P(
    Table, VoiceStealing,
    ::testing::Values(
        StealCase{"free voice: lowest number", fill(0, 5), 0, 5},
        StealCase{"all 64 held, other channel: oldest of any channel", fill(0, 64), 1, 0},
        StealCase{"all 64 held, released ones: oldest released (10 before 20)",
                  fill(0, 64) + std::vector<StealStep>{{StealStep::kOff, 0, 40}, {StealStep::kOff, 0, 30}},
                  1, 10},
        StealCase{"channel at its limit of 64: its oldest voice", fill(0, 64), 0, 0},
        StealCase{"limit 2: third note steals the channel's oldest",
                  std::vector<StealStep>{{StealStep::kProgram, 2, 2}} + fill(1, 3) + fill(2, 2, 50), 2, 3},
        StealCase{"limit 2: a released voice of the channel goes first",
                  std::vector<StealStep>{{StealStep::kProgram, 2, 2}} + fill(2, 2, 50) +
                      std::vector<StealStep>{{StealStep::kOff, 2, 51}},
                  2, 1},
        StealCase{"limit 1 legato: the same voice", std::vector<StealStep>{{StealStep::kProgram, 3, 1}} + fill(0, 7) + fill(3, 1, 60), 3, 7},
        StealCase{"limit 0: the note is ignored", std::vector<StealStep>{{StealStep::kProgram, 4, 3}}, 4, -1},
        StealCase{"all sound off frees at once: lowest free again",
                  fill(0, 3) + fill(1, 2, 40) + std::vector<StealStep>{{StealStep::kSoundOff, 0, 0}}, 1, 0}));

TEST(VoiceAllocation, LegatoNoteContinuesTheEnvelope) {
  // Limit 1 and note-start mode 0: the second note takes the same voice with its level.
  Program p = kit::sineProgram();
  p.limit = 1;
  p.voice[patch::kNoteStart] = 0;
  p.voice[patch::kEnv1 + patch::kEnvAttack] = 80;  // a slow attack: 2^(7 - 7.5) per block
  Rig rig({p});
  rig.send({0x90, 60, 127});
  // Twenty blocks at 2^-0.5 = 0.707 each bring the level to about 14 of 128, so the second note
  // arrives in the middle of the attack.
  rig.render(128 * 20);
  const float before = rig.synth->voice(0).env[0].level;
  rig.send({0x90, 64, 127});
  EXPECT_EQ(voiceWithNote(*rig.synth, 0, 64), 0);
  // An exact comparison works because nothing is rendered between the two readings; the message
  // itself must leave the level alone.
  EXPECT_EQ(rig.synth->voice(0).env[0].level, before);
  EXPECT_EQ(rig.synth->voice(0).env[0].state, Envelope::kAttack);
}

// ---------------------------------------------------------------------------------------------
// Messages

TEST(Messages, NoteOffReleasesAndTheVoiceEnds) {
  Program p = kit::sineProgram();
  p.voice[patch::kEnv1 + patch::kEnvRelease] = 40;  // release factor 1 - 2^(-11 * 40/128): halves every 7.2 blocks
  Rig rig({p});
  rig.send({0x90, 81, 127});
  const auto held = kit::leftOf(rig.render(4096));
  rig.send({0x80, 81, 0});
  EXPECT_EQ(rig.synth->voice(0).gate, 0);
  // A released voice still belongs to its channel until its envelope has run out.
  EXPECT_EQ(rig.synth->voiceOwner(0), 0);
  // One second is about 344 blocks, well past the 144 that the release needs.
  const auto tail = kit::leftOf(rig.render(44100));
  // The window starts 64 blocks after the release, when the envelope level has halved almost nine
  // times.
  EXPECT_LT(kit::rms(tail, 4096 * 2, 4096), 0.5 * kit::rms(held, 0, 4096));
  // Level 128 falls to 2^-13 after 20 halvings, 144 blocks (0.42 s): then the voice is freed.
  EXPECT_EQ(rig.synth->voiceOwner(0), -1);
}

TEST(Messages, NoteOffForANoteNotSoundingChangesNothing) {
  Rig a({kit::sineProgram()}), b({kit::sineProgram()});
  a.send({0x90, 69, 100});
  b.send({0x90, 69, 100, 0x80, 70, 0, 0x90, 71, 0});  // wrong notes; velocity 0 = note off
  // Both engines get the same audible input, so the samples must match exactly, without a
  // tolerance.
  EXPECT_EQ(a.render(2048), b.render(2048));
  EXPECT_EQ(b.synth->voice(0).gate, 1);
}

TEST(Messages, PitchBendHasNoEffect) {
  Rig a({kit::sineProgram()}), b({kit::sineProgram()});
  a.send({0x90, 69, 100});
  // Bend to the upper end of the range; the later messages go to the lower end and then to the
  // centre.
  b.send({0x90, 69, 100, 0xE0, 0x7F, 0x7F});
  auto x = a.render(1000), y = b.render(1000);
  b.send({0xE0, 0x00, 0x00, 0xE0, 0x00, 0x40});
  a.send({});
  auto x2 = a.render(3000), y2 = b.render(3000);
  EXPECT_EQ(x, y);
  EXPECT_EQ(x2, y2);
  // Two silent engines would also compare equal, so this proves that the note sounds. Note 69 is
  // heard at 220 Hz here.
  EXPECT_NEAR(kit::peakFrequency(kit::leftOf(x2)), 220.0, 2.0);
}

TEST(Messages, RunningStatusCarriesAcrossBuffers) {
  Rig rig({kit::sineProgram()});
  rig.send({0x91, 60, 100});
  // No status byte: the pair is read under the 0x91 left over from the previous buffer, as note 62
  // on channel 1.
  rig.send({62, 100});
  EXPECT_GE(voiceWithNote(*rig.synth, 1, 62), 0);
}

TEST(Messages, DataBeforeAnyStatusEndsTheBuffer) {
  Rig rig({kit::sineProgram()});
  // A new engine has no status to fall back on, so the leading 60 stops the parsing and even the
  // complete note-on behind it is dropped.
  rig.send({60, 100, 0x90, 61, 100});
  EXPECT_EQ(voiceWithNote(*rig.synth, 0, 61), -1);
}

TEST(Messages, ControllersAndProgramChanges) {
  Rig rig({kit::sineProgram(), kit::sineProgram()});
  EXPECT_EQ(rig.synth->controller(3, 7), 127);  // starts at 127
  rig.send({0xB3, 1, 50, 0xB3, 6, 20, 0xB3, 7, 90, 0x93, 60, 100});
  // Same program: no voice freed, controllers 1-6 cleared, 7 kept.
  rig.send({0xC3, 0});
  EXPECT_EQ(rig.synth->controller(3, 1), 0);
  EXPECT_EQ(rig.synth->controller(3, 6), 0);
  EXPECT_EQ(rig.synth->controller(3, 7), 90);
  EXPECT_GE(voiceWithNote(*rig.synth, 3, 60), 0);
  // A program the bank does not hold is ignored entirely.
  rig.send({0xB3, 2, 33, 0xC3, 5});
  // The bank holds programs 0 and 1, so 5 is refused. Controller 2 keeping its 33 shows that the
  // clearing that goes with a program change did not run either.
  EXPECT_EQ(rig.synth->program(3), 0);
  EXPECT_EQ(rig.synth->controller(3, 2), 33);
  EXPECT_GE(voiceWithNote(*rig.synth, 3, 60), 0);
  // Another program: the channel's voices are freed at once.
  rig.send({0xC3, 1});
  EXPECT_EQ(rig.synth->program(3), 1);
  // Both programs hold the same sound, so it is the change of number that frees the voices, not a
  // difference in the patch.
  EXPECT_EQ(voiceWithNote(*rig.synth, 3, 60), -1);
}

TEST(Messages, AllNotesOffReleasesEveryVoiceOfTheChannel) {
  Rig rig({kit::sineProgram()});
  // The pair 64, 100 relies on running status within the buffer and starts a second note on
  // channel 2. Channel 3 is there to show that controller 123 stays within its own channel.
  rig.send({0x92, 60, 100, 64, 100, 0x93, 67, 100, 0xB2, 123, 0});
  EXPECT_EQ(voiceWithNote(*rig.synth, 2, 60), -1);
  EXPECT_EQ(voiceWithNote(*rig.synth, 2, 64), -1);
  EXPECT_GE(voiceWithNote(*rig.synth, 3, 67), 0);
  EXPECT_EQ(rig.synth->voiceOwner(0), 2);  // released, not freed
}

TEST(Messages, StatusFFStartsAfreshAndMutesUntilGlobals) {
  Rig rig({kit::sineProgram()});
  // The reset sits in the middle of the buffer, and the messages behind it are still carried out.
  rig.send({0xB0, 7, 10, 0x90, 69, 100, 0xFF, 0x91, 60, 100});
  // Voice 0 had belonged to channel 0; it could go to channel 1 because the reset emptied all
  // voices.
  EXPECT_EQ(rig.synth->voiceOwner(0), 1);  // the note after the reset took voice 0
  EXPECT_EQ(rig.synth->controller(0, 7), 127);
  const auto muted = rig.render(4096);
  EXPECT_EQ(kit::peakAbs(muted), 0.0);
  const auto g = kit::openGlobals();
  rig.synth->setGlobals(g.data());
  // The note started while muted is heard once the globals arrive, without being sent again.
  EXPECT_GT(kit::peakAbs(rig.render(4096)), 0.1);
}

// ---------------------------------------------------------------------------------------------
// Patch bank checks

TEST(PatchBank, ChecksEveryOffsetAndModulationCount) {
  const auto good = kit::buildBank({kit::sineProgram(), withLimit(3)});
  EXPECT_EQ(Synth::checkPatchBank(good.data(), good.size()), "");

  // A bank opens with four-byte offsets, one per program, and the first offset also marks the end
  // of that table. So a first offset of 0 means no table, and 64 in a five-byte bank points past
  // the end. The last case overwrites the modulation count, which sits just before the two closing
  // entries of three bytes each; 200 entries would need 600 bytes.
  struct Case { const char* name; std::vector<std::uint8_t> bank; const char* mentions; } cases[] = {
      {"empty", {}, "empty"},
      {"three bytes", {4, 0, 0}, "empty"},
      {"zero-sized table", {0, 0, 0, 0, 1, 2, 3}, "table"},
      {"table past the end", {64, 0, 0, 0, 1}, "table"},
      {"program offset past the end", [&] { auto b = good; b[4] = 0xF0; b[5] = 0xFF; return b; }(), "program 1"},
      {"cut program", std::vector<std::uint8_t>(good.begin(), good.end() - 60), "program 1"},
      {"modulation count past the end", [&] { auto b = good; b[b.size() - 3 * 2 - 1] = 200; return b; }(), "modulation"},
  };
  for (const auto& c : cases) {
    const std::string msg = Synth::checkPatchBank(c.bank.empty() ? nullptr : c.bank.data(), c.bank.size());
    EXPECT_NE(msg.find(c.mentions), std::string::npos) << c.name << ": \"" << msg << "\"";
    auto synth = std::make_unique<Synth>();
    synth->initialise(c.bank.empty() ? nullptr : c.bank.data(), c.bank.size(), 44100);
    // A rejected bank yields no programs at all, even in the cases where program 0 is intact and
    // program 1 is the broken one.
    EXPECT_EQ(synth->programCount(), 0) << c.name;
  }
  auto synth = std::make_unique<Synth>();
  synth->initialise(good.data(), good.size(), 44100);
  EXPECT_EQ(synth->programCount(), 2);
}

TEST(PatchBank, AnUnusableBankStaysSilent) {
  // The first offset is 200 in a bank of four bytes, so the table check fails.
  const std::uint8_t bad[] = {200, 0, 0, 0};
  auto synth = std::make_unique<Synth>();
  synth->initialise(bad, sizeof bad, 44100);
  const auto g = kit::openGlobals();
  synth->setGlobals(g.data());
  const std::uint8_t msg[] = {0x90, 60, 100, 0xC0, 0, kEventEnd};
  synth->processEvents(msg);
  // Filled with ones so that the engine has to write the silence; a render that returned early
  // would leave them in place.
  std::vector<float> out(2048, 1.0f);
  // A null right pointer selects interleaved stereo, so 1024 frames fill all 2048 floats, and the
  // final 0 overwrites instead of adding.
  synth->renderFrames(out.data(), 1024, nullptr, 0);
  EXPECT_LT(kit::peakAbs(out), 1e-5);  // at most the reverb's and delay's denormal guard
  EXPECT_EQ(synth->voiceOwner(0), -1);
}

// ---------------------------------------------------------------------------------------------
// Block loop and output layout

TEST(BlockLoop, BlockSizeRoundsHalfToEven) {
  // The two ties give the rule away: rounding half up would yield 129 and 257.
  EXPECT_EQ(RateConstants::forSampleRate(44100).blockSize, 128);  // 128.5 -> 128
  EXPECT_EQ(RateConstants::forSampleRate(88200).blockSize, 256);  // 256.5 -> 256
  EXPECT_EQ(RateConstants::forSampleRate(48000).blockSize, 140);  // 139.8 -> 140
  EXPECT_EQ(RateConstants::forSampleRate(192000).blockSize, 280); // clamped
}

TEST(BlockLoop, PlanarInterleavedAndAddingOutputsAgree) {
  Rig a({kit::sineProgram()}), b({kit::sineProgram()});
  a.send({0x90, 69, 100});
  b.send({0x90, 69, 100});
  // The separate channels start at 0.5, so added output can be told from overwritten output.
  std::vector<float> inter(2 * 1000), l(1000, 0.5f), r(1000, 0.5f);
  // Odd chunk sizes cross block boundaries.
  for (int done = 0; done < 1000; done += 100) a.synth->renderFrames(inter.data() + 2 * done, 100, nullptr, 0);
  // A right pointer selects planar output and the final 1 adds to the buffers. Chunks of 250
  // frames split the 128-frame blocks at other places than chunks of 100, so the rest of a block
  // must carry over between calls.
  for (int done = 0; done < 1000; done += 250) b.synth->renderFrames(l.data() + done, 250, r.data() + done, 1);
  for (int i = 0; i < 1000; ++i) {
    ASSERT_FLOAT_EQ(l[i], inter[2 * i] + 0.5f);
    ASSERT_FLOAT_EQ(r[i], inter[2 * i + 1] + 0.5f);
  }
}

TEST(BlockLoop, PanningIsConstantPower) {
  Program p = kit::sineProgram();
  p.voice[patch::kPan] = 32;  // a quarter: left sqrt(3/4), right sqrt(1/4)
  Rig rig({p});
  rig.send({0x90, 81, 127});
  const auto st = rig.render(8192);
  std::vector<float> l, r;
  // Leaves out the first 4096 frames, so the onset of the note does not enter the ratio.
  for (std::size_t i = 4096; i < 8192; ++i) { l.push_back(st[2 * i]); r.push_back(st[2 * i + 1]); }
  EXPECT_NEAR(kit::rms(r, 0, r.size()) / kit::rms(l, 0, l.size()), std::sqrt(1.0 / 3.0), 0.002);
}

namespace {
// Effects that poison channel 1's block: the engine must drop it and reset that channel.
class PoisonEffects : public SynthEffects {
 public:
  // Does the real work; the overrides forward to it, apart from the two channel and master resets.
  PlainEffects plain;
  int resets = 0;
  void reset(const RateConstants& rc) override { plain.reset(rc); }
  void setGlobals(const float* g) override { plain.setGlobals(g); }
  void updateChannel(int c, const float* p) override { plain.updateChannel(c, p); }
  void processChannel(int c, float* f, int n, const MixBuses& b) override {
    plain.processChannel(c, f, n, b);
    // Set after the normal processing, so the infinity is in the block that the engine gets back.
    // One bad sample is enough to condemn the whole block.
    if (c == 1) f[7] = std::numeric_limits<float>::infinity();
  }
  void distributeChannel(int c, const float* f, int n, MixBuses& b) override { plain.distributeChannel(c, f, n, b); }
  void processSends(MixBuses& b, int n) override { plain.processSends(b, n); }
  void processMaster(float* m, int n) override { plain.processMaster(m, n); }
  // Adds 1 for channel 1 and 0 for the others, so the count shows how often the poisoned channel
  // was reset.
  void resetChannel(int c) override { resets += c == 1; }
  void resetMaster() override {}
};
}  // namespace

TEST(BlockLoop, NonFiniteChannelBlockIsSilencedAndReset) {
  // Declared before the rig so that it is destroyed after it; the engine holds a pointer to it
  // until the last line of the test.
  PoisonEffects fx;
  Rig rig({kit::sineProgram()});
  rig.synth->setEffects(&fx);
  // The globals are set once the replacement effects are in place, so that these receive them too.
  const auto g = kit::openGlobals();
  rig.synth->setGlobals(g.data());
  rig.send({0x90, 69, 100, 0x91, 76, 100});
  const auto out = rig.render(128 * 10);
  for (float v : out) ASSERT_TRUE(std::isfinite(v));
  // Ten blocks were rendered and each of them was poisoned, so one reset is due per block.
  EXPECT_EQ(fx.resets, 10);
  EXPECT_NEAR(kit::peakFrequency(kit::leftOf(out)), 220.0, 3.0);  // channel 0 still plays
  rig.synth->setEffects(nullptr);
}

// ---------------------------------------------------------------------------------------------
// The kick patch and the tail

TEST(KickPatch, IsAShortLowDecayingThump) {
  // A one-program bank holding the kick patch byte for byte, with the show's global settings.
  std::vector<std::uint8_t> bank = {4, 0, 0, 0};
  // The leading offset of 4 points just past the one-entry table, which is where the patch begins.
  bank.insert(bank.end(), std::begin(kKickPatch), std::end(kKickPatch));
  ASSERT_EQ(Synth::checkPatchBank(bank.data(), bank.size()), "");
  auto synth = std::make_unique<Synth>();
  synth->initialise(bank.data(), bank.size(), 44100);
  synth->setGlobals(kGlobalSettings);
  const std::uint8_t on[] = {0xC0, 0, 0x90, 36, 127, kEventEnd};
  synth->processEvents(on);
  std::vector<float> st(2 * 44100);
  // One second of interleaved stereo, hence twice as many floats as frames.
  synth->renderFrames(st.data(), 44100, nullptr, 0);
  const auto x = kit::leftOf(st);

  // Energy well below 200 Hz.
  const std::vector<float> head(x.begin(), x.begin() + 16384);
  // With 16384 samples at 44100 Hz the spectrum bins are about 2.7 Hz apart, fine enough for the
  // limits of 120 and 200 Hz.
  const auto mag = kit::spectrum(head);
  const double low = kit::bandPower(mag, head.size(), 0, 200);
  const double all = kit::bandPower(mag, head.size(), 0, 22050);
  EXPECT_GT(low / all, 0.95);
  EXPECT_LT(kit::peakFrequency(head, 10.0), 120.0);
  // Loud at once, then decaying: 0.5 s later more than 15 dB down, and falling further.
  const double early = kit::rms(x, 0, 2205), mid = kit::rms(x, 22050, 2205), late = kit::rms(x, 39690, 2205);
  // The three windows are 50 ms long and start at 0, 0.5 and 0.9 s. A fall of 15 dB leaves less
  // than 0.178 of the early level.
  EXPECT_GT(early, 0.05);
  EXPECT_LT(20 * std::log10(mid / early), -15.0);
  EXPECT_LT(late, mid);
  // Peak within the first 20 ms.
  std::size_t at = 0;
  // The strict comparison keeps the first of several equal peaks. The limit of 882 samples is 20
  // ms at 44100 Hz.
  for (std::size_t i = 0; i < x.size(); ++i) if (std::fabs(x[i]) > std::fabs(x[at])) at = i;
  EXPECT_LT(at, 882u);
}

TEST(KickPatch, MatchesTheListedBytes) {
  // The kick patch as its sound designer lists it: voice, channel, limit, modulation entries.
  const std::uint8_t listed[] = {
      64, 64, 3, 0, 64, 64, 64, 126, 0, 0, 64, 54, 32, 126, 0, 0, 64, 64, 32, 126, 1, 126, 0, 0, 64, 0,
      0, 64, 0, 46, 37, 0, 0, 70, 0, 64, 92, 0, 0, 37, 0, 64, 40, 64, 1, 1, 0, 64, 0, 0, 0, 1, 1, 0,
      64, 0, 0, 126, 1,
      0, 0, 0, 0, 0, 0, 0, 0, 0, 2, 74, 116, 44, 64, 64, 32, 32, 0, 0, 64, 0, 0, 1, 2, 77, 120, 6, 0, 44,
      1, 4, 0, 127, 37, 1, 127, 50, 9, 98, 4, 7, 127, 59};
  // An assertion, because the comparison after it reads as many bytes as the list has and needs
  // both arrays to be equally long.
  ASSERT_EQ(sizeof listed, sizeof kKickPatch);
  EXPECT_EQ(std::memcmp(listed, kKickPatch, sizeof listed), 0);
  const std::uint8_t globals[] = {42, 112, 32, 63, 100, 80, 62, 66, 0, 0, 64, 0, 121,
                                  0, 0, 1, 2, 90, 32, 20, 64, 64};
  EXPECT_EQ(std::memcmp(globals, kGlobalSettings, sizeof globals), 0);
}

TEST(Silence, FreshEngineGivesDenormalFreeNearZeros) {
  // The reverb and delay feed their denormal guard (2^-18) through; the DC blockers and the
  // equaliser's low cut (time constant 0.37 s) take it out again.
  Rig rig({kit::sineProgram()}, kGlobalSettings);
  const auto head = rig.render(8192);
  // An exact zero passes as well; the check excludes subnormal values, which can slow down
  // floating-point arithmetic.
  for (float v : head) ASSERT_TRUE(std::fabs(v) < 1e-5f && std::fpclassify(v) != FP_SUBNORMAL) << v;
  const auto later = rig.render(44100 * 2);
  for (float v : later) ASSERT_NE(std::fpclassify(v), FP_SUBNORMAL);
  // About 2.2 s have been rendered by now, nearly six time constants of 0.37 s, so what the low
  // cut still lets through has shrunk to roughly 1/370.
  const auto tail = rig.render(4096);
  EXPECT_LT(kit::peakAbs(tail), 1e-7);
}

TEST(Silence, LongTailEndsInDenormalFreeNearZeros) {
  Program p = kit::sineProgram();
  p.voice[patch::oscillator(0) + patch::kOscMode] = 1;   // saw
  p.voice[patch::oscillator(1) + patch::kOscMode] = 4;   // plus noise
  p.voice[patch::oscillator(1) + patch::kOscVolume] = 64;
  p.voice[patch::kFilter1 + patch::kFilterMode] = 6;  // ladder with resonance
  p.voice[patch::kFilter1 + patch::kFilterCutoff] = 90;
  p.voice[patch::kFilter1 + patch::kFilterResonance] = 100;
  p.voice[patch::kEnv1 + patch::kEnvRelease] = 90;  // release of about 0.3 s
  Rig rig({p}, kGlobalSettings);
  rig.send({0x90, 40, 127, 0x90, 47, 127});
  rig.render(22050);
  rig.send({0x80, 40, 0, 0x80, 47, 0});
  const auto tail = rig.render(44100 * 12);
  for (float v : tail) ASSERT_NE(std::fpclassify(v), FP_SUBNORMAL);
  // The voice has ended by itself, so what the last check measures is the remainder in the filters
  // and effects.
  EXPECT_EQ(rig.synth->voiceOwner(0), -1);
  // The samples are interleaved, so these 44100 values are the last half second.
  const std::vector<float> end(tail.end() - 44100, tail.end());
  EXPECT_LT(kit::peakAbs(end), 1e-9);
}

TEST(VoiceAllocation, NoteOnDuringReleaseReturnsToAttackFromTheCurrentLevel) {
  Program p = kit::sineProgram();
  p.limit = 1;
  // The legato test uses mode 0 here; with mode 1 the new note must carry on from the current
  // level as well.
  p.voice[patch::kNoteStart] = 1;
  p.voice[patch::kEnv1 + patch::kEnvRelease] = 60;  // slow release
  p.voice[patch::kEnv1 + patch::kEnvAttack] = 60;  // attack step 2^(7 - 5.625) = 2.59 per block
  Rig rig({p});
  rig.send({0x90, 60, 127});
  // At 2.59 per block the attack reaches 128 in about 50 blocks, so 60 are enough to complete it.
  rig.render(128 * 60);
  rig.send({0x80, 60, 0});
  // Release 60 keeps about 0.972 of the level per block, so ten blocks leave roughly three
  // quarters and the voice is still alive.
  rig.render(128 * 10);
  const float released = rig.synth->voice(0).env[0].level;
  EXPECT_EQ(rig.synth->voice(0).env[0].state, Envelope::kRelease);
  rig.send({0x90, 62, 127});
  // Exactly one block, so that the expected level is the released one plus a single attack step.
  rig.render(128);
  EXPECT_EQ(rig.synth->voice(0).env[0].state, Envelope::kAttack);
  EXPECT_NEAR(rig.synth->voice(0).env[0].level, released + std::exp2(7.0f - 0.09375f * 60), 1e-3);
}

TEST(Routing, AuxBusCarriesLowerChannelsOnly) {
  // Program 0: a sine sending fully to aux A. Program 1: oscillator 1 reads aux A.
  Program sender = kit::sineProgram();
  sender.channel[patch::kAuxASend] = 128 - 1;  // send to aux A: 127/128 * 0.6
  Program reader = kit::sineProgram();
  reader.voice[patch::oscillator(0) + patch::kOscMode] = 6;
  reader.voice[patch::oscillator(0) + patch::kOscVolume] = 127;
  // Channels are worked through in ascending order: channel 1 can read what channel 0 has sent,
  // but not the reverse.
  struct Case { int senderChannel, readerChannel; bool heard; } cases[] = {{0, 1, true}, {1, 0, false}};
  for (const auto& c : cases) {
    Rig rig({sender, reader});
    const auto s = static_cast<std::uint8_t>(c.senderChannel), r = static_cast<std::uint8_t>(c.readerChannel);
    // Controller 7 at 0 silences the sender's direct sound but not its send, so whatever is heard
    // has come through the reader.
    rig.send({static_cast<std::uint8_t>(0xC0 | r), 1, static_cast<std::uint8_t>(0xB0 | s), 7, 0,
              static_cast<std::uint8_t>(0x90 | s), 69, 127, static_cast<std::uint8_t>(0x90 | r), 60, 127});
    const auto x = kit::leftOf(rig.render(1024 + 8192));
    const std::vector<float> tail(x.begin() + 1024, x.end());
    if (c.heard) {
      // The reader plays note 60, yet the peak is at 220 Hz, the pitch of the sender's note 69:
      // the bus signal is passed on, not a tone of its own.
      EXPECT_NEAR(kit::peakFrequency(tail), 220.0, 1.0);
      EXPECT_GT(kit::peakAbs(tail), 0.05);
    } else {
      // The order is checked over many blocks, so a signal arriving one block late would be
      // noticed here.
      EXPECT_LT(kit::peakAbs(tail), 1e-3);
    }
  }
}

TEST(Speech, Channel15GoesThroughTheSpeechSynthesizer) {
  Program p = kit::sineProgram();
  p.voice[patch::oscillator(0) + patch::kOscMode] = 1;  // a saw: plenty of harmonics for the formants
  // Just entry 0 holds a text; the other 63 pointers are null. The table is declared before the
  // rigs and so outlives them.
  const char* texts[64] = {"!AA_ "};
  Rig plain({p}), spoken({p});
  plain.synth->setTexts(texts);
  spoken.synth->setTexts(texts);
  // Status 0x9E addresses channel 14 and 0x9F channel 15. Patch, note and texts are the same, so
  // the channel is the one difference between the rigs.
  plain.send({0x9E, 60, 127});
  spoken.send({0x9F, 60, 127});
  const auto a = plain.render(8192), b = spoken.render(8192);
  // Comes before the comparison because NaN is unequal to everything, itself included, and would
  // make the last check pass for the wrong reason.
  for (float v : b) ASSERT_TRUE(std::isfinite(v));
  EXPECT_NE(a, b);
}
