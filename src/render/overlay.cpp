// 2-D projection push/pop and the textured square.
#include "render/overlay.h"

#include <GL/gl.h>

// Brackets flat drawing with a temporary projection; every push needs its matching pop, since both
// matrix stacks stay one deeper in between. After pushOrtho2D(1, 1), drawSquare(1) fills the
// viewport exactly.
void pushOrtho2D(int width, int height) {
  glMatrixMode(GL_PROJECTION);
  glPushMatrix();
  glLoadIdentity();
  glOrtho(0.0, double(width), 0.0, double(height), -14000.0, 14000.0);
  glMatrixMode(GL_MODELVIEW);
  glPushMatrix();
  glLoadIdentity();
}

void popOrtho2D() {
  glMatrixMode(GL_MODELVIEW);
  glPopMatrix();
  glMatrixMode(GL_PROJECTION);
  glPopMatrix();
  glMatrixMode(GL_MODELVIEW);
}

void drawSquare(float size) {
  glBegin(GL_QUADS);
  glTexCoord2i(1, 0);
  glVertex3f(size, 0.0f, 0.01f);
  glTexCoord2i(1, 1);
  glVertex3f(size, size, 0.01f);
  glTexCoord2i(0, 1);
  glVertex3f(0.0f, size, 0.01f);
  glTexCoord2i(0, 0);
  glVertex3f(0.0f, 0.0f, 0.01f);
  glEnd();
}
