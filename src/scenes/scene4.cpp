// Scene 4: its content lives under a time window around its span of show time.
#include "scenes/scenes.h"

void Scene4Node::prepare() {
  addChild(new TimeWindowNode(start, end, true));
  Node::prepare();
}
