/*
 * Defines the Add Connection entry's name and splits a plugin path into its known host and the
 * text after it.
 */
#include "vfs/plugin_path.h"

#include "framework/text.h"

const WCHAR g_szAddConnection[] = W("Add Connection");

KnownHost* ResolvePath(const CFavorList& hosts, const WCHAR** ppszPos) {
    const WCHAR* pszPath = *ppszPos;
    const WCHAR* pszNext = nullptr;
    for (const WCHAR* p = pszPath + (*pszPath ? 1 : 0); *p; ++p)
        if (*p == '\\') {
            pszNext = p;
            break;
        }
    // With no second backslash, as in "\System", the path is a root entry: *ppszPos moves to
    // "System" and no host is returned.
    if (!pszNext) {
        if (*pszPath)
            ++*ppszPos;
        return nullptr;
    }
    WString host(pszPath + 1, pszNext);
    // Only the first 15 characters of the host part are looked up.
    if (host.size() > 15)
        host.resize(15);
    *ppszPos = pszNext + 1;
    return hosts.Find(host.c_str(), false);
}
