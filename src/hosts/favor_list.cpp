/*
 * Keeps the known hosts as heap-allocated KnownHost records in a CPtrArray. Load rebuilds the
 * array from the module's settings file, then the user's file, then the hosts whose save failed in
 * this session. Merge is the path by which each loaded entry enters the array; it upper-cases
 * names, so a later source overwrites an earlier entry for the same computer. Add writes a line,
 * records a failed write in m_unsaved and calls Load, which frees every KnownHost pointer taken
 * before the call. The list owns its records, and RemoveAll and the destructor delete them.
 */
#include "hosts/favor_list.h"

#include "framework/text.h"

#include <memory>

namespace {
// Holds the section's key names, each ending in a terminator with an empty name after the last;
// 8192 characters bound what one file can contribute.
constexpr DWORD kKeyBufferChars = 8192;
const WCHAR kSection[] = W("Hosts");
} // namespace

CFavorList::~CFavorList() {
    RemoveAll();
}

void CFavorList::SetIniPath(const WCHAR* pszPath) {
    m_strIniPath = pszPath ? pszPath : W("");
}

void CFavorList::SetUserIniPath(const WCHAR* pszPath) {
    m_strUserIniPath = pszPath ? pszPath : W("");
}

int CFavorList::Load() {
    RemoveAll();
    LoadFile(m_strIniPath);
    LoadFile(m_strUserIniPath);
    for (const KnownHost& host : m_unsaved)
        Merge(host.szComputerName, host.szDisplayName);
    return static_cast<int>(GetSize());
}

void CFavorList::LoadFile(const WString& strPath) {
    // The profile functions take an empty path for win.ini: no file, no hosts.
    if (strPath.empty())
        return;
    auto keys = std::make_unique<WCHAR[]>(kKeyBufferChars);
    DWORD n = GetPrivateProfileStringW(kSection, nullptr, W(""), keys.get(), kKeyBufferChars,
                                       strPath.c_str());
    // No characters, or an empty first key, means the section is missing or empty.
    if (n == 0 || keys[0] == 0)
        return;
    for (WCHAR* pszKey = keys.get(); *pszKey; pszKey += TextLength(pszKey) + 1) {
        UpperAscii(pszKey);
        WCHAR szDisplayName[16] = {};
        // A size of 15 reads at most 14 characters plus the terminator, which matches
        // szDisplayName's limit; a longer value is cut.
        GetPrivateProfileStringW(kSection, pszKey, W(""), szDisplayName, 15, strPath.c_str());
        Merge(pszKey, szDisplayName);
    }
}

// CopyText with 16 cuts the name to 15 characters before the lookup, so two names that agree in
// their first 15 characters share one entry. A new computer goes to the end; a repeated one keeps
// its position and gets only the new display name.
void CFavorList::Merge(const WCHAR* pszComputerName, const WCHAR* pszDisplayName) {
    WCHAR szComputerName[16];
    CopyText(szComputerName, 16, pszComputerName);
    UpperAscii(szComputerName);
    KnownHost* pHost = Find(szComputerName, true);
    if (!pHost) {
        pHost = new KnownHost{};
        CPtrArray::Add(pHost);
        CopyText(pHost->szComputerName, 16, szComputerName);
    }
    CopyText(pHost->szDisplayName, 15, pszDisplayName);
}

BOOL CFavorList::WriteHost(const WString& strPath, const WCHAR* pszComputerName,
                           const WCHAR* pszDisplayName) {
    if (strPath.empty())
        return FALSE;
    // A new file starts as UTF-16LE, so that names outside the ANSI code page survive:
    // the profile functions keep the encoding a file has.
    if (GetFileAttributesW(strPath.c_str()) == INVALID_FILE_ATTRIBUTES) {
        HANDLE hFile = CreateFileW(strPath.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_NEW,
                                   FILE_ATTRIBUTE_NORMAL, nullptr);
        if (hFile == INVALID_HANDLE_VALUE)
            return FALSE;
        static const BYTE kByteOrderMark[2] = {0xFF, 0xFE};
        DWORD nWritten = 0;
        BOOL bMarked = WriteFile(hFile, kByteOrderMark, 2, &nWritten, nullptr) && nWritten == 2;
        CloseHandle(hFile);
        if (!bMarked) {
            // An empty file without its mark is removed rather than left for the profile functions
            // to fill.
            DeleteFileW(strPath.c_str());
            return FALSE;
        }
    }
    return WritePrivateProfileStringW(kSection, pszComputerName, pszDisplayName, strPath.c_str());
}

BOOL CFavorList::Add(const WCHAR* pszComputerName, const WCHAR* pszDisplayName) {
    // A null display name stores the computer name as the value, so OnInitDialog shows no alias
    // for a new host.
    const WCHAR* pszValue = pszDisplayName ? pszDisplayName : pszComputerName;
    // m_strSavePath names the file of the last attempt, so after two failures it is the user's
    // file.
    m_strSavePath = !m_strIniPath.empty() ? m_strIniPath : m_strUserIniPath;
    BOOL bWritten = WriteHost(m_strIniPath, pszComputerName, pszValue);
    if (!bWritten && !m_strUserIniPath.empty()) {
        m_strSavePath = m_strUserIniPath;
        bWritten = WriteHost(m_strUserIniPath, pszComputerName, pszValue);
    }
    KnownHost unsaved{};
    CopyText(unsaved.szComputerName, 16, pszComputerName);
    UpperAscii(unsaved.szComputerName);
    CopyText(unsaved.szDisplayName, 15, pszValue);
    std::erase_if(m_unsaved, [&](const KnownHost& host) {
        return EqualsNoCase(host.szComputerName, unsaved.szComputerName);
    });
    // A successful write drops any earlier unsaved copy and a failed one replaces it, so m_unsaved
    // holds at most one entry per computer.
    if (!bWritten)
        m_unsaved.push_back(unsaved);
    Load();
    return bWritten;
}

KnownHost* CFavorList::Find(const WCHAR* pszText, bool bComputerName) const {
    if (!pszText)
        return nullptr;
    for (INT_PTR i = GetSize() - 1; i >= 0; --i) {
        KnownHost* pHost = GetAt(i);
        if (EqualsNoCase(pszText, bComputerName ? pHost->szComputerName : pHost->szDisplayName))
            return pHost;
    }
    return nullptr;
}

void CFavorList::RemoveAll() {
    // The records are deleted before the base class drops its pointers to them.
    for (INT_PTR i = GetSize() - 1; i >= 0; --i)
        delete GetAt(i);
    CPtrArray::RemoveAll();
}
