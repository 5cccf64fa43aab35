/*
 * Counts uses of IPC connections per computer, matching names while ignoring case. Acquire and
 * Release are called in pairs, either directly or through CHostConnection, whose constructor
 * acquires and whose destructor releases. An entry is removed when its count reaches zero, and
 * only then, and only for entries the plugin made, is the connection cancelled. Visit keeps one
 * extra use for the folder the user is in and gives back the previous folder's use.
 */
#include "hosts/connection_set.h"

#include "framework/text.h"
#include "hosts/connection.h"

CConnectionSet::Entry* CConnectionSet::Find(const WCHAR* pszComputerName) {
    for (Entry& entry : m_entries)
        if (EqualsNoCase(entry.strComputer.c_str(), pszComputerName))
            return &entry;
    return nullptr;
}

bool CConnectionSet::Acquire(const WCHAR* pszComputerName, HWND hOwner) {
    if (Entry* pEntry = Find(pszComputerName)) {
        // An entry already present only counts up, with no network call.
        ++pEntry->nUses;
        return true;
    }
    DWORD dwResult = AddConnection(pszComputerName, hOwner, false);
    // The user holds a connection under other credentials: it serves, and stays theirs.
    if (dwResult != NO_ERROR && dwResult != ERROR_SESSION_CREDENTIAL_CONFLICT)
        return false;
    // bOurs is false after a credential conflict, so Release never cancels the user's own
    // connection.
    m_entries.push_back({pszComputerName, 1, dwResult == NO_ERROR});
    return true;
}

void CConnectionSet::Release(const WCHAR* pszComputerName) {
    Entry* pEntry = Find(pszComputerName);
    // A name without an entry is ignored, so an unmatched Release does nothing.
    if (!pEntry || --pEntry->nUses > 0)
        return;
    // Not forced: a connection the user made to the same share before keeps its own use.
    if (pEntry->bOurs)
        DisconnectHost(pEntry->strComputer.c_str(), false);
    // The index comes from the pointer's distance to the vector's start, and pEntry is not used
    // after the erase.
    m_entries.erase(m_entries.begin() + (pEntry - m_entries.data()));
}

void CConnectionSet::Visit(const WCHAR* pszComputerName) {
    WString strNew = pszComputerName ? pszComputerName : W("");
    if (!strNew.empty() && EqualsNoCase(strNew.c_str(), m_strVisited.c_str())) {
        // Listed again: the visit holds its use already.
        Release(strNew.c_str());
        return;
    }
    WString strLeft = m_strVisited;
    m_strVisited = strNew;
    // The old computer is released only after m_strVisited has changed; Visit(null) gives back the
    // visited computer's use and clears it.
    if (!strLeft.empty())
        Release(strLeft.c_str());
}

bool CConnectionSet::Holds(const WCHAR* pszComputerName) const {
    for (const Entry& entry : m_entries)
        if (EqualsNoCase(entry.strComputer.c_str(), pszComputerName))
            return true;
    return false;
}

CHostConnection::CHostConnection(CConnectionSet* pSet, const WCHAR* pszComputerName, HWND hOwner)
    : m_pSet(pSet), m_strComputer(pszComputerName ? pszComputerName : W("")) {
    // For the local computer m_bConnected stays true and nothing is held, so the destructor does
    // nothing.
    if (m_strComputer.empty())
        return;
    if (m_pSet) {
        m_bHeld = m_bConnected = m_pSet->Acquire(m_strComputer.c_str(), hOwner);
        return;
    }
    // Without the plugin's set (no application object), the operation's own connection.
    DWORD dwResult = AddConnection(m_strComputer.c_str(), hOwner, false);
    m_bConnected = dwResult == NO_ERROR || dwResult == ERROR_SESSION_CREDENTIAL_CONFLICT;
    // Only a connection made here is cancelled on destruction; a conflicting one is used but left
    // in place.
    m_bHeld = dwResult == NO_ERROR;
}

CHostConnection::~CHostConnection() {
    if (!m_bHeld)
        return;
    if (m_pSet)
        m_pSet->Release(m_strComputer.c_str());
    else
        DisconnectHost(m_strComputer.c_str(), false);
}
