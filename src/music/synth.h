// The synthesizer's public face: patch bank check, initialisation, global settings, speech text
// slots, channel-message input and the block renderer. Feeder thread (initialise and checks may
// run on the main thread while the feeder is not inside the player).
// This build carries a silent stand-in: it accepts everything and renders zeros.
#pragma once
#include <cstddef>
#include <cstdint>
#include <string>

class Synth {
 public:
  // Checks a patch bank before use: "" when every program offset and modulation count stays
  // inside the bank, otherwise a message naming what is wrong and where.
  static std::string checkPatchBank(const std::uint8_t* bank, std::size_t size);
  void initialise(const std::uint8_t* patchBank, std::size_t patchBankSize, int sampleRate);
  void setGlobals(const std::uint8_t* bytes);          // the 22 global-setting bytes
  void setTexts(const char* const* slots);             // 64 speech text slots (null = empty)
  void processEvents(const std::uint8_t* bytes);       // a 0xFD-terminated message buffer
  void renderFrames(float* left, int count, float* right, int add);
};
