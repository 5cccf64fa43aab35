/*
 * Serves the event list's rows from a record source through a direct-mapped cache, where row n
 * uses slot n modulo 256. A slot keeps the record's number, type and column texts, so GetColumns,
 * GetNumber and GetType on one row read the source once. GetRecord and FormatTime bypass the
 * cache.
 */
#include "viewer/record_rows.h"

namespace {
// Enough for several screens of rows, whatever the log's size.
constexpr size_t kCacheSlots = 256;
} // namespace

CRecordRows::CRecordRows(std::unique_ptr<CRecordSource> pSource)
    : m_pSource(std::move(pSource)), m_pFormatter(std::make_unique<CEventFormatter>(*m_pSource)),
      m_cache(kCacheSlots) {}

CRecordRows::~CRecordRows() = default;

CRecordRows::CSlot* CRecordRows::Fetch(DWORD nIndex) {
    // Rows 3 and 259 share slot 3, so asking for them in turn reads each again.
    CSlot& slot = m_cache[nIndex % kCacheSlots];
    // A slot keeps its index even when the read fails, so an unreadable row returns null without
    // another read until its slot is taken or Refresh runs.
    if (slot.nIndex != nIndex) {
        slot = CSlot{};
        slot.nIndex = nIndex;
        CEventRecord record;
        if (nIndex < m_pSource->GetCount() && m_pSource->GetRecord(nIndex, record)) {
            slot.bRead = true;
            slot.dwNumber = record.dwNumber;
            slot.wType = record.wType;
            m_pFormatter->FormatColumns(record, slot.text);
        }
    }
    return slot.bRead ? &slot : nullptr;
}

const CEventText* CRecordRows::GetColumns(DWORD nIndex) {
    CSlot* pSlot = Fetch(nIndex);
    return pSlot ? &pSlot->text : nullptr;
}

bool CRecordRows::GetRecord(DWORD nIndex, CEventRecord& record, CEventText& text) {
    if (nIndex >= m_pSource->GetCount() || !m_pSource->GetRecord(nIndex, record))
        return false;
    m_pFormatter->Format(record, text);
    return true;
}

DWORD CRecordRows::GetNumber(DWORD nIndex) {
    CSlot* pSlot = Fetch(nIndex);
    return pSlot ? pSlot->dwNumber : 0;
}

WORD CRecordRows::GetType(DWORD nIndex) {
    CSlot* pSlot = Fetch(nIndex);
    return pSlot ? pSlot->wType : 0;
}

bool CRecordRows::Refresh() {
    // The cache is emptied because after a new read an index may stand for another record.
    for (auto& slot : m_cache)
        slot = CSlot{};
    return m_pSource->Refresh();
}

WString CRecordRows::FormatTime(DWORD dwTime) {
    // The formatter's own date and time forms, for a time other than the one generated.
    CEventRecord record;
    record.dwTimeGenerated = dwTime;
    CEventText text;
    m_pFormatter->FormatColumns(record, text);
    return text.strDate + W(" ") + text.strTime;
}
