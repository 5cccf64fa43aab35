// Printing the viewer's text: lines on pages of a printer.
#pragma once
#include "platform/win32.h"

// Prints strText (lines ended by CR LF) on pszPrinter, or on the default printer when it
// is null or empty. prcMargins (left, top, right, bottom) in hundredths of a millimetre,
// or null for 15 mm all round. False when nothing was printed.
bool PrintText(const WString& strText, const WCHAR* pszPrinter, const RECT* prcMargins);
