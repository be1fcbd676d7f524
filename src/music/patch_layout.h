// Where every byte of a patch program, of the global settings and of a channel message buffer
// lives: voice parameters, channel parameters, global settings, the program header, modulation
// entries, the speech channel and the event bytes, with the song source's parameter names. Header
// only; read-only constants for any thread.
#pragma once
#include <cstdint>

// Parameters of one program and the global settings, as the synthesizer reads them.
constexpr int kVoiceParamCount = 59;
constexpr int kChannelParamCount = 29;
constexpr int kGlobalParamCount = 22;

// Event bytes of a message buffer: it ends with kEventEnd; kEventReset starts the synthesizer afresh.
constexpr std::uint8_t kEventEnd = 0xFD;
constexpr std::uint8_t kEventReset = 0xFF;

// Reads a little-endian u32 (program offsets, and every count and length of the song image).
inline std::uint32_t readU32(const std::uint8_t* p) {
  return std::uint32_t(p[0]) | std::uint32_t(p[1]) << 8 | std::uint32_t(p[2]) << 16 | std::uint32_t(p[3]) << 24;
}

// Channel messages: status bytes (ORed with the channel), the controllers the synthesizer knows,
// and the channel whose notes and controllers 1-7 also drive the speech synthesizer.
namespace event {
constexpr std::uint8_t kNoteOff = 0x80;
constexpr std::uint8_t kNoteOn = 0x90;
constexpr std::uint8_t kControlChange = 0xB0;
constexpr std::uint8_t kProgramChange = 0xC0;
constexpr std::uint8_t kChannelPressure = 0xD0;
constexpr std::uint8_t kPitchBend = 0xE0;
constexpr std::uint8_t kSystem = 0xF0;
// The message kind of a status byte: bits 4-6 (kNoteOn -> 1, kProgramChange -> 4, ...).
constexpr int kindOf(std::uint8_t status) { return (status >> 4) & 7; }
constexpr int kFirstController = 1;     // controllers 1-7 are kept per channel
constexpr int kLastController = 7;
constexpr int kVolumeController = 7;    // starts at 127
constexpr int kAllSoundOff = 120;
constexpr int kAllNotesOff = 123;       // and every controller above
constexpr int kSpeechChannel = 15;
}  // namespace event

