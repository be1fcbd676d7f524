// The fixed programme: the root with its six scenes and their spans of show time.
#pragma once
#include "scene/show_root.h"

// Builds the root and adds scenes 1 to 6 in order (nothing is prepared yet).
ShowRoot* buildShowRoot();
