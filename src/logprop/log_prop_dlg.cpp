// The log properties dialog: shows what GatherLogInfo found and offers to clear the log.
#include "logprop/log_prop.h"

#include "eventlog/backup_privilege.h"
#include "eventlog/event_log.h"
#include "eventlog/log_names.h"
#include "framework/app.h"
#include "hosts/connection_set.h"
#include "plugin/ledgerly_app.h"
#include "framework/text.h"
#include "res/resource.h"

#include <optional>

namespace {
// Shown in every field whose source (event log or registry) was not reached, and for both dates
// when the log holds no records.
const WCHAR kNA[] = W("N/A");

// Formats the time as a date in the user's default locale.
WString DateText(const FILETIME& ft) {
    return LocalDate::FromFileTime(ft).Format(0, LOCALE_USER_DEFAULT);
}
} // namespace

// A host's computer name is returned as it is, so bArticle only matters for the local computer.
WString CLogProp::ComputerText(bool bArticle) const {
    if (m_pHost)
        return m_pHost->szComputerName;
    return bArticle ? W("the local computer") : W("local computer");
}

// Binds each member to its control. OnInitDialog fills these members first and then calls
// UpdateData(FALSE) to push them into the controls. The record count is bound as a number; every
// other field is text.
void CLogProp::DoDataExchange(CDataExchange* pDX) {
    DDX_Control(pDX, IDC_SOURCES, m_lbSources);
    DDX_Text(pDX, IDC_LOGFILE, m_strFileText);
    DDX_Text(pDX, IDC_HOST, m_strHostText);
    DDX_Text(pDX, IDC_MAXSIZE, m_strMaxSizeText);
    DDX_Text(pDX, IDC_RETENTION, m_strRetentionText);
    DDX_Text(pDX, IDC_GUESTS, m_strGuestText);
    DDX_Text(pDX, IDC_RECORDS, m_nRecordsText);
    DDX_Text(pDX, IDC_NEWEST, m_strNewestText);
    DDX_Text(pDX, IDC_OLDEST, m_strOldestText);
    DDX_Text(pDX, IDC_AUTOBACKUP, m_strAutoBackupText);
}

// Sets the title and host text, gathers the log's data once, reports a failure, then turns each
// raw value into text. It does this only for the sources whose bit is set in m_nValid, so a
// partial failure still shows whatever was read.
BOOL CLogProp::OnInitDialog() {
    CDialog::OnInitDialog();
    // For example "Application log properties".
    SetWindowTextW(m_hWnd, FormatText(W("%s log properties"), {m_strLogName}).c_str());
    // A host shows its display name followed by its computer name in parentheses; a null host
    // shows "Local".
    m_strHostText = m_pHost
                        ? FormatText(W("%s(%s)"), {m_pHost->szDisplayName, m_pHost->szComputerName})
                        : WString(W("Local"));
    // False selects a live log, not a backup file. The dialog still opens on failure and shows N/A
    // for everything that was not read.
    if (!GatherLogInfo(false)) {
        // The registry knows the log but the service would not open it for this user.
        bool bUnreadable = (m_nValid & LOGINFO_REGISTRY) && !(m_nValid & LOGINFO_EVENTLOG);
        // With OnText and HostName both empty for the local computer, this reads "Cannot read
        // Security log." locally and "Cannot read Security log on HOST." for a host.
        AfxMessageBox(bUnreadable ? FormatText(W("Cannot read %s log%s%s."),
                                               {m_strLogName, OnText(), HostName()})
                                  : FormatText(W("Cannot connect to %s."), {ComputerText(true)}),
                      MB_ICONERROR | MB_OK);
    }

    if (m_nValid & LOGINFO_EVENTLOG) {
        // 0xFFFFFFFF is treated as an unknown count and shown as 0.
        m_nRecordsText = m_dwRecords == 0xFFFFFFFF ? 0 : static_cast<int>(m_dwRecords);
        // With no records there is no oldest or newest event, so both dates fall back to N/A.
        m_strOldestText = m_nRecordsText ? DateText(m_ftOldest) : WString(kNA);
        m_strNewestText = m_nRecordsText ? DateText(m_ftNewest) : WString(kNA);
    } else {
        m_nRecordsText = 0;
        m_strOldestText = m_strNewestText = kNA;
    }
    if (m_nValid & LOGINFO_REGISTRY) {
        m_strFileText = m_strFile.empty() ? WString(kNA) : m_strFile;
        // 0xFFFFFFFF means unknown. Otherwise bytes are cut to whole kilobytes, so 524288 shows as
        // "512 Kb" and 1500 shows as "1 Kb".
        m_strMaxSizeText =
            m_dwMaxSize == 0xFFFFFFFF
                ? WString(kNA)
                : FormatText(W("%d Kb"), {static_cast<unsigned>(m_dwMaxSize / 1024)});
        // Any value but 0 restricts guests, as the event log service reads it.
        m_strGuestText = g_pszLogStateText[m_dwRestrictGuest ? 2 : 1];
        // Retention is in seconds once it is above 0. For example, 604800 / 86400 gives "Every 7
        // day(s)"; the three special values -2, -1 and 0 map to fixed texts.
        if (m_nRetention == -2)
            m_strRetentionText = kNA;
        else if (m_nRetention == -1)
            m_strRetentionText = W("Manual");
        else if (m_nRetention == 0)
            m_strRetentionText = W("As needed");
        else
            m_strRetentionText =
                FormatText(W("Every %d day(s)"), {static_cast<int>(m_nRetention / 86400)});
        // Any nonzero m_bNoAutoBackup picks index 2 ("Disabled"); FALSE picks index 1 ("Enabled").
        m_strAutoBackupText = g_pszLogStateText[1 + (m_bNoAutoBackup ? 1 : 0)];
    } else {
        m_strFileText = m_strMaxSizeText = m_strGuestText = m_strRetentionText =
            m_strAutoBackupText = kNA;
    }
    // This must run after every text member is set, or the controls would show stale values.
    // Returning TRUE lets the dialog set the default focus.
    UpdateData(FALSE);
    return TRUE;
}

