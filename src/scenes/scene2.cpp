// Scene 2: its content lives under a time window around its span of show time.
#include "scenes/scenes.h"

void Scene2Node::prepare() {
  addChild(new TimeWindowNode(start, end, false));
  Node::prepare();
}
