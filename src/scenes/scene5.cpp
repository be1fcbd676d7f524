// Scene 5: its content lives under a fade window (white flash in, fade to black out, 0.25 s
// edges) around its span of show time; the content sees window-relative time.
#include "render/fade_node.h"
#include "scenes/scenes.h"

void Scene5Node::prepare() {
  addChild(new FadeNode(start, end, 0.25f));
  Node::prepare();
}
