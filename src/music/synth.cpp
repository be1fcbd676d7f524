// Synthesizer engine: patch bank checks, channel messages, voice allocation, modulation matrix
// and the block loop. Audio feeder thread.
#include "music/synth.h"

#include <cmath>
#include <cstring>

#include "dsp/dsp_math.h"
#include "music/atan_lanes.h"
#include "music/patch_layout.h"

namespace {

using patch::kModCountByte;
using patch::kModEntryBytes;
using patch::kProgramHeaderBytes;

// The first fault of a patch bank, found without allocating (the audio thread walks banks too).
struct BankFault {
  enum Kind { kNone, kEmpty, kEmptyTable, kTablePastEnd, kProgramPastEnd, kEntriesPastEnd } kind = kNone;
  std::uint64_t value = 0;    // the table size, or the program's entry count
  std::uint64_t program = 0;
  std::uint64_t offset = 0;
};

// Walks the offset table and every program's header and modulation entries. Returns the number
// of programs, or 0 with the fault in *fault.
int walkPatchBank(const std::uint8_t* bank, std::size_t size, BankFault* fault) {
  *fault = BankFault{};
  if (bank == nullptr || size < 4) {
    fault->kind = BankFault::kEmpty;
    return 0;
  }
  const std::uint64_t table = readU32(bank);
  fault->value = table;
  if (table < 4 || table > size) {
    fault->kind = table < 4 ? BankFault::kEmptyTable : BankFault::kTablePastEnd;
    return 0;
  }
  for (std::uint64_t p = 0; p < table / 4; ++p) {
    const std::uint64_t offset = readU32(bank + 4 * p);
    fault->program = p;
    fault->offset = offset;
    if (offset + kProgramHeaderBytes > size) {
      fault->kind = BankFault::kProgramPastEnd;
      return 0;
    }
    fault->value = bank[offset + kModCountByte];
    if (offset + kProgramHeaderBytes + kModEntryBytes * fault->value > size) {
      fault->kind = BankFault::kEntriesPastEnd;
      return 0;
    }
  }
  *fault = BankFault{};
  return static_cast<int>(table / 4);
}

}  // namespace

std::string Synth::checkPatchBank(const std::uint8_t* bank, std::size_t size) {
  BankFault f;
  walkPatchBank(bank, size, &f);
  const std::string bankSize = std::to_string(size) + " bytes";
  const std::string program = "program " + std::to_string(f.program) + " at offset " + std::to_string(f.offset);
  switch (f.kind) {
    case BankFault::kNone: return "";
    case BankFault::kEmpty: return "the patch bank is empty (" + bankSize + ")";
    case BankFault::kEmptyTable:
      return "the patch bank's offset table is empty (first offset " + std::to_string(f.value) + ")";
    case BankFault::kTablePastEnd:
      return "the patch bank's offset table of " + std::to_string(f.value) + " bytes runs past the bank of " + bankSize;
    case BankFault::kProgramPastEnd: return program + " runs past the patch bank of " + bankSize;
    case BankFault::kEntriesPastEnd:
      return program + ": its " + std::to_string(f.value) + " modulation entries run past the patch bank of " +
             bankSize;
  }
  return "";
}

void Synth::setEffects(SynthEffects* effects) {
  effects_ = effects;
  if (ready_) effectsHook()->reset(rc_);
}

void Synth::setSpeech(SynthSpeech* speech) {
  speech_ = speech;
  if (ready_) speechHook()->reset(rc_);
}

void Synth::initialise(const std::uint8_t* patchBank, std::size_t patchBankSize, int sampleRate) {
  patchBank_ = patchBank;
  patchBankSize_ = patchBankSize;
  // An unusable bank leaves the engine running but every note-on ignored.
  BankFault fault;
  programCount_ = walkPatchBank(patchBank, patchBankSize, &fault);
  sampleRate_ = sampleRate;
  rc_ = RateConstants::forSampleRate(sampleRate);
  ready_ = sampleRate > 0;

  runningStatus_ = 0;
  noteCounter_ = 0;
  blockLeft_ = 0;
  std::memset(voiceAge_, 0, sizeof voiceAge_);
  std::memset(lastVoice_, 0, sizeof lastVoice_);
  std::memset(channelState_, 0, sizeof channelState_);
  std::memset(voiceParams_, 0, sizeof voiceParams_);
  std::memset(channelParams_, 0, sizeof channelParams_);
  std::memset(globalParams_, 0, sizeof globalParams_);
  for (int v = 0; v < kVoiceCount; ++v) {
    voiceChannel_[v] = -1;
    voices_[v] = Voice{};
    voices_[v].reset();
  }
  for (auto& s : channelState_) s[event::kVolumeController] = 127;
  masterDc_.reset();
  masterEq_.reset();
  std::memset(master_, 0, sizeof master_);
  effectsHook()->reset(rc_);
  speechHook()->reset(rc_);
}

