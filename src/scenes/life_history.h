// LifeHistoryNode: the three-dimensional history tree of a Life seed. Prepare runs 32
// generations on a 60 x 60 torus and joins every live cell of every generation, one unit above
// the last, to a live neighbour of the generation before; render draws the tree one generation
// per period, the newest layer's lines growing out of their parents. Main thread, GL context
// current for prepare and render. A failed vertex or index buffer drops the complete layers
// (the growing layer, drawn without buffers, still shows).
#pragma once
#include "core/show_constants.h"
#include "render/life_grid.h"

struct ColourRecord;
struct LifePattern;
struct Mesh;

class LifeHistoryNode : public LifeGridNode {
 public:
  static constexpr int kSize = 60;             // columns and rows
  static constexpr int kGenerations = 32;
  // One generation per `period` seconds of the time it is rendered with; a period that is not
  // positive (it would divide by zero) is refused with std::invalid_argument.
  explicit LifeHistoryNode(float period = show::kBeatRounded);
  ~LifeHistoryNode() override;

  // Builds the tree from the seed at the centre and uploads it, then the base prepare.
  void prepare() override;
  // The lines of generations 1 to k - 1 whole and generation k's lines at the fraction f of
  // their length (k, f from t / period); nothing for t < 0. Renders no children.
  void render(float t) override;
  const char* className() const override { return "LifeHistoryNode"; }
  std::string describe() const override;

  // Builds the tree into vertices / indices / generationEnd (no GL). prepare() calls it.
  void buildTree();
  // The generation growing at time t and how far (k in 1..32, f in [0, 1]); false for t < 0.
  bool growthAt(float t, int* k, float* f) const;

  float* vertices = nullptr;  // 3 floats per point, in creation order
  int vertexCount = 0;
  int* indices = nullptr;     // pairs (parent point, child point)
  int indexCount = 0;
  int generationEnd[kGenerations + 1] = {};
  int lineCount = 0;
  int* pointOf = nullptr;     // 2 planes x 60 x 60 point indices, 0 where the cell is dead
  Mesh* lines = nullptr;
  const ColourRecord* lineColour = nullptr;
  int generationCount = kGenerations;
  const LifePattern* seed;  // stamped at column 30, row 30: Pattern5C

 private:
  void appendPoint(float x, float y, float z);
  void appendIndex(int index);
  int parentOf(int plane, int c, int r) const;
  int vertexCapacity_ = 0;
  int indexCapacity_ = 0;
};
