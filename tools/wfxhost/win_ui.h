// wfxhost on Windows: the user of the plugin's real dialogs and message boxes, driven
// from the --ui script on the host's own thread.
#pragma once
#include "host.h"

#include <string>

namespace wfxhost::winui {

// Hooks and a timer on this thread; every message box from now on is answered.
bool Start(std::string* error);
// Writes the screenshot, if one was asked for; false with a reason when it could not.
bool Stop(std::string* error);
// The steps for the dialogs to come, and the module whose dialogs they are.
bool SetScript(const std::string& script, HMODULE module, std::string* error);
// The dialogs closed so far, as PlatformDialogs gives them.
Json Dialogs(std::string* text);
// Capture the first window that the host closes itself (nothing left in the script for
// it) into this BMP file.
void SetScreenshotPath(const std::string& path);

} // namespace wfxhost::winui
