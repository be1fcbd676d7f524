// The screen rectangle a subtree's drawing covers, gathered while it draws: a node that knows
// its extent reports a box in its model coordinates, projected here with the current matrices
// and viewport. The motion blur uses it to average only where its sub-frames hold something.
// Main thread, GL context current.
#pragma once

struct ContentRect {
  // Window pixels of the viewport the drawing went to, x0 <= x < x1, y0 <= y < y1.
  int x0 = 0, y0 = 0, x1 = 0, y1 = 0;
  bool empty() const { return x0 >= x1 || y0 >= y1; }
};

// Starts gathering (forgetting what was gathered before).
void beginContentBounds();
// Stops gathering. True with the rectangle of everything reported (grown by `margin` pixels and
// cut to the viewport the reports were drawn in; empty when nothing was reported); false when something drawn has no
// known bounds (a box reaching behind the eye, or a node that said so).
bool endContentBounds(int margin, ContentRect* rect);
bool gatheringContentBounds();
// The axis-aligned box [min, max] in the current model coordinates, `pixels` wider on every
// side (line widths); nothing when not gathering.
void reportContentBox(const float min[3], const float max[3], float pixels = 0.0f);
// Something is drawn whose extent is not known: the whole viewport counts.
void reportUnboundedContent();