void Synth::setGlobals(const std::uint8_t* bytes) {
  if (bytes == nullptr) return;
  for (int i = 0; i < kGlobalParamCount; ++i) globalParams_[i] = static_cast<float>(bytes[i]);
  effectsHook()->setGlobals(globalParams_);
  masterEq_.setSettings(globalParams_[patch::kMasterLowCut], globalParams_[patch::kMasterHighCut]);
}

void Synth::setTexts(const char* const* slots) { speechHook()->setTexts(slots); }

const std::uint8_t* Synth::programData(int program) const {
  if (program < 0 || program >= programCount_) return nullptr;
  return patchBank_ + readU32(patchBank_ + 4 * program);
}

// ---------------------------------------------------------------------------------------------
// Event input

void Synth::processEvents(const std::uint8_t* bytes) {
  if (bytes == nullptr) return;
  std::size_t i = 0;
  for (;;) {
    std::uint8_t b = bytes[i++];
    if (b & 0x80) {
      if (b == kEventEnd) return;
      runningStatus_ = b;
      if ((b & 0xF0) == event::kSystem) {
        // System messages carry no data bytes; kEventReset starts the synthesizer afresh.
        if (b == kEventReset && ready_) initialise(patchBank_, patchBankSize_, sampleRate_);
      }
      continue;
    }
    if (!(runningStatus_ & 0x80)) return;  // data before any status
    const std::uint8_t status = static_cast<std::uint8_t>(runningStatus_);
    const int type = event::kindOf(status);
    if (type == event::kindOf(event::kSystem)) continue;  // stray data after a system message
    // Program change and channel pressure take one data byte.
    const bool two = type != event::kindOf(event::kProgramChange) && type != event::kindOf(event::kChannelPressure);
    std::uint8_t d2 = 0;
    if (two) {
      if (bytes[i] & 0x80) continue;  // truncated message: the status byte is read next
      d2 = bytes[i++];
    }
    if (ready_) handleMessage(status, b, d2);
  }
}

void Synth::handleMessage(std::uint8_t status, std::uint8_t d1, std::uint8_t d2) {
  const int c = status & 0x0F;
  const bool speech = c == event::kSpeechChannel;
  switch (event::kindOf(status)) {
    case event::kindOf(event::kNoteOff):
      if (speech) speechHook()->noteOff();
      noteOff(c, d1);
      break;
    case event::kindOf(event::kNoteOn):
      if (d2 == 0) {
        if (speech) speechHook()->noteOff();
        noteOff(c, d1);
      } else {
        if (speech) speechHook()->noteOn(d1, d2);
        noteOn(c, d1, d2);
      }
      break;
    case event::kindOf(event::kControlChange):
      if (d1 >= event::kFirstController && d1 <= event::kLastController) {
        channelState_[c][d1] = d2;
        if (speech) speechHook()->controller(d1, d2);
      } else if (d1 == event::kAllSoundOff) {
        for (int v = 0; v < kVoiceCount; ++v) {
          if (voiceChannel_[v] == c) {
            voices_[v] = Voice{};
            voices_[v].reset();
            voiceChannel_[v] = -1;
          }
        }
      } else if (d1 >= event::kAllNotesOff) {
        if (speech) speechHook()->noteOff();
        for (int v = 0; v < kVoiceCount; ++v)
          if (voiceChannel_[v] == c) voices_[v].release();
      }
      break;
    case event::kindOf(event::kProgramChange): {  // a program the bank does not hold is ignored
      const int p = d1 & 0x7F;
      if (p >= programCount_) break;
      if (p != channelState_[c][0]) {
        channelState_[c][0] = static_cast<std::uint8_t>(p);
        for (int v = 0; v < kVoiceCount; ++v)
          if (voiceChannel_[v] == c) voiceChannel_[v] = -1;
      }
      // Controllers 1-6 start again at 0; the volume controller keeps its value.
      for (int k = event::kFirstController; k < event::kVolumeController; ++k) channelState_[c][k] = 0;
      break;
    }
    default:  // polyphonic pressure, channel pressure, pitch bend: no effect
      break;
  }
}

void Synth::noteOff(int c, int note) {
  for (int v = 0; v < kVoiceCount; ++v) {
    if (voiceChannel_[v] == c && voices_[v].note == note && voices_[v].gate) {
      voices_[v].release();
      return;
    }
  }
}

