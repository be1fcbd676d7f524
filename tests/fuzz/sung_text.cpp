// Fuzz harness: a phoneme text through the sung-text planner (notes in order, never
// overlapping, inside the rendering) and the speech synthesizer speaking the start of it along
// that plan, about 0.14 s (a few phonemes: the fuzzer moves any of them to the front); every
// sample must be finite. One thread. Texts over 4 KiB are skipped.
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <string>

#include "speech/speech_synth.h"
#include "speech/sung_text.h"

namespace {
constexpr std::size_t kMaxTextBytes = 4096;
constexpr int kBlockFrames = 128;
constexpr int kBlocksPerInput = 48;  // 0.14 s at 44.1 kHz

[[noreturn]] void fail(const char* what, int a, int b) {
  std::fprintf(stderr, "%s (%d, %d)\n", what, a, b);
  __builtin_trap();
}

void checkPlan(const speech::SungText& plan) {
  int previousEnd = 0;
  for (const speech::SungNote& n : plan.notes) {
    if (n.startBlock < previousEnd) fail("a note starts before the previous one ends", n.startBlock, previousEnd);
    if (n.endBlock <= n.startBlock) fail("a note ends before it starts", n.startBlock, n.endBlock);
    if (n.endBlock > plan.lengthBlocks) fail("a note ends after the rendering", n.endBlock, plan.lengthBlocks);
    if (n.note < 0 || n.note > 127) fail("a note number out of range", n.note, 0);
    previousEnd = n.endBlock;
  }
}
}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  if (size > kMaxTextBytes) return 0;
  const std::string text(reinterpret_cast<const char*>(data), size);  // read up to a first zero byte
  const speech::SungText plan = speech::planSungText(text.c_str());
  checkPlan(plan);

  // The speech channel's voice, a saw while a note is held, is the excitation.
  static speech::SpeechSynth synth;
  synth.prepareTables(44100);
  synth.reset();
  const char* slots[speech::kTextSlots] = {text.c_str()};
  synth.setTexts(slots);
  float frames[2 * kBlockFrames];
  float phase = 0.0f;
  bool held = false;
  std::size_t next = 0;
  const int blocks = plan.lengthBlocks < kBlocksPerInput ? plan.lengthBlocks : kBlocksPerInput;
  for (int block = 0; block < blocks; ++block) {
    if (next < plan.notes.size() && plan.notes[next].endBlock == block) {
      synth.noteOff();
      held = false;
      ++next;
    }
    if (next < plan.notes.size() && plan.notes[next].startBlock == block) {
      synth.noteOn();
      held = true;
    }
    synth.controlTick();
    for (int i = 0; i < kBlockFrames; ++i) {
      phase += 130.81f / 44100.0f;
      if (phase >= 1.0f) phase -= 1.0f;
      frames[2 * i] = frames[2 * i + 1] = held ? 0.5f * (2.0f * phase - 1.0f) : 0.0f;
    }
    synth.process(frames, kBlockFrames);
    for (int i = 0; i < 2 * kBlockFrames; ++i) {
      if (!std::isfinite(frames[i])) fail("a non-finite sample at block, frame", block, i / 2);
    }
  }
  return 0;
}
