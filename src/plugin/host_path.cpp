/*
 * Converts plugin paths between a slashed host's form and the plugin's backslash form. The
 * constructor copies the incoming path and records whether it began with a slash, and WriteBack
 * puts slashes back only for a path whose object saw them.
 */
#include "plugin/host_path.h"

#include "framework/text.h"

CHostPath::CHostPath(const WCHAR* pszHostPath) {
    m_szPath[0] = 0;
    if (!pszHostPath) {
        m_bNull = true;
        return;
    }
    CopyText(m_szPath, kPathCapacity + 1, pszHostPath);
    // Only a leading slash marks the host's form: "/Server One/System" becomes "\Server
    // One\System", while "\System" is left as it came.
    if (!kHostMaySlashPaths || m_szPath[0] != '/')
        return;
    m_bSlashed = true;
    for (WCHAR* p = m_szPath; *p; ++p)
        if (*p == '/')
            *p = '\\';
}

void CHostPath::WriteBack(const WCHAR* pszPath, WCHAR* pszHostBuffer) const {
    CopyText(pszHostBuffer, MAX_PATH, pszPath);
    if (m_bSlashed)
        for (WCHAR* p = pszHostBuffer; *p; ++p)
            if (*p == '\\')
                *p = '/';
}

void ToPluginPath(WString& strPath) {
    if (!kHostMaySlashPaths || strPath.empty() || strPath[0] != '/')
        return;
    for (WCHAR& ch : strPath)
        if (ch == '/')
            ch = '\\';
}
