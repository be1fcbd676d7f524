// A leaf node that records every time it is rendered with, for tests of the nodes that pass show
// time on to their children (windows, fades, sub-frames). Test thread only; draws nothing.
#pragma once
#include <vector>

#include "scene/node.h"

class TimeProbe : public Node {
 public:
  void render(float time) override { times.push_back(time); }
  int calls() const { return int(times.size()); }
  // The time of the latest render; -1 before the first.
  float lastTime() const { return times.empty() ? -1.0f : times.back(); }
  std::vector<float> times;
};
