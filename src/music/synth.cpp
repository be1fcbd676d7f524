// Silent stand-in synthesizer: takes the messages and renders silence.
#include "music/synth.h"

#include <algorithm>

std::string Synth::checkPatchBank(const std::uint8_t*, std::size_t) { return ""; }
void Synth::initialise(const std::uint8_t*, std::size_t, int) {}
void Synth::setGlobals(const std::uint8_t*) {}
void Synth::setTexts(const char* const*) {}
void Synth::processEvents(const std::uint8_t*) {}
void Synth::renderFrames(float* left, int count, float* right, int add) {
  if (add || count <= 0) return;
  if (right) {
    std::fill_n(left, count, 0.0f);
    std::fill_n(right, count, 0.0f);
  } else {
    std::fill_n(left, 2 * count, 0.0f);
  }
}
