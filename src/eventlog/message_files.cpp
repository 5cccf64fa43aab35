/*
 * Finds and loads the message files that an event source's registry entry names, on the local or a
 * remote computer. The source is looked up under the given log, or under any log when no log name
 * is given. The Eventlog key, and for a remote computer the registry connection, are opened once
 * and kept until destruction. The Windows folder is also read only once. Each listed file is
 * turned into a path this process can reach and then loaded as a data file. The modules are cached
 * per source and per kind, and the destructor frees them.
 */
#include "eventlog/message_files.h"

#include "framework/text.h"

namespace {

const WCHAR kEventlogKey[] = W("SYSTEM\\CurrentControlSet\\Services\\Eventlog");
// Modules indexes this array by k, so its order decides which registry value fills which module
// list.
const WCHAR* const kValueNames[] = {W("EventMessageFile"), W("ParameterMessageFile"),
                                    W("CategoryMessageFile")};

bool QueryText(HKEY hKey, const WCHAR* pszValue, WString& out) {
    DWORD dwType = 0, nBytes = 0;
    // The first query asks only for the size. Values that are not strings, are empty, or are over
    // 64 KiB are rejected.
    if (RegQueryValueExW(hKey, pszValue, nullptr, &dwType, nullptr, &nBytes) != ERROR_SUCCESS ||
        (dwType != REG_SZ && dwType != REG_EXPAND_SZ) || nBytes == 0 || nBytes > 64 * 1024)
        return false;
    // One extra character leaves room for a terminator, even when the stored value has none.
    std::vector<WCHAR> buf(nBytes / sizeof(WCHAR) + 1, 0);
    if (RegQueryValueExW(hKey, pszValue, nullptr, &dwType, reinterpret_cast<BYTE*>(buf.data()),
                         &nBytes) != ERROR_SUCCESS)
        return false;
    // The string ends at the length the second query returned, clamped to the buffer.
    buf[std::min<size_t>(nBytes / sizeof(WCHAR), buf.size() - 1)] = 0;
    out = buf.data();
    return true;
}

WString UpperText(WString s) {
    UpperAscii(s.data());
    return s;
}

bool StartsWithNoCase(const WString& s, const WString& prefix) {
    return s.size() >= prefix.size() &&
           EqualsNoCase(s.substr(0, prefix.size()).c_str(), prefix.c_str());
}

// Replaces %name% (any case) with value.
WString ReplaceVariable(WString s, const WCHAR* pszName, const WString& value) {
    WString pattern = WString(W("%")) + pszName + W("%");
    // Both strings are uppercased before each search, so the match ignores case. Skipping past the
    // inserted value keeps a value that holds the pattern from being replaced again. For example,
    // "%systemroot%\x.dll" with value "C:\Windows" gives "C:\Windows\x.dll".
    for (size_t at = 0; (at = UpperText(s).find(UpperText(pattern), at)) != WString::npos;) {
        s.replace(at, pattern.size(), value);
        at += value.size();
    }
    return s;
}

} // namespace

CMessageFiles::CMessageFiles(const WString& strComputer, const WString& strLog)
    : m_strComputer(strComputer), m_strLog(strLog) {}

CMessageFiles::~CMessageFiles() {
    for (auto& [name, pSource] : m_sources)
        for (auto& modules : pSource->modules)
            for (HMODULE h : modules)
                FreeLibrary(h);
    if (m_hEventlog)
        RegCloseKey(m_hEventlog);
    if (m_hRemote)
        RegCloseKey(m_hRemote);
}

bool CMessageFiles::OpenEventlogKey() {
    // The key is opened only once. Later calls report the result of that first attempt.
    if (m_bTriedKey)
        return m_hEventlog != nullptr;
    m_bTriedKey = true;
    HKEY hRoot = HKEY_LOCAL_MACHINE;
    if (!m_strComputer.empty()) {
        WString machine = W("\\\\") + m_strComputer;
        if (RegConnectRegistryW(machine.c_str(), HKEY_LOCAL_MACHINE, &m_hRemote) != ERROR_SUCCESS) {
            m_hRemote = nullptr;
            return false;
        }
        hRoot = m_hRemote;
    }
    if (RegOpenKeyExW(hRoot, kEventlogKey, 0, KEY_READ, &m_hEventlog) != ERROR_SUCCESS)
        m_hEventlog = nullptr;
    return m_hEventlog != nullptr;
}

bool CMessageFiles::ReadSourceValue(const WString& strSource, const WCHAR* pszValue, WString& out) {
    if (!OpenEventlogKey() || strSource.empty())
        return false;
    auto query = [&](const WString& log) {
        HKEY hKey = nullptr;
        WString path = log + W("\\") + strSource;
        if (RegOpenKeyExW(m_hEventlog, path.c_str(), 0, KEY_READ, &hKey) != ERROR_SUCCESS)
            return false;
        bool bOk = QueryText(hKey, pszValue, out);
        RegCloseKey(hKey);
        return bOk;
    };
    // With a log name, only that log's source key is read. Without one, the logs are searched in
    // registry order and the first that has the value wins.
    if (!m_strLog.empty())
        return query(m_strLog);
    WCHAR szLog[256];
    for (DWORD i = 0;; ++i) {
        DWORD n = 256;
        // Enumeration ends with false once the subkeys run out.
        if (RegEnumKeyExW(m_hEventlog, i, szLog, &n, nullptr, nullptr, nullptr, nullptr) !=
            ERROR_SUCCESS)
            return false;
        if (query(szLog))
            return true;
    }
}

