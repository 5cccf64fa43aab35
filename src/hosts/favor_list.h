// The known hosts: remote computers the user added, kept in the settings file
// "TCLedgerly.ini", section "Hosts", one line "COMPUTER=display name" each.
#pragma once
#include "framework/ptr_array.h"
#include "platform/win32.h"

struct KnownHost {
    WCHAR szComputerName[16]; // upper case, at most 15 characters
    WCHAR szDisplayName[16];  // at most 14 characters
};

class CFavorList : public CPtrArray {
public:
    ~CFavorList() override;

    void SetIniPath(const WCHAR* pszPath);
    const WString& GetIniPath() const { return m_strIniPath; }
    int Load();
    // Writes the line and reloads; the result is the profile write's.
    BOOL Add(const WCHAR* pszComputerName, const WCHAR* pszDisplayName);
    // bComputerName: compare with the computer name, else with the display name. The
    // last matching entry in list order wins.
    KnownHost* Find(const WCHAR* pszText, bool bComputerName) const;
    KnownHost* GetAt(INT_PTR nIndex) const {
        return static_cast<KnownHost*>(CPtrArray::GetAt(nIndex));
    }
    void RemoveAll();

private:
    WString m_strIniPath;
};
