// The one line the viewer shows when it cannot read a log, for the error that stopped it.
#pragma once
#include "platform/win32.h"

WString SourceErrorText(DWORD dwError);
