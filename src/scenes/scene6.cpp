// Scene 6: its content lives under a fade window (white flash in, fade to black out, 1 s
// edges) around its span of show time; the content sees window-relative time.
#include "render/fade_node.h"
#include "scenes/scenes.h"

void Scene6Node::prepare() {
  addChild(new FadeNode(start, end, 1.0f));
  Node::prepare();
}
