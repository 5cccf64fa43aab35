// Content columns: six fields of an event log that the host can show for every entry.
#pragma once
#include "platform/win32.h"

#include <mutex>

int ContentGetSupportedField(int nFieldIndex, char* pszFieldName, char* pszUnits, int nMaxLen);
int ContentGetSupportedFieldFlags(int nFieldIndex);
BOOL ContentGetDefaultView(char* pszContents, char* pszHeaders, char* pszWidths, char* pszOptions,
                           int nMaxLen);
int ContentGetValue(const WCHAR* pszFileName, int nFieldIndex, int nUnitIndex, void* pFieldValue,
                    int nMaxLen, int nFlags);

class CFavorList;

// The values of the last path asked for: the host asks the six fields of one entry in a
// row, and each gathering opens the log and the registry, over the network for a host.
// The host asks for delayed values from a background thread while its main thread may ask
// for others, so the values are guarded. The application object owns the one cache.
class CContentCache {
public:
    // One field of a path, from the values of that path (gathered when the path is new):
    // the field's type, ft_fileerror or ft_fieldempty.
    int GetValue(CFavorList& hosts, const WCHAR* pszFileName, int nFieldIndex, int nUnitIndex,
                 void* pFieldValue, int nMaxLen);

private:
    bool Refill(CFavorList& hosts, const WCHAR* pszFileName);

    std::mutex m_mutex; // guards every member below
    WString m_strPath;
    DWORD m_nValid = 0;
    DWORD m_dwRecords = 0;
    FILETIME m_ftNewest{};
    FILETIME m_ftOldest{};
    DWORD m_dwMaxSize = 0;
    LONG m_nRetention = -2;
    DWORD m_dwRestrictGuest = 0;
};
