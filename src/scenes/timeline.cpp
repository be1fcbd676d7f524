// The root builder: six scenes with the beat-grid times of the programme (float32 values nearest
// to the beat counts).
#include "scenes/timeline.h"

#include "scenes/scenes.h"

ShowRoot* buildShowRoot() {
  ShowRoot* root = new ShowRoot();
  root->addChild(new Scene1Node(0.0f, 7.111111f, 14.222222f, 56.888889f));
  root->addChild(new Scene2Node(56.888889f, 71.111115f, 78.222221f, 85.333336f));
  root->addChild(new Scene3Node(0.0f, 85.333336f, 92.444443f, 113.777779f, 128.0f, 3.555556f, 142.222229f));
  root->addChild(new Scene4Node(142.222229f, 156.444443f, 5.0f, 10.0f, 300.0f, 300.0f));
  root->addChild(new Scene5Node(156.444443f, 184.888885f));
  root->addChild(new Scene6Node(184.888885f, 202.666672f));
  return root;
}
