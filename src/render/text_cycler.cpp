// TextCyclerNode: entry choice, slide easing and the node chain it drives.
#include "render/text_cycler.h"

#include <GL/gl.h>

#include <cmath>

#include "core/heap.h"
#include "render/dot_text.h"
#include "render/shader_program.h"
#include "scene/app_context.h"
#include "scene/transform_node.h"

namespace {
// Turns the time into a word and a position, then draws the word through a chain of child nodes.
// render calls update, which takes the entry from indexAt and the fraction from easedAt; prepare
// must have built the chain first, as update skips a text or position node that is still null.
// Smoothing is applied twice, to each half of the slide and then to the whole, with smooth mapping
// 0, 0.5 and 1 to themselves.
float smooth(float x) { return x * x * (3.0f - 2.0f * x); }
}  // namespace

TextCyclerNode::TextCyclerNode(float inSlideIn, float inHold, float inSlideOut, const char* const* inEntries, int inEntryCount,
                               const float* inEndPosition, const float* inStartPosition)
    : slideIn(inSlideIn),
      hold(inHold),
      slideOut(inSlideOut),
      cycle(2.0f * inSlideIn + inHold + inSlideOut),
      entries(inEntries),
      entryCount(inEntryCount),
      endPosition(inEndPosition),
      startPosition(inStartPosition) {
  ownColour_ = core::heapNew<ColourRecord>(1.0f, 1.0f, 1.0f, 1.0f, 1.0f);
  colour = ownColour_;
}

TextCyclerNode::~TextCyclerNode() {
  // The children go first: the text child points at the colour record.
  releaseChildren();
  // colour may point elsewhere by now, so the node's own record is freed through its own pointer.
  core::heapDelete(ownColour_);
}

void TextCyclerNode::prepare() {
  if (prepared_) return;
  // Recomputed because the public durations may have changed since construction.
  cycle = 2.0f * slideIn + hold + slideOut;
  current = -1;
  ShaderProgram* disc = app().programs ? app().programs[programSlot::disc] : nullptr;
  text = new DotTextNode(initialText, disc, 0.1f, 0.1f, true);
  text->colour = colour;
  depthNode = new TransformNode(0.0f, 0.0f, 5.0f, 0.0f, 1.0f, 1.0f, 0.0f, 0.0f);
  positionNode = new TransformNode(0.0f, 0.0f, 0.0f);
  addChild(positionNode);
  positionNode->addChild(depthNode);
  depthNode->addChild(text);
  Node::prepare();
}

int TextCyclerNode::indexAt(float t) const {
  if (entryCount <= 0 || !(cycle > 0.0f)) return -1;
  // With 3 entries and a cycle of 4.5 s, t = 20 gives cycle 4 and so entry 1.
  int index = int(t / cycle) % entryCount;
  // Negative cycle numbers show entry 1 (entry 0 of a one-entry list, which has no entry 1).
  if (index < 0) index = entryCount > 1 ? 1 : 0;
  return index;
}

float TextCyclerNode::easedAt(float t) const {
  // With slideIn 1, hold 2 and slideOut 0.5, phase 0.5 gives slide 0.25 and result 0.156, phase 2
  // gives 0.5, and phase 3.5 gives 0.75 and 0.844; the last 0.5 s stay at the start position.
  float phase = std::fmod(t, cycle);
  float slide;
  if (phase < slideIn)
    slide = smooth(phase / slideIn) * 0.5f;
  else if (phase < slideIn + hold)
    slide = 0.5f;
  else if (phase < cycle - slideOut)
    slide = 0.5f + smooth((phase - slideIn - hold) / slideIn) * 0.5f;
  else
    slide = 0.0f;
  return smooth(slide);
}

void TextCyclerNode::update(float t) {
  int index = indexAt(t);
  if (index >= 0 && index != current && text && entries) {
    text->setText(entries[index]);
    current = index;
  }
  if (positionNode && startPosition && endPosition) {
    float eased = easedAt(t);
    positionNode->x = startPosition[0] + (endPosition[0] - startPosition[0]) * eased;
    positionNode->y = startPosition[1] + (endPosition[1] - startPosition[1]) * eased;
    positionNode->z = startPosition[2] + (endPosition[2] - startPosition[2]) * eased;
  }
}

void TextCyclerNode::render(float t) {
  glClear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT);
  update(t);
  renderChildren(t);
}
