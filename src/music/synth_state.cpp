// The synthesizer's state as bytes for the snapshot cache, and the move of a state to another copy
// of its song. Main thread or the snapshot pass, never on an engine the feeder is rendering.
// Limits: the bytes are this build's object layout, valid only in a build of the same layout.
#include <cstring>

#include "music/synth.h"

void Synth::saveState(std::vector<std::uint8_t>* bytes) const {
  bytes->resize(sizeof(Synth));
  std::memcpy(bytes->data(), static_cast<const void*>(this), sizeof(Synth));
}

bool Synth::loadState(const std::uint8_t* bytes, std::size_t size) {
  if (size != sizeof(Synth)) return false;
  // The two effect and speech objects dispatch through this process's tables: their leading
  // dispatch words stay as they are (the compiler's layout puts them first), and so do the
  // attachments. Everything else is the saved state.
  void* effectsHead = nullptr;
  void* speechHead = nullptr;
  std::memcpy(&effectsHead, static_cast<const void*>(&showEffects_), sizeof(void*));
  std::memcpy(&speechHead, static_cast<const void*>(&showSpeech_), sizeof(void*));
  SynthEffects* effects = effects_;
  SynthSpeech* speech = speech_;
  std::memcpy(static_cast<void*>(this), bytes, sizeof(Synth));
  std::memcpy(static_cast<void*>(&showEffects_), &effectsHead, sizeof(void*));
  std::memcpy(static_cast<void*>(&showSpeech_), &speechHead, sizeof(void*));
  effects_ = effects;
  speech_ = speech;
  return true;
}

void Synth::rebindSong(const std::uint8_t* patchBank, const char* const* texts) {
  patchBank_ = patchBank;
  showSpeech_.rebindTexts(texts);
}
