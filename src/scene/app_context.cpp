// The AppContext instance, built during static initialisation on the private heap.
#include "scene/app_context.h"

#include "core/heap.h"

AppContext& app() {
  static AppContext* context = core::heapNew<AppContext>();
  return *context;
}

namespace {
// Builds the record before main, as the show expects.
const bool builtBeforeMain = (app(), true);
}  // namespace

void resetAppRandom() { app().mt.seed(5489u); }
