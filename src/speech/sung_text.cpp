// Note plan for singing a phoneme text: follows a private text cursor block by block and answers
// each stop with the note event it waits for. Any thread; allocates only the returned plan.
#include "speech/sung_text.h"

#include <cstring>

#include "speech/speech_synth.h"

namespace speech {

namespace {
// A small tune, one pitch per sung word (60 sounds at 130.81 Hz in the synthesizer).
const int kTune[] = {62, 65, 67, 65, 62, 60, 62, 57};
constexpr int kTuneLength = int(sizeof kTune / sizeof kTune[0]);
}  // namespace

SungText planSungText(const char* text, const SingingStyle& style) {
  SungText plan;
  const char* slots[kTextSlots] = {};
  slots[0] = text ? text : "";
  const std::size_t length = std::strlen(slots[0]);
  if (length == 0) {
    plan.lengthBlocks = style.tailBlocks;
    return plan;
  }
  SpeechSynth cursor;
  cursor.setTexts(slots);

  bool held = false;
  auto startNote = [&](int block) {
    plan.notes.push_back(SungNote{block, -1, kTune[plan.notes.size() % kTuneLength]});
    held = true;
  };
  auto endNote = [&](int block) {
    plan.notes.back().endBlock = block;
    held = false;
  };
  // Unless the first tick stops at "!", a note sounds from the start.
  {
    SpeechSynth probe = cursor;
    probe.controlTick();
    if (!probe.state().waitNoteOn) startNote(0);
  }

  int noteOnAt = -1;   // pending events: the block before whose tick they go in
  int noteOffAt = -1;
  int block = 0;
  for (; block < style.maxBlocks; ++block) {
    if (block == noteOffAt) {
      if (held) endNote(block);
      cursor.noteOff();
      noteOffAt = -1;
    }
    if (block == noteOnAt) {
      if (held) endNote(block);
      startNote(block);
      cursor.noteOn();
      noteOnAt = -1;
    }
    cursor.controlTick();
    const SpeechState& s = cursor.state();
    if (s.passes > 0) break;  // the cursor went back to the start: one pass done
    if (s.waitNoteOn && noteOnAt < 0) noteOnAt = block + 1;
    if (s.waitNoteOff && noteOffAt < 0) noteOffAt = block + style.holdBlocks;
  }
  plan.cut = block == style.maxBlocks;
  ++block;
  if (held) endNote(block);
  plan.lengthBlocks = block + style.tailBlocks;
  return plan;
}

}  // namespace speech