int Synth::allocateVoice(int c, int limit) const {
  int owned = 0;
  for (int v = 0; v < kVoiceCount; ++v) owned += voiceChannel_[v] == c;
  int best = -1;
  if (owned < limit) {
    for (int v = 0; v < kVoiceCount; ++v)
      if (voiceChannel_[v] < 0) return v;
    for (int v = 0; v < kVoiceCount; ++v)
      if (!voices_[v].gate && (best < 0 || voiceAge_[v] < voiceAge_[best])) best = v;
    if (best >= 0) return best;
    for (int v = 0; v < kVoiceCount; ++v)
      if (best < 0 || voiceAge_[v] < voiceAge_[best]) best = v;
    return best;
  }
  for (int v = 0; v < kVoiceCount; ++v)
    if (voiceChannel_[v] == c && !voices_[v].gate && (best < 0 || voiceAge_[v] < voiceAge_[best])) best = v;
  if (best >= 0) return best;
  for (int v = 0; v < kVoiceCount; ++v)
    if (voiceChannel_[v] == c && (best < 0 || voiceAge_[v] < voiceAge_[best])) best = v;
  return best;
}

void Synth::noteOn(int c, int note, int velocity) {
  const std::uint8_t* prog = programData(channelState_[c][0]);
  if (prog == nullptr) return;
  const int v = allocateVoice(c, prog[patch::kVoiceLimitByte]);
  if (v < 0) return;
  voiceChannel_[v] = c;
  lastVoice_[c] = v;
  voiceAge_[v] = noteCounter_++;
  modulateVoice(v);
  voices_[v].updateParameters(voiceParams_[v], rc_);
  voices_[v].startNote(note, velocity, rc_);
}

// ---------------------------------------------------------------------------------------------
// Modulation matrix

float Synth::modulationSource(int v, int c, int s) const {
  const Voice& vo = voices_[v];
  if (s == patch::kSourceVelocity) return vo.velocity;
  if (s < patch::kSourceEnv1) return static_cast<float>(channelState_[c][s]);
  switch (s) {
    case patch::kSourceEnv1: return vo.env[0].output;
    case patch::kSourceEnv2: return vo.env[1].output;
    case patch::kSourceLfo1: return vo.lfo[0].output;
    case patch::kSourceLfo2: return vo.lfo[1].output;
    default: return 2.0f * static_cast<float>(vo.note - 48);
  }
}

namespace {
inline float clamp128(float x) { return x > 0.0f ? (x < 128.0f ? x : 128.0f) : 0.0f; }
}

void Synth::modulateVoice(int v) {
  const int c = voiceChannel_[v];
  const std::uint8_t* prog = programData(channelState_[c][0]);
  float* p = voiceParams_[v];
  if (prog == nullptr) return;
  for (int d = 0; d < kVoiceParamCount; ++d) p[d] = static_cast<float>(prog[d]);
  const int m = prog[kModCountByte];
  for (int e = 0; e < m; ++e) {
    const std::uint8_t* entry = prog + kProgramHeaderBytes + kModEntryBytes * e;
    const int d = entry[patch::kModDestination];
    if (d >= kVoiceParamCount) continue;
    const float amount = 2.0f * static_cast<float>(entry[patch::kModAmount] - 64) / 128.0f;
    p[d] = clamp128(p[d] + modulationSource(v, c, entry[patch::kModSource]) * amount);
  }
}

void Synth::modulateChannel(int c) {
  const std::uint8_t* prog = programData(channelState_[c][0]);
  float* p = channelParams_[c];
  if (prog == nullptr) return;
  for (int d = 0; d < kChannelParamCount; ++d) p[d] = static_cast<float>(prog[kVoiceParamCount + d]);
  const int v = lastVoice_[c];
  const int m = prog[kModCountByte];
  for (int e = 0; e < m; ++e) {
    const std::uint8_t* entry = prog + kProgramHeaderBytes + kModEntryBytes * e;
    const int d = entry[patch::kModDestination] - kVoiceParamCount;
    if (d < 0 || d >= kChannelParamCount) continue;
    const float amount = 2.0f * static_cast<float>(entry[patch::kModAmount] - 64) / 128.0f;
    p[d] = clamp128(p[d] + modulationSource(v, c, entry[patch::kModSource]) * amount);
  }
}

// ---------------------------------------------------------------------------------------------
// Block loop