// The Windows folder of the log's computer: for a remote one its own value, from its
// registry, never this computer's environment.
const WString& CMessageFiles::SystemRoot() {
    if (m_bTriedRoot)
        return m_strSystemRoot;
    m_bTriedRoot = true;
    if (m_strComputer.empty()) {
        WCHAR sz[MAX_PATH];
        DWORD n = ExpandEnvironmentStringsW(W("%SystemRoot%"), sz, MAX_PATH);
        if (n > 0 && n <= MAX_PATH && sz[0] != '%')
            m_strSystemRoot = sz;
        return m_strSystemRoot;
    }
    // A remote root is read through m_hRemote, which only OpenEventlogKey opens.
    if (!OpenEventlogKey())
        return m_strSystemRoot;
    HKEY hKey = nullptr;
    if (RegOpenKeyExW(m_hRemote, W("SOFTWARE\\Microsoft\\Windows NT\\CurrentVersion"), 0, KEY_READ,
                      &hKey) == ERROR_SUCCESS) {
        QueryText(hKey, W("SystemRoot"), m_strSystemRoot);
        RegCloseKey(hKey);
    }
    return m_strSystemRoot;
}

// A message file's path as this process reaches it: environment strings expanded (a
// remote computer's %SystemRoot% with its own value), a remote file through the
// computer's administrative shares, and a 32-bit process on 64-bit Windows past the
// file system redirector.
WString CMessageFiles::Reachable(const WString& strPath) {
    WString path = TrimText(strPath);
    const WString& root = SystemRoot();
    if (!m_strComputer.empty()) {
        if (root.empty())
            return WString();
        // For example, with root "C:\Windows" on computer PC, "%SystemRoot%\System32\m.dll"
        // becomes "C:\Windows\System32\m.dll" and then "\\PC\ADMIN$\System32\m.dll".
        // "D:\Apps\m.dll" becomes "\\PC\D$\Apps\m.dll".
        path = ReplaceVariable(ReplaceVariable(path, W("SystemRoot"), root), W("windir"), root);
        if (path.find('%') != WString::npos)
            return WString(); // a variable of the remote computer we cannot know
        WString share = W("\\\\") + m_strComputer;
        if (StartsWithNoCase(path, root + W("\\")))
            return share + W("\\ADMIN$") + path.substr(root.size());
        if (path.size() > 2 && path[1] == ':' && path[2] == '\\')
            return share + W("\\") + path.substr(0, 1) + W("$") + path.substr(2);
        // A relative path, or one on no drive letter, cannot be reached remotely. The empty result
        // means the file is skipped.
        return WString();
    }
    WCHAR sz[MAX_PATH * 2];
    DWORD n = ExpandEnvironmentStringsW(path.c_str(), sz, MAX_PATH * 2);
    if (n == 0 || n > MAX_PATH * 2)
        return WString();
    path = sz;
    BOOL bWow64 = FALSE;
    WString system32 = root + W("\\System32\\");
    // A 32-bit process on 64-bit Windows sees System32 redirected. Sysnative reaches the real
    // folder.
    if (!root.empty() && IsWow64Process(GetCurrentProcess(), &bWow64) && bWow64 &&
        StartsWithNoCase(path, system32))
        path = root + W("\\Sysnative\\") + path.substr(system32.size());
    return path;
}

const std::vector<HMODULE>& CMessageFiles::Modules(const WString& strSource, Kind kind) {
    // Source names that differ only in case share one entry. The entry is made even when no file
    // loads, so the registry is not read again for that source.
    auto& pSource = m_sources[UpperText(strSource)];
    if (!pSource) {
        pSource = std::make_unique<CSource>();
        for (int k = 0; k < kKinds; ++k) {
            WString list;
            if (!ReadSourceValue(strSource, kValueNames[k], list))
                continue;
            // A ';'-separated list: each file in turn.
            for (size_t start = 0; start <= list.size();) {
                size_t end = list.find(';', start);
                if (end == WString::npos)
                    end = list.size();
                WString file = TrimText(list.substr(start, end - start));
                start = end + 1;
                if (file.empty())
                    continue;
                WString path = Reachable(file);
                // A file that cannot be reached or loaded is left out without an error, and the
                // rest of the list still loads.
                HMODULE h = path.empty()
                                ? nullptr
                                : LoadLibraryExW(path.c_str(), nullptr, LOAD_LIBRARY_AS_DATAFILE);
                if (h)
                    pSource->modules[k].push_back(h);
            }
        }
    }
    return pSource->modules[kind];
}
