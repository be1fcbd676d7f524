// The speech synthesizer of channel 15 behind the synthesizer's speech call points.
// Audio thread (reset and texts also while the feeder is kept out).
#pragma once
#include "music/synth_hooks.h"
#include "speech/speech_synth.h"

class SpeechHook final : public SynthSpeech {
 public:
  void reset(const RateConstants& rc) override {
    speech_.prepareTables(rc.sampleRate);
    speech_.reset();
  }
  void setTexts(const char* const* slots) override { speech_.setTexts(slots); }
  void noteOn(int, int) override { speech_.noteOn(); }
  void noteOff() override { speech_.noteOff(); }
  void controller(int number, int value) override { speech_.controller(number, value); }
  void controlTick() override { speech_.controlTick(); }
  void process(float* frames, int n) override { speech_.process(frames, n); }
  const speech::SpeechSynth& synth() const { return speech_; }
  void rebindTexts(const char* const* slots) { speech_.rebindTexts(slots); }

 private:
  speech::SpeechSynth speech_;
};
