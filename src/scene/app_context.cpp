// The AppContext instance, built during static initialisation on the private heap.
#include "scene/app_context.h"

#include <new>

#include "platform/heap.h"

AppContext& app() {
  static AppContext* context = new (platform::heapAllocate(sizeof(AppContext))) AppContext();
  return *context;
}

namespace {
// Builds the record before main, as the show expects.
const bool builtBeforeMain = (app(), true);
}  // namespace

void resetAppRandom() { app().mt.seed(5489u); }
