// The message files of an event source on the computer that holds its log: the source's
// registry values, their paths made reachable from here, and the files loaded as data.
#pragma once
#include "platform/win32.h"

#include <map>
#include <memory>
#include <vector>

class CMessageFiles {
public:
    // strComputer empty: the local computer. strLog empty: the log is not known (a file),
    // so the first log that has the source serves.
    CMessageFiles(const WString& strComputer, const WString& strLog);
    ~CMessageFiles();
    CMessageFiles(const CMessageFiles&) = delete;
    CMessageFiles& operator=(const CMessageFiles&) = delete;

    enum Kind { kEvent, kParameter, kCategory, kKinds };
    // The loaded modules of one of the source's message file lists, in the list's order;
    // empty when the source has none or none could be loaded.
    const std::vector<HMODULE>& Modules(const WString& strSource, Kind kind);

private:
    struct CSource {
        std::vector<HMODULE> modules[kKinds];
    };
    bool OpenEventlogKey();
    bool ReadSourceValue(const WString& strSource, const WCHAR* pszValue, WString& out);
    WString Reachable(const WString& strPath);
    const WString& SystemRoot();

    WString m_strComputer;
    WString m_strLog;
    HKEY m_hRemote = nullptr;
    HKEY m_hEventlog = nullptr;
    bool m_bTriedKey = false;
    bool m_bTriedRoot = false;
    WString m_strSystemRoot;
    std::map<WString, std::unique_ptr<CSource>> m_sources; // by upper-cased source name
};
