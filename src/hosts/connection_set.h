// The IPC connections the plugin holds. A connection without a drive letter belongs to
// the user's logon session and outlives the file manager, so the plugin cancels exactly
// those it made itself, and only when nothing uses them any more: never one the user
// made, never one that a later operation still needs.
#pragma once
#include "platform/win32.h"

#include <vector>

class CConnectionSet {
public:
    // One more use of a connection to the computer: the one held already, or a new one.
    // False when the computer cannot be connected.
    bool Acquire(const WCHAR* pszComputerName, HWND hOwner);
    // Gives one use back; the last use of a connection the plugin made cancels it.
    void Release(const WCHAR* pszComputerName);
    // The computer whose folder the user is in (null or empty: none). The use that a
    // listing of that folder acquired is kept until the user lists another folder.
    void Visit(const WCHAR* pszComputerName);
    // Whether the plugin holds a connection to the computer now.
    bool Holds(const WCHAR* pszComputerName) const;

private:
    struct Entry {
        WString strComputer;
        int nUses;
        bool bOurs; // made by the plugin, so the plugin's to cancel
    };
    Entry* Find(const WCHAR* pszComputerName);

    std::vector<Entry> m_entries;
    WString m_strVisited;
};

// One use of a connection for the length of an operation; no connection for the local
// computer (null or empty name).
class CHostConnection {
public:
    CHostConnection(CConnectionSet* pSet, const WCHAR* pszComputerName, HWND hOwner);
    ~CHostConnection();
    CHostConnection(const CHostConnection&) = delete;
    CHostConnection& operator=(const CHostConnection&) = delete;

    // True for the local computer and for a remote one that could be connected.
    bool IsConnected() const { return m_bConnected; }

private:
    CConnectionSet* m_pSet;
    WString m_strComputer;
    bool m_bHeld = false;
    bool m_bConnected = true;
};
