// Everything the plugin shows about one event log: its record count and times from the
// event log, its settings from the registry. The same class is the log properties dialog.
#pragma once
#include "framework/dialog.h"
#include "framework/list_box.h"
#include "hosts/favor_list.h"

class CConnectionSet;

constexpr DWORD LOGINFO_EVENTLOG = 1;
constexpr DWORD LOGINFO_REGISTRY = 2;

// "N/A", "Enabled", "Disabled", "N/A", "Manual", "As needed": guest access and automatic
// backup at 1 + value, retention -2, -1 and 0 at 5 + value.
extern const WCHAR* const g_pszLogStateText[6];

class CLogProp : public CDialog {
public:
    CLogProp(const WCHAR* pszLogName, KnownHost* pHost, HWND hParent);
    ~CLogProp() override = default;

    // bBackupFile: m_strLogName is the path of a backup file on the local disk. True only
    // when the event log and, for a live log, its registry key were both reached.
    bool GatherLogInfo(bool bBackupFile);
    void MapLogFilePath(const WString& strStored, WString& strOut) const;
    void MapRemoteLogFilePath(const WString& strStored, WString& strOut) const;

    DWORD m_nValid = 0;
    WString m_strFile;
    DWORD m_dwMaxSize = 0;
    LONG m_nRetention = -2;
    DWORD m_dwRestrictGuest = 0;
    DWORD m_dwRecords = 0;
    BOOL m_bNoAutoBackup = TRUE;
    FILETIME m_ftOldest{};
    FILETIME m_ftNewest{};
    WString m_strLogName;
    KnownHost* m_pHost;

    CListBox m_lbSources;
    WString m_strFileText;
    WString m_strHostText;
    WString m_strMaxSizeText;
    WString m_strRetentionText;
    WString m_strGuestText;
    int m_nRecordsText = 0;
    WString m_strNewestText;
    WString m_strOldestText;
    WString m_strAutoBackupText;

protected:
    void DoDataExchange(CDataExchange* pDX) override;
    BOOL OnInitDialog() override;
    BOOL OnCommand(WORD nID, WORD nCode) override;
    void OnClearLog();

private:
    // The plugin's connections (null without an application object).
    static CConnectionSet* Connections();
    void ReadEventLog(const WCHAR* pszServer, bool bBackupFile);
    void ReadLogKey(HKEY hKey);
    void ReadSources(HKEY hKey);
    // The computer a message names: the host's computer name, or the local computer
    // (bArticle: with "the").
    WString ComputerText(bool bArticle) const;
    // " on " and the host's computer name for a host's log; empty for a local one.
    const WCHAR* OnText() const;
    const WCHAR* HostName() const;
};