void Synth::renderFrames(float* left, int count, float* right, int add) {
  if (left == nullptr || count <= 0) return;
  const int bs = rc_.blockSize;
  while (count > 0) {
    if (blockLeft_ == 0) {
      if (ready_) computeBlock(); else std::memset(master_, 0, sizeof master_);
      blockLeft_ = static_cast<std::uint32_t>(bs);
    }
    const int n = count < static_cast<int>(blockLeft_) ? count : static_cast<int>(blockLeft_);
    const float* src = master_ + 2 * (bs - static_cast<int>(blockLeft_));
    if (right == nullptr) {
      if (add) for (int i = 0; i < 2 * n; ++i) left[i] += src[i];
      else std::memcpy(left, src, sizeof(float) * 2 * static_cast<std::size_t>(n));
      left += 2 * n;
    } else {
      for (int i = 0; i < n; ++i) {
        if (add) {
          left[i] += src[2 * i];
          right[i] += src[2 * i + 1];
        } else {
          left[i] = src[2 * i];
          right[i] = src[2 * i + 1];
        }
      }
      left += n;
      right += n;
    }
    blockLeft_ -= static_cast<std::uint32_t>(n);
    count -= n;
  }
}

void Synth::computeBlock() {
  const int n = rc_.blockSize;
  for (int v = 0; v < kVoiceCount; ++v) {
    if (voiceChannel_[v] < 0) continue;
    modulateVoice(v);
    voices_[v].updateParameters(voiceParams_[v], rc_);
    voices_[v].controlTick(rc_);
    if (voices_[v].env[0].state == Envelope::kOff) voiceChannel_[v] = -1;
  }
  for (int c = 0; c < kChannelCount; ++c) {
    modulateChannel(c);
    effectsHook()->updateChannel(c, channelParams_[c]);
  }
  speechHook()->controlTick();

  const std::size_t stereoBytes = sizeof(float) * 2 * static_cast<std::size_t>(n);
  const std::size_t monoBytes = sizeof(float) * static_cast<std::size_t>(n);
  std::memset(master_, 0, stereoBytes);
  std::memset(reverbSend_, 0, monoBytes);
  std::memset(delaySend_, 0, monoBytes);
  std::memset(auxA_, 0, stereoBytes);
  std::memset(auxB_, 0, stereoBytes);
  MixBuses buses;
  buses.master = master_;
  buses.reverbSend = reverbSend_;
  buses.delaySend = delaySend_;
  buses.auxA = auxA_;
  buses.auxB = auxB_;
  scratch_.auxA = auxA_;
  scratch_.auxB = auxB_;

  int owned[kChannelCount] = {};
  bool auxVoices[kChannelCount] = {};
  for (int v = 0; v < kVoiceCount; ++v) {
    if (voiceChannel_[v] < 0) continue;
    ++owned[voiceChannel_[v]];
    if (voices_[v].readsAuxBus()) auxVoices[voiceChannel_[v]] = true;
  }

  {
    int list[kVoiceCount];
    int count = 0;
    for (int v = 0; v < kVoiceCount; ++v)
      if (voiceChannel_[v] >= 0 && !voices_[v].readsAuxBus()) list[count++] = v;
    renderVoices(list, count, n);
  }
  // Channels that read no aux bus (neither their chain nor their voices) run their chains first,
  // side by side; the others in channel order, after the lower channels have sent into the buses.
  // Distribution into the buses and master stays in channel order.
  bool early[kChannelCount] = {};
  {
    int list[kChannelCount];
    float* frames[kChannelCount];
    int count = 0;
    for (int c = 0; c < kChannelCount; ++c) {
      if (owned[c] == 0 || auxVoices[c] || effectsHook()->readsBuses(c)) continue;
      early[c] = true;
      renderChannel(c, n, auxVoices[c]);
      if (c == event::kSpeechChannel) speechHook()->process(channelBuffers_[c], n);
      list[count] = c;
      frames[count++] = channelBuffers_[c];
    }
    effectsHook()->processChannels(list, frames, count, n, buses);
  }
  for (int c = 0; c < kChannelCount; ++c) {
    if (owned[c] == 0) continue;
    float* frames = channelBuffers_[c];
    if (!early[c]) {
      renderChannel(c, n, auxVoices[c]);
      if (c == event::kSpeechChannel) speechHook()->process(frames, n);
      effectsHook()->processChannel(c, frames, n, buses);
    }
    if (!dsp::allFinite(frames, 2 * n)) {
      effectsHook()->resetChannel(c);
      continue;
    }
    effectsHook()->distributeChannel(c, frames, n, buses);
  }

  effectsHook()->processSends(buses, n);
  masterEq_.processAfter(masterDc_, rc_.dcPole, master_, n);
  effectsHook()->processMaster(master_, n);
  if (!dsp::allFinite(master_, 2 * n)) {
    effectsHook()->resetMaster();
    masterDc_.reset();
    masterEq_.reset();
    masterEq_.setSettings(globalParams_[patch::kMasterLowCut], globalParams_[patch::kMasterHighCut]);
    std::memset(master_, 0, stereoBytes);
  }
}

