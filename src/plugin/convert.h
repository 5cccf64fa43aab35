// Narrow (ANSI code page) and wide text at the host boundary.
#pragma once
#include "platform/win32.h"

// Conversion capacities of the narrow exports (characters, terminator not counted).
constexpr int kPathCapacity = 1023;
constexpr int kVerbCapacity = 31;

// Convert into a destination of n + 1 elements and store a terminator at position n;
// null (nothing written) for a null source.
WCHAR* AnsiToWide(WCHAR* pszDest, const char* pszSrc, int n);
char* WideToAnsi(char* pszDest, const WCHAR* pszSrc, int n);

void FindDataToWide(WIN32_FIND_DATAW* pOut, const WIN32_FIND_DATAA* pIn);
void FindDataToAnsi(WIN32_FIND_DATAA* pOut, const WIN32_FIND_DATAW* pIn);
