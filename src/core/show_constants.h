// The show's few shared numbers: the audio rate and the beat grid. Header only; any thread.
// Every value is exactly what the code that used it before held (the byte-identical shots and
// WAVs depend on it): the beat exists twice because the timings are written with it to six
// places (0.444444) in some scenes and as the exact fraction 4/9 elsewhere, and the two floats
// differ.
#pragma once

namespace show {

// Frames per second of the synthesizer, the speech engine, the stream and every WAV.
constexpr int kSampleRate = 44100;
// One beat at 135 BPM, exactly: 4/9 s as a float.
constexpr float kBeatSeconds = 4.0f / 9.0f;
// The beat as the scene timings write it, to six places (about 15 float steps below 4/9).
constexpr float kBeatRounded = 0.444444f;

}  // namespace show
