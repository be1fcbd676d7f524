// The resources every node shares (palette, render targets, programs, meshes, checker texture),
// created once into the AppContext before the scenes are built and freed at the end.
// Main thread, GL context current.
#pragma once

void createSharedResources(int width, int height);
void destroySharedResources();
