// What other parts of win32sim share with its message tables.
#pragma once
#include "core.h"

namespace w32s {

// The first line of a message file that the world writes (its `files` entries with
// `messages`); JSON follows.
inline constexpr const char* kMessageFileMarker = "W32SIM MESSAGE FILE\r\n";

// Formats a message text: inserts %1..%99 (with !printf format!) from args, %n, %r, %t,
// %0 and the escaped characters; with ignoreInserts inserts stay as written. False for a
// malformed insert or inserts without arguments.
bool FormatMessageText(const std::u16string& text, bool ignoreInserts, const DWORD_PTR* args,
                       std::u16string& out);
// The text of a few system error codes (FORMAT_MESSAGE_FROM_SYSTEM); null for others.
const char16_t* SystemMessage(DWORD code);
// FreeLibrary's part for data files; false when `module` is none.
bool FreeDataFile(HMODULE module);

} // namespace w32s