// Renders the blocks of the given voices, eight at a time through the filter and DC blocker lanes
// (the results are the same as one by one). Voices with a ladder filter come first, then those
// with a state-variable filter, so that the slow ladder chains share as few groups as possible.
void Synth::renderVoices(const int* list, int count, int n) {
  batchNoise(list, count, n);
  int sorted[kVoiceCount];
  int size = 0, ladders = 0, svfs = 0;
  bool secondFilter = false;
  for (int cost = 2; cost >= 0; --cost) {
    for (int i = 0; i < count; ++i) {
      const Voice& vo = voices_[list[i]];
      if (vo.filterCost() != cost) continue;
      sorted[size++] = list[i];
      ladders += cost == 2;
      svfs += cost == 1;
      secondFilter = secondFilter || vo.routing == 1 || vo.routing == 2;
    }
  }
  int first = 0;
  if (!secondFilter && ladders >= 1 && ladders <= kLanes && svfs >= 1) {
    // The ladders (topped up with unfiltered voices) and up to three groups of state-variable
    // voices (the last topped up likewise) run their filters in one loop, the shorter chains
    // under the ladders' long ones; the rest in groups of eight.
    const int plains = size - ladders - svfs;
    const int setsB = svfs > 3 * kLanes ? 3 : (svfs + kLanes - 1) / kLanes;
    int groupA[kLanes], groupB[3][kLanes], rest[kVoiceCount];
    int sizeA = 0, sizeB[3] = {}, sizeRest = 0;
    for (int i = 0; i < ladders; ++i) groupA[sizeA++] = sorted[i];
    for (int i = 0; i < svfs; ++i) {
      if (i < setsB * kLanes) groupB[i / kLanes][sizeB[i / kLanes]++] = sorted[ladders + i];
      else rest[sizeRest++] = sorted[ladders + i];
    }
    const int* plain = sorted + ladders + svfs;
    int& lastB = sizeB[setsB - 1];
    for (int i = 0; i < plains; ++i) {
      if (sizeA < kLanes) groupA[sizeA++] = plain[i];
      else if (lastB < kLanes) groupB[setsB - 1][lastB++] = plain[i];
      else rest[sizeRest++] = plain[i];
    }
    renderLadderAndSvfGroups(groupA, sizeA, groupB, sizeB, setsB, n);
    for (int i = 0; i < sizeRest; ++i) sorted[i] = rest[i];
    size = sizeRest;
  }
  // Up to four groups of at least two voices at a time, their filter lanes in one loop.
  while (first < size) {
    const int* group[4];
    int sizes[4];
    int groups = 0, next = first;
    while (groups < 4 && size - next >= 2) {
      sizes[groups] = size - next < kLanes ? size - next : kLanes;
      group[groups++] = sorted + next;
      next += sizes[groups - 1];
    }
    if (groups >= 2) {
      renderVoiceGroups(group, sizes, groups, n);
      first = next;
    } else {
      const int one = size - first < kLanes ? size - first : kLanes;
      renderVoiceGroup(sorted + first, one, n);
      first += one;
    }
  }
}

// A group whose filters are ladders (a) and up to three of state-variable filters (b), all with
// filter 1 alone: their filter lanes run in one loop, in place.
void Synth::renderLadderAndSvfGroups(const int* a, int sizeA, const int (*b)[kLanes], const int* sizeB, int setsB,
                                     int n) {
  renderGroupOscillators(a, sizeA, n);
  for (int k = 0; k < setsB; ++k) renderGroupOscillators(b[k], sizeB[k], n);
  float* const lanesB[3] = {laneB_, laneC_, laneD_};
  Filter* fa[kLanes];
  Filter* fb[3][kLanes];
  groupToLanes(a, sizeA, n, laneIn_, fa);
  for (int k = 0; k < setsB; ++k) groupToLanes(b[k], sizeB[k], n, lanesB[k], fb[k]);
  Filter* const* f[3] = {fb[0], fb[1], fb[2]};
  if (!processLadderAndSvfLanes(fa, laneIn_, laneIn_, f, lanesB, lanesB, setsB, n)) {
    processFilterLanes(fa, laneIn_, laneIn_, n);
    for (int k = 0; k < setsB; ++k) processFilterLanes(fb[k], lanesB[k], lanesB[k], n);
  }
  shapeLanes(a, sizeA, n, laneIn_);
  for (int k = 0; k < setsB; ++k) shapeLanes(b[k], sizeB[k], n, lanesB[k]);
}

