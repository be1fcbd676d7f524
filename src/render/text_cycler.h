// TextCyclerNode: shows the entries of a word list one per cycle, each sliding from a start
// position through the midpoint towards an end position, by driving a centred DotTextNode
// through two TransformNodes. Clears colour and depth before drawing. Main thread.
#pragma once
#include "scene/node.h"

class DotTextNode;
class TransformNode;
struct ColourRecord;

class TextCyclerNode : public Node {
 public:
  // `entries` and the two positions (three floats each) are not copied.
  TextCyclerNode(float slideIn, float hold, float slideOut, const char* const* entries, int entryCount,
                 const float* endPosition, const float* startPosition);
  ~TextCyclerNode() override;

  // Builds cycler -> positionNode -> depthNode (z + 5) -> text, then prepares them.
  void prepare() override;
  // Clears the buffers, moves the text (update), renders the children.
  void render(float t) override;
  const char* className() const override { return "TextCyclerNode"; }
  bool drawsWithKnownBounds() const override { return true; }

  // Picks the entry of the cycle at time t and sets the text's position; no GL. After prepare.
  void update(float t);
  // Entry index shown at time t: the cycle number (truncated) modulo entryCount; entry 1 for
  // negative cycle numbers (0 in a one-entry list); -1 for an empty list.
  int indexAt(float t) const;
  // Fraction of the way from startPosition to endPosition at time t (0, 0.5 at rest, 1).
  float easedAt(float t) const;

  float slideIn;
  float hold;
  float slideOut;
  float cycle;
  const char* const* entries;
  int entryCount;
  int current = -1;  // entry shown; -1 until the first update picks one
  const float* endPosition;
  const float* startPosition;
  ColourRecord* colour;            // handed to the text child in prepare; may be repointed before it
  const char* initialText = "";    // text of the child until the first update
  DotTextNode* text = nullptr;
  TransformNode* positionNode = nullptr;
  TransformNode* depthNode = nullptr;

 private:
  ColourRecord* ownColour_;
};
