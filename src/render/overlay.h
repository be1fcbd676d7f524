// The unit 2-D projection and the textured square that every flat full-screen pass and the
// Life grid's cells are drawn with. Main thread, GL context current.
#pragma once

// Pushes projection and modelview: orthographic (0..width, 0..height, near -14000, far 14000),
// modelview identity and current.
void pushOrtho2D(int width, int height);
// Pops modelview and projection; modelview is left current.
void popOrtho2D();
// One GL_QUADS square from (0, 0) to (size, size) at z = 0.01 with texture coordinates 0..1.
// Sets no colour, texture or other state.
void drawSquare(float size);
