// Commands on entries and their icons.
#include "framework/text.h"
#include "hosts/add_host_dlg.h"
#include "logprop/log_prop.h"
#include "plugin/ledgerly_app.h"
#include "res/resource.h"
#include "vfs/plugin_path.h"

namespace {
// Plain case-sensitive substring test, so it also matches the part inside a longer name.
bool Contains(const WCHAR* psz, const WCHAR* pszPart) {
    return WString(psz).find(pszPart) != WString::npos;
}
} // namespace

void CLedgerlyApp::ShowAbout() {
    m_dlgAbout.LoadResources();
    m_dlgAbout.DoModal();
}

int CLedgerlyApp::ExecuteFile(HWND hMainWin, WCHAR* pszRemoteName, const WCHAR* pszVerb) {
    bool bProperties = EqualsNoCase(pszVerb, W("properties"));
    bool bOpen = EqualsNoCase(pszVerb, W("open"));
    if (bProperties && (WString(pszRemoteName) == W("\\") || WString(pszRemoteName) == W("\\..")))
        ShowAbout();
    // Properties on "\" or "\.." has shown About above and ends here too, as does any name shorter
    // than two characters or whose second character is a dot.
    if (TextLength(pszRemoteName) < 2 || pszRemoteName[1] == '.')
        return FS_EXEC_OK;

    // Any verb but open on the Add Connection entry shows About. Open runs the add dialog, reloads
    // the hosts, and rewrites the name to the root, so that FS_EXEC_SYMLINK sends the host there.
    if (Contains(pszRemoteName, g_szAddConnection)) {
        if (!bOpen) {
            ShowAbout();
            return FS_EXEC_OK;
        }
        CAddHostDlg dlg(nullptr);
        dlg.m_pHosts = &m_hosts;
        if (dlg.DoModal() != IDOK)
            return FS_EXEC_OK;
        m_hosts.Load();
        CopyText(pszRemoteName, MAX_PATH, W("\\"));
        return FS_EXEC_SYMLINK;
    }

    // The whole name after the leading backslash is looked up as a known host's display name; a
    // host folder opens the shell's properties of \\computer.
    if (KnownHost* pHost = m_hosts.Find(pszRemoteName + 1, false)) {
        // Two backslashes, a computer name of up to 15 characters and the terminator.
        WCHAR szFile[18];
        CopyText(szFile, 18, FormatText(W("\\\\%s"), {pHost->szComputerName}).c_str());
        SHELLEXECUTEINFOW sei{};
        sei.cbSize = sizeof(SHELLEXECUTEINFOW);
        sei.fMask = SEE_MASK_INVOKEIDLIST;
        sei.hwnd = hMainWin;
        sei.lpVerb = W("properties");
        sei.lpFile = szFile;
        ShellExecuteExW(&sei);
        return FS_EXEC_OK;
    }
    // Only open and properties reach a log's property dialog; every other verb does nothing.
    if (!bOpen && !bProperties)
        return FS_EXEC_OK;

    const WCHAR* pszLogName = pszRemoteName;
    // ResolvePath moves pszLogName past the host part, so the dialog gets the bare log name and
    // the host, which is null for a local log.
    KnownHost* pHost = ResolvePath(m_hosts, &pszLogName);
    CLogProp dlg(pszLogName, pHost, nullptr);
    dlg.DoModal();
    return FS_EXEC_OK;
}

int CLedgerlyApp::ExtractCustomIcon(const WCHAR* pszRemoteName, int nExtractFlags, HICON* pIcon) {
    const WCHAR* pszRest = pszRemoteName;
    KnownHost* pHost = ResolvePath(m_hosts, &pszRest);
    bool bSmall = (nExtractFlags & FS_ICONFLAG_SMALL) != 0;
    int cx = GetSystemMetrics(bSmall ? SM_CXSMICON : SM_CXICON);
    int cy = GetSystemMetrics(bSmall ? SM_CYSMICON : SM_CYICON);

    int nResource;
    WString rest = pszRest;
    // "\Add Connection" has no host and gives IDI_ADDHOST, "\Server One\" has a host and an empty
    // rest and gives IDI_HOST, and "\System" gives IDI_LOG; a rest starting with a dot keeps the
    // host's default icon.
    if (!pHost && rest.rfind(g_szAddConnection, 0) == 0)
        nResource = IDI_ADDHOST;
    else if (rest.rfind(W("."), 0) == 0 || (!pHost && rest.empty()))
        return FS_ICON_USEDEFAULT;
    else if (pHost && rest.empty())
        nResource = IDI_HOST;
    else
        nResource = IDI_LOG;

    // Icons are kept by resource and width, so each size of each icon is loaded once and the same
    // handle goes to the host on every later call.
    auto key = std::make_pair(nResource, cx);
    auto it = m_icons.find(key);
    if (it == m_icons.end())
        it = m_icons
                 .emplace(key,
                          static_cast<HICON>(LoadImageW(g_hInstance, MAKEINTRESOURCEW(nResource),
                                                        IMAGE_ICON, cx, cy, LR_DEFAULTCOLOR)))
                 .first;
    *pIcon = it->second;
    return FS_ICON_EXTRACTED;
}
