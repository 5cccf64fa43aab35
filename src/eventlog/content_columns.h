// Content columns: six fields of an event log that the host can show for every entry.
#pragma once
#include "platform/win32.h"

int ContentGetSupportedField(int nFieldIndex, char* pszFieldName, char* pszUnits, int nMaxLen);
int ContentGetSupportedFieldFlags(int nFieldIndex);
BOOL ContentGetDefaultView(char* pszContents, char* pszHeaders, char* pszWidths, char* pszOptions,
                           int nMaxLen);
int ContentGetValue(const WCHAR* pszFileName, int nFieldIndex, int nUnitIndex, void* pFieldValue,
                    int nMaxLen, int nFlags);
// Forgets the cached values (the module's unload).
void ResetContentCache();
