/*
 * Holds the viewer module's instance handle in one global, set at start-up.
 */
#include "viewer/viewer_module.h"

namespace {
HINSTANCE g_hViewerInstance = nullptr;
} // namespace

HINSTANCE ViewerInstance() {
    return g_hViewerInstance;
}

void SetViewerInstance(HINSTANCE hInstance) {
    g_hViewerInstance = hInstance;
}