// Only a click on the clear button is handled here; every other command goes to the base dialog.
BOOL CLogProp::OnCommand(WORD nID, WORD nCode) {
    if (nID == IDC_CLEARLOG && nCode == BN_CLICKED) {
        OnClearLog();
        return TRUE;
    }
    return CDialog::OnCommand(nID, nCode);
}

// OnText and HostName are used as a pair after "log" in messages, giving " on HOST" for a host and
// nothing for the local computer.
const WCHAR* CLogProp::OnText() const {
    return m_pHost ? W(" on ") : W("");
}

const WCHAR* CLogProp::HostName() const {
    return m_pHost ? m_pHost->szComputerName : W("");
}

// The order is: connect, check that the name is a real log, confirm with the user, enable the
// privilege for Security, open, clear, close. Every failure shows a message and stops before any
// later step.
void CLogProp::OnClearLog() {
    // A null server name means the local computer throughout.
    const WCHAR* pszServer = m_pHost ? m_pHost->szComputerName : nullptr;
    // The connection object lives until the function returns, so it spans the name check, the open
    // and the clear.
    CHostConnection connection(Connections(), pszServer, g_hHostWnd);
    // The service opens Application for a name it does not know: a host folder, the
    // root or a log that is gone would empty Application. Only a real log is cleared.
    if (!IsEventLogName(pszServer, m_strLogName.c_str())) {
        AfxMessageBox(
            FormatText(W("There is no %s log%s%s to clear."), {m_strLogName, OnText(), HostName()}),
            MB_ICONERROR | MB_OK);
        return;
    }
    // MB_DEFBUTTON2 makes No the default, so pressing Enter does not clear the log.
    WString question = FormatText(W("Do You really want to clear %s log%s%s?"),
                                  {m_strLogName, OnText(), HostName()});
    if (AfxMessageBox(question, MB_YESNO | MB_ICONEXCLAMATION | MB_DEFBUTTON2) != IDYES)
        return;
    // Security is cleared only with the security privilege enabled for the call.
    std::optional<CPrivilegeGuard> security;
    // The comparison ignores case, so "security" also takes the privilege path.
    if (EqualsNoCase(m_strLogName.c_str(), W("Security"))) {
        // Held in the optional, the guard stays alive until return, covering both Open and Clear.
        security.emplace(SE_SECURITY_NAME);
        if (!security->IsEnabled()) {
            AfxMessageBox(W("Cannot clear log."), MB_ICONERROR | MB_OK);
            return;
        }
    }
    CEventLog log(false);
    if (!log.Open(pszServer, m_strLogName.c_str())) {
        // The text has its own article: "Cannot connect to the local computer."
        AfxMessageBox(FormatText(W("Cannot connect to the %s."), {ComputerText(false)}),
                      MB_ICONERROR | MB_OK);
        return;
    }
    if (!log.Clear(nullptr))
        AfxMessageBox(W("Cannot clear log."), MB_ICONERROR | MB_OK);
    // Reached whether or not Clear succeeded.
    log.Close();
}
