// Comb and all-pass reverb of the master (see effects_reverb.h). Audio thread. Underflow is read
// from the floating-point environment's flag around each block.
#include "music/effects_reverb.h"

#include <cfenv>
#include <cmath>
#include <cstring>

#include "dsp/dsp_math.h"
#include "music/patch_layout.h"

namespace {
constexpr float kBase[6] = {0.96638459f, 0.95818639f, 0.95378393f, 0.95093316f,
                            0.99426007f, 0.99804473f};

// One side: the four combs, two all-passes and the high pass, sharing the lines in `lines`. The
// positions and states are copies the block loop keeps in registers (the line stores cannot
// reach them), written back after the block.
struct Side {
  float* comb[4];
  float* allPass[2];
  const int* combLength;
  const int* allPassLength;
  std::int32_t pos[6];
  float combState[4];
  float highPass;
};

inline float runSide(Side& s, const float* coef, float damping, float lowCut, float m) {
  float sum = 0.0f;
  for (int k = 0; k < 4; ++k) {
    const float in = (k & 1) ? -m : m;
    float* line = s.comb[k];
    std::int32_t& p = s.pos[k];
    float& st = s.combState[k];
    st += (line[p] * coef[k] + in - st) * damping;
    line[p] = st;
    sum += st;
    if (++p == s.combLength[k]) p = 0;
  }
  float y = sum;
  for (int k = 0; k < 2; ++k) {
    float* line = s.allPass[k];
    std::int32_t& p = s.pos[4 + k];
    const float g = coef[4 + k];
    const float w = y + g * line[p];
    y = line[p] - g * w;
    line[p] = w;
    if (++p == s.allPassLength[k]) p = 0;
  }
  s.highPass += (y - s.highPass) * lowCut;
  return y - s.highPass;
}
}  // namespace

void Reverb::reset() { std::memset(this, 0, sizeof *this); }

void Reverb::clearState() {
  std::memset(pos_, 0, sizeof pos_);
  std::memset(combState_, 0, sizeof combState_);
  std::memset(highPass_, 0, sizeof highPass_);
  std::memset(lines_, 0, sizeof lines_);
}

void Reverb::updateParameters(const float* g, float rateScale) {
  const float t = 64.0f / (g[patch::kReverbTime] + 1.0f);
  const float k = t * t * rateScale;
  for (int i = 0; i < 6; ++i) coef_[i] = std::pow(kBase[i], k);
  damping_ = g[patch::kReverbDamping] / 128.0f * rateScale;
  const float c = g[patch::kReverbLowCut] / 128.0f;
  lowCut_ = c * c * c * c * rateScale;
  inputGain_ = g[patch::kReverbGain] / 128.0f;
}

void Reverb::addFromMono(const float* __restrict send, float* __restrict lr, int frames) {
  float* line = lines_;
  Side left, right;
  left.combLength = kCombLeft;
  left.allPassLength = kAllPassLeft;
  right.combLength = kCombRight;
  right.allPassLength = kAllPassRight;
  for (int k = 0; k < 4; ++k) {
    left.comb[k] = line;
    line += kCombLeft[k];
  }
  for (int k = 0; k < 2; ++k) {
    left.allPass[k] = line;
    line += kAllPassLeft[k];
  }
  for (int k = 0; k < 4; ++k) {
    right.comb[k] = line;
    line += kCombRight[k];
  }
  for (int k = 0; k < 2; ++k) {
    right.allPass[k] = line;
    line += kAllPassRight[k];
  }
  for (int k = 0; k < 6; ++k) {
    left.pos[k] = pos_[k];
    right.pos[k] = pos_[6 + k];
  }
  for (int k = 0; k < 4; ++k) {
    left.combState[k] = combState_[k];
    right.combState[k] = combState_[4 + k];
  }
  left.highPass = highPass_[0];
  right.highPass = highPass_[1];
  float coef[6];
  for (int k = 0; k < 6; ++k) coef[k] = coef_[k];
  const float inputGain = inputGain_, damping = damping_, lowCut = lowCut_;

  // The flag is thread-local and sticky: clear it so only this block's arithmetic counts.
  std::feclearexcept(FE_UNDERFLOW);
  // One side at a time: each side's states and positions then fit in registers.
  for (int i = 0; i < frames; ++i) lr[2 * i] += runSide(left, coef, damping, lowCut, send[i] * inputGain + dsp::kEpsilon);
  for (int i = 0; i < frames; ++i)
    lr[2 * i + 1] += runSide(right, coef, damping, lowCut, send[i] * inputGain + dsp::kEpsilon);
  const bool underflowed = std::fetestexcept(FE_UNDERFLOW) != 0;
  for (int k = 0; k < 6; ++k) {
    pos_[k] = left.pos[k];
    pos_[6 + k] = right.pos[k];
  }
  for (int k = 0; k < 4; ++k) {
    combState_[k] = left.combState[k];
    combState_[4 + k] = right.combState[k];
  }
  highPass_[0] = left.highPass;
  highPass_[1] = right.highPass;
  if (underflowed) {
    clearState();
    ++clearCount_;
  }
}
