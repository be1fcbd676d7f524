// MaterialNode: applies a front-face material with lighting on around its children and puts
// the material it found back afterwards. Main thread, GL context current.
// Known limit: the colour triples are 12 bytes apart while OpenGL reads four floats, so the
// specular alpha handed over is the diffuse red, and after the node it stays so.
// GL state left behind: lighting off, whatever it was before (the children run with it on); the
// front material put back as it was read, but for the limit above.
#pragma once
#include "scene/node.h"

// Specular r, g, b; diffuse r, g, b; three further values; shininess.
struct MaterialRecord {
  float values[10];
  const float* specular() const { return &values[0]; }  // values 1 to 4
  const float* diffuse() const { return &values[3]; }   // values 4 to 7
  float shininess() const { return values[9]; }
};

// Specular (1, 1, 1), diffuse (1, 1, 1), further values 0, shininess 80.
MaterialRecord defaultMaterial();

class MaterialNode : public Node {
 public:
  MaterialNode();
  // Save the front material, apply `material`, lighting on, children, lighting off, restore.
  void render(float t) override;
  const char* className() const override { return "MaterialNode"; }
  bool drawsWithKnownBounds() const override { return true; }

  MaterialRecord* material;  // applied to the children
  MaterialRecord* saved;     // receives the material in force before

 private:
  MaterialRecord ownMaterial_;
  MaterialRecord ownSaved_;
};
