// The speech synthesizer's constant tables: formant frames (packed, decoded on demand) and the
// phonemes with their frame lists. Constant data, safe from any thread.
#pragma once
#include <cstdint>

namespace speech {

constexpr int kFrameCount = 69;
constexpr int kFrameParams = 19;
constexpr int kPhonemeCount = 52;
constexpr int kPhonemeFrames = 4;  // frame slots per phoneme; unused slots hold -1
constexpr int kPausePhoneme = 51;  // " ": unknown characters and the end of a text
constexpr int kPauseFrame = 18;

// Columns of a frame. Amplitudes are logarithmic: a means a gain of 2^((a - 70) / 6).
enum FrameParam {
  F1, B1, F2, B2, F3, B3,  // first three formants: frequency and bandwidth in Hz
  FN,                      // nasal formant frequency, Hz
  AV, AH, AF, AB,          // voicing, aspiration, frication, bypass amplitudes
  A1, A2, A3, A4, AN, A56, // formant amplitudes (A56: fifth and sixth formants)
  Dur,                     // duration in steps
  Rank,                    // transition weight
};

using FrameTable = std::int16_t[kFrameCount][kFrameParams];

struct Phoneme {
  char name[4];                        // up to three lower-case letters
  std::int8_t frames[kPhonemeFrames];  // played in order; -1 ends the list
};

extern const std::uint8_t kFrameScale[kFrameParams];
extern const std::int8_t kFrameDeltas[kFrameParams * kFrameCount];
extern const Phoneme kPhonemes[kPhonemeCount];

// Frame j's parameter i = scale[i] x (running sum of the deltas up to byte i x 69 + j).
void decodeFrameTable(FrameTable& table);

}  // namespace speech
