// The known hosts: remote computers the user added, kept in the settings file
// "TCLedgerly.ini", section "Hosts", one line "COMPUTER=display name" each. The file lies
// beside the module; where that folder may not be written (a plugin under Program Files
// run by a standard user), a second one in the file manager's settings folder holds
// what the first cannot.
#pragma once
#include "framework/ptr_array.h"
#include "platform/win32.h"

#include <vector>

struct KnownHost {
    WCHAR szComputerName[16]; // upper case, at most 15 characters
    WCHAR szDisplayName[16];  // at most 14 characters
};

class CFavorList : public CPtrArray {
public:
    ~CFavorList() override;

    void SetIniPath(const WCHAR* pszPath);
    const WString& GetIniPath() const { return m_strIniPath; }
    // The user's settings file, in the file manager's settings folder (empty: none).
    void SetUserIniPath(const WCHAR* pszPath);
    // Reads the module's file, then the user's, whose entry wins for the same computer,
    // then the hosts that could not be saved in this session.
    int Load();
    // Writes the line, into the user's file where the module's cannot be written, and
    // reloads. A host that cannot be saved stays in the list for the session; the result
    // is FALSE then, and GetSavePath names the file that could not be written.
    BOOL Add(const WCHAR* pszComputerName, const WCHAR* pszDisplayName);
    const WString& GetSavePath() const { return m_strSavePath; }
    // bComputerName: compare with the computer name, else with the display name. The
    // last matching entry in list order wins.
    KnownHost* Find(const WCHAR* pszText, bool bComputerName) const;
    KnownHost* GetAt(INT_PTR nIndex) const {
        return static_cast<KnownHost*>(CPtrArray::GetAt(nIndex));
    }
    void RemoveAll();

private:
    void LoadFile(const WString& strPath);
    // Puts an entry into the list, or renames the entry of the same computer.
    void Merge(const WCHAR* pszComputerName, const WCHAR* pszDisplayName);
    static BOOL WriteHost(const WString& strPath, const WCHAR* pszComputerName,
                          const WCHAR* pszDisplayName);

    WString m_strIniPath;
    WString m_strUserIniPath;
    WString m_strSavePath;
    std::vector<KnownHost> m_unsaved;
};
