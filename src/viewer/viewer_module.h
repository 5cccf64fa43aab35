// The viewer module's instance, kept by its start-up for the window class.
#pragma once
#include "platform/win32.h"

HINSTANCE ViewerInstance();
void SetViewerInstance(HINSTANCE hInstance);
