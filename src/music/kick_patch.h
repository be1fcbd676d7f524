// The kick patch (a sine kick with a pitch drop) and the show's global effect settings, byte for
// byte as the soundtrack carries them. Header only; read-only data.
#pragma once
#include <cstdint>

// 59 voice parameters, 29 channel parameters, voice limit, four modulation entries.
// clang-format off
inline constexpr std::uint8_t kKickPatch[102] = {
    // voice: pan, transpose
    64, 64,
    // oscillators 1-3: mode, ring, transpose, detune, colour, volume
    3, 0, 64, 64, 64, 126,
    0, 0, 64, 54, 32, 126,
    0, 0, 64, 64, 32, 126,
    // filters 1-2: mode, cutoff, resonance; routing; balance
    1, 126, 0,
    0, 64, 0,
    0, 64,
    // voice distortion: mode, gain, parameter 1, parameter 2
    0, 46, 37, 0,
    // envelopes 1-2: attack, decay, sustain, sustain time, release, amplify
    0, 70, 0, 64, 92, 0,
    0, 37, 0, 64, 40, 64,
    // LFOs 1-2: waveform, key sync, one-shot, rate, phase, polarity, amplify
    1, 1, 0, 64, 0, 0, 0,
    1, 1, 0, 64, 0, 0, 126,
    // note-start mode
    1,
    // channel: volume, aux receive A/B, aux send A/B, reverb send, delay send, effect order
    0, 0, 0, 0, 0, 0, 0, 0,
    // bass boost; distortion mode, gain, parameter 1, parameter 2
    0, 2, 74, 116, 44,
    // chorus: amount, feedback, delays L/R, rate, depth, stereo phase
    64, 64, 32, 32, 0, 0, 64,
    // compressor: mode, stereo, auto gain, look-ahead, threshold, ratio, attack, release, gain
    0, 0, 1, 2, 77, 120, 6, 0, 44,
    // voice limit, modulation entry count
    1, 4,
    // (source, amount, destination): velocity -> envelope 1 amplify, controller 1 -> LFO 1
    // amplify, envelope 2 -> oscillator 1 transpose, controller 7 -> channel volume
    0, 127, 37,
    1, 127, 50,
    9, 98, 4,
    7, 127, 59,
};

// The 22 global settings: reverb (time, high damping, low cut, gain), global delay (amount,
// feedback, delays L/R, rate, depth, stereo phase), master low/high cut, master compressor.
inline constexpr std::uint8_t kGlobalSettings[22] = {
    42, 112, 32, 63,
    100, 80, 62, 66, 0, 0, 64,
    0, 121,
    0, 0, 1, 2, 90, 32, 20, 64, 64,
};
// clang-format on