namespace patch {

// Fields of the modules a voice or channel block repeats, relative to the block's first byte.
enum OscillatorField : int { kOscMode, kOscRing, kOscTranspose, kOscDetune, kOscColour, kOscVolume, kOscFields };
enum FilterField : int { kFilterMode, kFilterCutoff, kFilterResonance, kFilterFields };
enum DistortionField : int { kDistMode, kDistGain, kDistParam1, kDistParam2, kDistFields };
// clang-format off
enum EnvelopeField : int {
  kEnvAttack, kEnvDecay, kEnvSustain, kEnvSustainTime, kEnvRelease, kEnvAmplify, kEnvFields
};
enum LfoField : int {
  kLfoWaveform, kLfoKeySync, kLfoOneShot, kLfoRate, kLfoStartPhase, kLfoPolarity, kLfoAmplify, kLfoFields
};
// The chorus of a channel and the global delay share one modulated-delay layout.
enum ModDelayField : int {
  kDelayAmount, kDelayFeedback, kDelayLeft, kDelayRight, kDelayRate, kDelayDepth, kDelayPhase, kDelayFields
};
enum CompressorField : int {
  kCompMode, kCompStereo, kCompAutoGain, kCompLookahead, kCompThreshold, kCompRatio, kCompAttack, kCompRelease,
  kCompGain, kCompFields
};
// clang-format on
enum ReverbField : int { kReverbTime, kReverbDamping, kReverbLowCut, kReverbGain, kReverbFields };

// Voice parameters: bytes 0-58 of a program.
enum VoiceParam : int {
  kPan = 0,
  kTranspose = 1,
  kOsc1 = 2,  // three oscillator blocks of kOscFields
  kFilter1 = kOsc1 + 3 * kOscFields,  // 20
  kFilter2 = kFilter1 + kFilterFields,
  kFilterRouting = kFilter2 + kFilterFields,  // 26
  kFilterBalance,
  kVoiceDistortion,  // 28
  kEnv1 = kVoiceDistortion + kDistFields,  // 32
  kEnv2 = kEnv1 + kEnvFields,
  kLfo1 = kEnv2 + kEnvFields,  // 44
  kLfo2 = kLfo1 + kLfoFields,
  kNoteStart = kLfo2 + kLfoFields,  // 58
};
static_assert(kNoteStart + 1 == kVoiceParamCount, "the voice parameters fill 59 bytes");
constexpr int oscillator(int k) { return kOsc1 + kOscFields * k; }  // first byte of oscillator k (0-2)

// Channel parameters: bytes 59-87 of a program, numbered from the first channel byte.
enum ChannelParam : int {
  kVolume = 0,
  kAuxAReceive,
  kAuxBReceive,
  kAuxASend,
  kAuxBSend,
  kReverbSend,
  kDelaySend,
  kEffectOrder,
  kBassBoost,  // 8
  kChannelDistortion,  // 9
  kChorus = kChannelDistortion + kDistFields,  // 13
  kCompressor = kChorus + kDelayFields,  // 20
};
static_assert(kCompressor + kCompFields == kChannelParamCount, "the channel parameters fill 29 bytes");

// Global settings.
enum GlobalSetting : int {
  kReverb = 0,
  kGlobalDelay = kReverb + kReverbFields,  // 4
  kMasterLowCut = kGlobalDelay + kDelayFields,  // 11
  kMasterHighCut,
  kMasterCompressor,  // 13
};
static_assert(kMasterCompressor + kCompFields == kGlobalParamCount, "the global settings fill 22 bytes");

// A program: the voice and channel parameters, the voice limit, the modulation entry count, then
// the entries of three bytes (source, amount, destination). A patch bank starts with a table of
// u32 program offsets; the first offset is the table's size.
constexpr int kVoiceLimitByte = kVoiceParamCount + kChannelParamCount;  // 88
constexpr int kModCountByte = kVoiceLimitByte + 1;                      // 89
constexpr int kProgramHeaderBytes = kModCountByte + 1;                  // 90
constexpr int kModEntryBytes = 3;
enum ModEntryField : int { kModSource, kModAmount, kModDestination };
// Destinations run over both blocks: a channel parameter d is destination kVoiceParamCount + d.
constexpr int kParameterCount = kVoiceParamCount + kChannelParamCount;

// Modulation sources.
enum ModSource : int {
  kSourceVelocity = 0,
  kSourceController1 = 1,  // controllers 1-7 are sources 1-7
  kSourceEnv1 = 8,
  kSourceEnv2,
  kSourceLfo1,
  kSourceLfo2,
  kSourceNote,  // 12 and above
  kModSourceCount
};

// Parameter names of the song source, by destination: voice parameters, then channel parameters.
// clang-format off
inline constexpr const char* kParameterNames[kParameterCount] = {
    "pan", "transpose",
    "osc1.mode", "osc1.ring", "osc1.transpose", "osc1.detune", "osc1.colour", "osc1.volume",
    "osc2.mode", "osc2.ring", "osc2.transpose", "osc2.detune", "osc2.colour", "osc2.volume",
    "osc3.mode", "osc3.ring", "osc3.transpose", "osc3.detune", "osc3.colour", "osc3.volume",
    "filter1.mode", "filter1.cutoff", "filter1.resonance",
    "filter2.mode", "filter2.cutoff", "filter2.resonance",
    "filter.routing", "filter.balance",
    "dist.mode", "dist.gain", "dist.param1", "dist.param2",
    "env1.attack", "env1.decay", "env1.sustain", "env1.sustain_time", "env1.release", "env1.amplify",
    "env2.attack", "env2.decay", "env2.sustain", "env2.sustain_time", "env2.release", "env2.amplify",
    "lfo1.waveform", "lfo1.key_sync", "lfo1.one_shot", "lfo1.rate", "lfo1.start_phase", "lfo1.polarity", "lfo1.amplify",
    "lfo2.waveform", "lfo2.key_sync", "lfo2.one_shot", "lfo2.rate", "lfo2.start_phase", "lfo2.polarity", "lfo2.amplify",
    "note_start",
    "volume", "aux_a.receive", "aux_b.receive", "aux_a.send", "aux_b.send", "reverb.send", "delay.send",
    "fx_order", "bass_boost",
    "cdist.mode", "cdist.gain", "cdist.param1", "cdist.param2",
    "chorus.amount", "chorus.feedback", "chorus.left_delay", "chorus.right_delay", "chorus.rate", "chorus.depth",
    "chorus.phase",
    "comp.mode", "comp.stereo", "comp.auto_gain", "comp.lookahead", "comp.threshold", "comp.ratio", "comp.attack",
    "comp.release", "comp.gain",
};
// clang-format on
// Modulation source names of the song source, by source number.
inline constexpr const char* kSourceNames[kModSourceCount] = {
    "velocity", "cc1", "cc2", "cc3", "cc4", "cc5", "cc6", "cc7", "env1", "env2", "lfo1", "lfo2", "note"};

}  // namespace patch
