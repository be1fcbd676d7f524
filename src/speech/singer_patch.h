// The singer: a one-program patch bank whose voice is a plain saw with a held envelope, the
// excitation that speech on channel 15 is sung with when no song supplies one. Read-only data.
#pragma once
#include <cstdint>

namespace speech {

// Offset table (one program at byte 4), 59 voice and 29 channel parameters, voice limit, no
// modulation entries.
// clang-format off
inline constexpr std::uint8_t kSingerBank[4 + 90] = {
    4, 0, 0, 0,
    // voice: pan, transpose
    64, 64,
    // oscillators 1-3: mode, ring, transpose, detune, colour, volume (one rising saw)
    1, 0, 64, 64, 127, 110,
    0, 0, 64, 64, 0, 0,
    0, 0, 64, 64, 0, 0,
    // filters 1-2: mode, cutoff, resonance (both pass the signal); routing; balance
    0, 127, 0,
    0, 127, 0,
    0, 64,
    // voice distortion off
    0, 32, 0, 64,
    // envelope 1: quick attack, held sustain, release about 0.4 s, full amplify; envelope 2 idle
    16, 20, 127, 64, 50, 127,
    0, 0, 0, 64, 0, 0,
    // LFOs idle
    0, 0, 0, 0, 0, 0, 0,
    0, 0, 0, 0, 0, 0, 0,
    // note-start mode: legato
    0,
    // channel: volume, aux receive A/B, aux send A/B, reverb send, delay send, effect order
    110, 0, 0, 0, 0, 24, 0, 0,
    // bass boost off; channel distortion off
    0, 0, 32, 0, 64,
    // chorus dry: amount 64 is no effect
    64, 64, 0, 0, 0, 0, 64,
    // compressor bypassed
    0, 0, 0, 0, 64, 64, 0, 0, 64,
    // voice limit, modulation entry count
    1, 0,
};
// clang-format on

}  // namespace speech