// Mixes every voice of channel c into its channel buffer, in voice order. Voices that read an
// aux bus are rendered now, when the lower channels have sent into it; the others were rendered
// before the channel loop.
void Synth::renderChannel(int c, int n, bool auxVoices) {
  float* channel = channelBuffers_[c];
  std::memset(channel, 0, sizeof(float) * 2 * static_cast<std::size_t>(n));
  if (auxVoices) {
    int list[kVoiceCount];
    int count = 0;
    for (int v = 0; v < kVoiceCount; ++v)
      if (voiceChannel_[v] == c && voices_[v].readsAuxBus()) list[count++] = v;
    renderVoices(list, count, n);
  }
  for (int v = 0; v < kVoiceCount; ++v) {
    if (voiceChannel_[v] != c) continue;
    if (voiceOk_[v]) {
      voices_[v].mixInto(channel, voiceBlock_[v], n);
    } else {
      // Last line of defence: a voice gone non-finite is reset, freed and not heard.
      voices_[v] = Voice{};
      voices_[v].reset();
      voiceChannel_[v] = -1;
    }
  }
}

// The noise oscillators of all the given voices side by side, eight to a batch, when they are
// few enough for the noise buffers and more than one: the noise values of voice v's oscillator k
// at noiseRows_[v][k] (stride kNoiseLanes). Otherwise each group batches its own.
void Synth::batchNoise(const int* list, int count, int n) {
  Oscillator* o[3][kNoiseLanes] = {};
  int total = 0;
  for (int i = 0; i < count; ++i)
    for (auto& osc : voices_[list[i]].osc) total += (osc.mode & 7) == 4;
  noiseBatched_ = total >= 2 && total <= 3 * kNoiseLanes;
  if (!noiseBatched_) return;
  int next = 0;
  for (int i = 0; i < count; ++i) {
    for (int k = 0; k < 3; ++k) {
      Oscillator& osc = voices_[list[i]].osc[k];
      noiseRows_[list[i]][k] = nullptr;
      if ((osc.mode & 7) != 4) continue;
      o[next / kNoiseLanes][next % kNoiseLanes] = &osc;
      noiseRows_[list[i]][k] = noiseValues_[next / kNoiseLanes] + next % kNoiseLanes;
      ++next;
    }
  }
  for (int b = 0; b * kNoiseLanes < total; ++b) renderNoiseLanes(o[b], noiseValues_[b], n);
}

// Oscillators of a group into the voice blocks (noise oscillators side by side).
void Synth::renderGroupOscillators(const int* group, int size, int n) {
  if (noiseBatched_) {
    for (int l = 0; l < size; ++l)
      voices_[group[l]].renderOscillators(voiceBlock_[group[l]], n, auxA_, auxB_, noiseRows_[group[l]]);
    return;
  }
  // Noise oscillators of the group side by side, oscillator slot by slot.
  bool noiseLanes[3] = {};
  for (int k = 0; k < 3; ++k) {
    Oscillator* o[kNoiseLanes] = {};
    int count = 0;
    for (int l = 0; l < size; ++l) {
      Oscillator& osc = voices_[group[l]].osc[k];
      if ((osc.mode & 7) == 4) {
        o[l] = &osc;
        ++count;
      }
    }
    if (count < 2) continue;
    noiseLanes[k] = true;
    renderNoiseLanes(o, noiseValues_[k], n);
  }
  for (int l = 0; l < size; ++l) {
    const float* noise[3] = {};
    for (int k = 0; k < 3; ++k)
      if (noiseLanes[k] && (voices_[group[l]].osc[k].mode & 7) == 4) noise[k] = noiseValues_[k] + l;
    voices_[group[l]].renderOscillators(voiceBlock_[group[l]], n, auxA_, auxB_, noise);
  }
}

// A group's voice blocks into lane frames, and its filter-1 lanes (spares of mode 0 past size).
void Synth::groupToLanes(const int* group, int size, int n, float* lanes, Filter* f1[kLanes]) {
  // Lane l of frame i at [kLanes * i + l]; unused lanes carry zeros through spare filters of mode 0.
  std::memset(spareBlock_, 0, sizeof(float) * static_cast<std::size_t>(n));
  const float* rows[kLanes];
  for (int l = 0; l < kLanes; ++l) rows[l] = l < size ? voiceBlock_[group[l]] : spareBlock_;
  rowsToLanes(rows, lanes, n);
  for (auto& spare : spareFilters_) {
    spare = Filter{};
    spare.mode = 0;
  }
  for (int l = 0; l < kLanes; ++l) f1[l] = l < size ? &voices_[group[l]].filter[0] : &spareFilters_[0];
}

