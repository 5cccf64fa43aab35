// A source of records made in memory, newest first, that counts how much it is asked.
#pragma once
#include "eventlog/record_source.h"

#include <win32sim/sim.h>

#include <memory>

struct CFakeLog {
    DWORD nOldest = 1;
    DWORD nCount = 0;
    size_t nReads = 0;
    bool bFailRefresh = false;
    bool bAlive = false; // a source reads this log
};

class CFakeSource : public CRecordSource {
public:
    // Like a log read through the service, the source sees the log as it was when it was
    // opened or last refreshed.
    explicit CFakeSource(CFakeLog& log) : m_log(log), m_nOldest(log.nOldest), m_nCount(log.nCount) {
        m_log.bAlive = true;
    }
    ~CFakeSource() override { m_log.bAlive = false; }
    DWORD GetCount() const override { return m_nCount; }
    // Record n: types cycle error, warning, information, audit success, audit failure;
    // source "Src<n % 3>"; one insert "insert <n>"; data "AB" then n's low byte.
    bool GetRecord(DWORD nIndex, CEventRecord& out) override {
        ++m_log.nReads;
        if (nIndex >= m_nCount)
            return false;
        DWORD n = m_nOldest + m_nCount - 1 - nIndex;
        static const WORD kTypes[] = {1, 2, 4, 8, 16};
        out = CEventRecord{};
        out.dwNumber = n;
        out.dwTimeGenerated = 1767225600 + n * 60; // 2026-01-01 plus n minutes
        out.dwTimeWritten = out.dwTimeGenerated + 1;
        out.dwEventId = 0x40000000u | (1000 + n % 7);
        out.wType = kTypes[n % 5];
        out.strSource = u"Src" + w32s::Utf16(std::to_string(n % 3));
        out.strComputer = u"WKS01";
        out.strings = {u"insert " + w32s::Utf16(std::to_string(n))};
        out.data = {'A', 'B', BYTE(n)};
        return true;
    }
    bool Refresh() override {
        if (m_log.bFailRefresh) {
            SetLastError(RPC_S_SERVER_UNAVAILABLE);
            return false;
        }
        m_nOldest = m_log.nOldest;
        m_nCount = m_log.nCount;
        return true;
    }
    const WString& GetComputer() const override { return m_strEmpty; }
    const WString& GetLogName() const override { return m_strEmpty; }

private:
    CFakeLog& m_log;
    DWORD m_nOldest;
    DWORD m_nCount;
    WString m_strEmpty;
};
