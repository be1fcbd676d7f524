// MaterialNode rendering: read, apply and restore the front material.
#include "scene/material_node.h"

#include <GL/gl.h>

// Brackets the children's rendering between applying one material record and re-applying another
// that was filled from OpenGL just before. Both pointers start at the node's own records.
MaterialRecord defaultMaterial() {
  return MaterialRecord{{1.0f, 1.0f, 1.0f, 1.0f, 1.0f, 1.0f, 0.0f, 0.0f, 0.0f, 80.0f}};
}

MaterialNode::MaterialNode()
    : material(&ownMaterial_), saved(&ownSaved_), ownMaterial_(defaultMaterial()), ownSaved_(defaultMaterial()) {}

namespace {
void applyMaterial(const MaterialRecord& m) {
  glMaterialfv(GL_FRONT, GL_SPECULAR, m.specular());
  glMaterialfv(GL_FRONT, GL_DIFFUSE, m.diffuse());
  glMaterialf(GL_FRONT, GL_SHININESS, m.shininess());
}
}  // namespace

void MaterialNode::render(float t) {
  // The order of the reads matters: each colour read writes four floats, so the specular one
  // spills into values[3], which the diffuse read then fills with the real diffuse red.
  glGetMaterialfv(GL_FRONT, GL_SPECULAR, &saved->values[0]);
  glGetMaterialfv(GL_FRONT, GL_DIFFUSE, &saved->values[3]);
  glGetMaterialfv(GL_FRONT, GL_SHININESS, &saved->values[9]);
  applyMaterial(*material);
  glEnable(GL_LIGHTING);
  renderChildren(t);
  glDisable(GL_LIGHTING);
  applyMaterial(*saved);
}