void Synth::renderVoiceGroup(const int* group, int size, int n) {
  renderGroupOscillators(group, size, n);
  if (size == 1) {
    Voice& vo = voices_[group[0]];
    vo.renderFilters(voiceBlock_[group[0]], scratch_.b, n);
    voiceOk_[group[0]] = vo.renderShaping(voiceBlock_[group[0]], n, rc_);
    vo.applyAmplitude(voiceBlock_[group[0]], n);
    return;
  }
  Filter* f1[kLanes];
  groupToLanes(group, size, n, laneIn_, f1);
  processFilterLanes(f1, laneIn_, laneA_, n);
  Filter* f2[kLanes];
  if (secondFilterLanes(group, size, f2, laneIn_, laneA_, laneB_, n)) {
    processFilterLanes(f2, laneB_, laneB_, n);
    mixFilterLanes(group, size, laneA_, laneB_, n);
  }
  shapeLanes(group, size, n, laneA_);
}

// Two to four groups as renderVoiceGroup renders each, the filter lanes of all in one loop.
// Filter 1 runs in place; filter 2's lanes start from the group's input, and those in series
// take filter 1's output.
void Synth::renderVoiceGroups(const int* const group[], const int size[], int count, int n) {
  float* const lanes[4] = {laneIn_, laneB_, laneC_, laneD_};
  float* const second[4] = {laneA_, laneE_, laneF_, laneG_};
  const std::size_t bytes = sizeof(float) * kLanes * static_cast<std::size_t>(n);
  Filter* f1[4][kLanes];
  Filter* f2[4][kLanes];
  LaneMask serial[4];
  bool hasSecond[4];
  for (int k = 0; k < count; ++k) renderGroupOscillators(group[k], size[k], n);
  for (int k = 0; k < count; ++k) {
    groupToLanes(group[k], size[k], n, lanes[k], f1[k]);
    hasSecond[k] = secondFilters(group[k], size[k], f2[k], &serial[k]);
    if (hasSecond[k]) std::memcpy(second[k], lanes[k], bytes);
  }
  {
    Filter* const* f[4] = {f1[0], f1[1], f1[2], f1[3]};
    processFilterLaneSets(f, lanes, lanes, count, n);
  }
  Filter* const* f[4];
  float* in[4];
  int sets = 0;
  for (int k = 0; k < count; ++k) {
    if (!hasSecond[k]) continue;
    for (int i = 0; i < n; ++i) {
      const Lanes x = Lanes::load(second[k] + kLanes * i), y = Lanes::load(lanes[k] + kLanes * i);
      select(serial[k], y, x).store(second[k] + kLanes * i);
    }
    f[sets] = f2[k];
    in[sets++] = second[k];
  }
  if (sets > 0) processFilterLaneSets(f, in, in, sets, n);
  for (int k = 0; k < count; ++k) {
    if (hasSecond[k]) mixFilterLanes(group[k], size[k], lanes[k], second[k], n);
    shapeLanes(group[k], size[k], n, lanes[k]);
  }
}

// The filter-2 lanes of a group (spares past its size and where it is unused) and the lanes that
// take filter 1's output (routing 1) rather than the group's input (routing 2). False when no
// voice of the group uses filter 2.
bool Synth::secondFilters(const int* group, int size, Filter* f2[kLanes], LaneMask* serial) {
  *serial = LaneMask{};
  bool second = false;
  for (int l = 0; l < kLanes; ++l) {
    f2[l] = &spareFilters_[1];
    if (l >= size) continue;
    Voice& vo = voices_[group[l]];
    const int routing = vo.routing == 1 || vo.routing == 2 ? vo.routing : 0;
    serial->set(l, routing == 1);
    if (routing != 0) {
      f2[l] = &vo.filter[1];
      second = true;
    }
  }
  return second;
}

// The filter-2 lanes of a group and their input: filter 1's output (routing 1) or the group's
// input (routing 2). False when no voice of the group uses filter 2.
bool Synth::secondFilterLanes(const int* group, int size, Filter* f2[kLanes], const float* in, const float* y1,
                              float* out, int n) {
  LaneMask serial;
  if (!secondFilters(group, size, f2, &serial)) return false;
  for (int i = 0; i < n; ++i) {
    const Lanes x = Lanes::load(in + kLanes * i), y = Lanes::load(y1 + kLanes * i);
    select(serial, y, x).store(out + kLanes * i);
  }
  return true;
}

// Filter 2 after filter 1 (routing 1), or both on the input mixed by the balance (routing 2):
// the group's filter output into y1.
void Synth::mixFilterLanes(const int* group, int size, float* y1, const float* y2, int n) {
  LaneMask serial = {}, parallel = {};
  Lanes g1 = {}, g2 = {};
  for (int l = 0; l < size; ++l) {
    const Voice& vo = voices_[group[l]];
    serial.set(l, vo.routing == 1);
    parallel.set(l, vo.routing == 2);
    g1.set(l, vo.gain1);
    g2.set(l, vo.gain2);
  }
  for (int i = 0; i < n; ++i) {
    const Lanes a = Lanes::load(y1 + kLanes * i), b = Lanes::load(y2 + kLanes * i);
    const Lanes y = select(serial, b, a);
    select(parallel, a * g1 + b * g2, y).store(y1 + kLanes * i);
  }
}

// Overdrive (dsp::atanApprox with both of its branches, each lane taking its own) and clip on the
// lanes of voices in those modes, in place on laneA_.
void Synth::distortLanes(const int* group, int size, int n, float* lanes) {
  LaneMask overdrive = {}, clip = {};
  Lanes gain = {}, bias = {}, outGain = {};
  for (int l = 0; l < size; ++l) {
    const Distortion& d = voices_[group[l]].distortion;
    const int mode = d.mode & 15;
    if (mode != 1 && mode != 2) continue;
    (mode == 1 ? overdrive : clip).set(l, true);
    gain.set(l, d.inputGain);
    bias.set(l, d.bias);
    outGain.set(l, d.outGain);
  }
  const Lanes one = Lanes::splat(1.0f), minusOne = Lanes::splat(-1.0f);
  for (int i = 0; i < n; ++i) {
    Lanes x = Lanes::load(lanes + kLanes * i);
    const Lanes u = x * gain + bias;
    const Lanes clipped = select(u > one, one, select(u < minusOne, minusOne, u));
    x = select(overdrive, atanApproxLanes(u) * outGain, x);
    x = select(clip, clipped * outGain, x);
    x.store(lanes + kLanes * i);
  }
}

// Distortion (per voice: its modes differ and some keep state), then the DC blockers and the
// amplitude ramps of a group together, from lanes into the voice blocks. The finite check reads
// the block before the amplitude, as the single path does.
void Synth::shapeLanes(const int* group, int size, int n, float* lanes) {
  // Overdrive and clip keep no state: with several voices in those modes they run on the lanes
  // (each lane its own gains, the others passing), the rest per voice.
  int stateless = 0;
  for (int l = 0; l < size; ++l) {
    const int mode = voices_[group[l]].distortion.mode & 15;
    stateless += mode == 1 || mode == 2;
  }
  const bool laneDistortion = stateless >= 3;
  if (laneDistortion) distortLanes(group, size, n, lanes);
  for (int l = 0; l < size; ++l) {
    Voice& vo = voices_[group[l]];
    const int mode = vo.distortion.mode & 15;
    if (mode == 0 || (laneDistortion && mode <= 2)) continue;
    float* a = voiceBlock_[group[l]];
    for (int i = 0; i < n; ++i) a[i] = lanes[kLanes * i + l];
    vo.distortion.processMono(a, n);
    for (int i = 0; i < n; ++i) lanes[kLanes * i + l] = a[i];
  }
  Lanes px = {}, py = {}, amp = {}, step = {};
  for (int l = 0; l < size; ++l) {
    const Voice& vo = voices_[group[l]];
    px.set(l, vo.dcBlocker.previousIn);
    py.set(l, vo.dcBlocker.previousOut);
    amp.set(l, vo.amplitude);
    step.set(l, vo.amplitudeStep);
  }
  LaneMask bad = {};
  const Lanes zero = {};
  for (int i = 0; i < n; ++i) {
    Lanes x = Lanes::load(lanes + kLanes * i);
    dcBlockStep(x, px, py, rc_.dcPole);
    bad |= (x - x) != zero;  // NaN for an infinite or NaN sample
    x = x * amp;
    amp += step;
    x.store(lanes + kLanes * i);
  }
  float* rows[kLanes];
  for (int l = 0; l < kLanes; ++l) rows[l] = l < size ? voiceBlock_[group[l]] : spareBlock_;
  lanesToRows(lanes, rows, n);
  for (int l = 0; l < size; ++l) {
    Voice& vo = voices_[group[l]];
    vo.dcBlocker.previousIn = px.get(l);
    vo.dcBlocker.previousOut = py.get(l);
    vo.amplitude = amp.get(l);
    voiceOk_[group[l]] = !bad.get(l);
  }
}
