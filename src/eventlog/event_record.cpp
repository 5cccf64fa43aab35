#include "eventlog/event_record.h"

#include <cstring>

namespace {

constexpr DWORD kFixedSize = 56;
constexpr DWORD kSignature = 0x654c664c; // "LfLe"

DWORD Get32(const BYTE* p) {
    return DWORD(p[0]) | DWORD(p[1]) << 8 | DWORD(p[2]) << 16 | DWORD(p[3]) << 24;
}
WORD Get16(const BYTE* p) {
    return WORD(p[0] | p[1] << 8);
}

// Whether [nOffset, nOffset + nLength) lies inside the first nLimit bytes (no overflow).
bool Inside(DWORD nOffset, DWORD nLength, DWORD nLimit) {
    return nOffset <= nLimit && nLength <= nLimit - nOffset;
}

// Reads a zero-terminated UTF-16 text at nPos, which must end before nLimit; nPos moves
// past the terminator. Records need not align their texts, so read byte by byte.
bool ReadText(const BYTE* p, DWORD& nPos, DWORD nLimit, WString& out) {
    out.clear();
    for (DWORD i = nPos; i + 2 <= nLimit; i += 2) {
        WCHAR ch = static_cast<WCHAR>(Get16(p + i));
        if (ch == 0) {
            nPos = i + 2;
            return true;
        }
        out += ch;
    }
    return false;
}

} // namespace

bool DecodeEventRecord(const BYTE* pRecord, DWORD nSize, CEventRecord& out) {
    if (!pRecord || nSize < kFixedSize + 4)
        return false;
    DWORD nLength = Get32(pRecord);
    if (nLength < kFixedSize + 4 || nLength > nSize || Get32(pRecord + 4) != kSignature ||
        Get32(pRecord + nLength - 4) != nLength)
        return false;
    const DWORD nLimit = nLength - 4; // the variable part ends at the trailing length

    CEventRecord r;
    r.dwNumber = Get32(pRecord + 8);
    r.dwTimeGenerated = Get32(pRecord + 12);
    r.dwTimeWritten = Get32(pRecord + 16);
    r.dwEventId = Get32(pRecord + 20);
    r.wType = Get16(pRecord + 24);
    WORD nStrings = Get16(pRecord + 26);
    r.wCategory = Get16(pRecord + 28);
    DWORD nStringOffset = Get32(pRecord + 36);
    DWORD nSidLength = Get32(pRecord + 40);
    DWORD nSidOffset = Get32(pRecord + 44);
    DWORD nDataLength = Get32(pRecord + 48);
    DWORD nDataOffset = Get32(pRecord + 52);

    DWORD nPos = kFixedSize;
    if (!ReadText(pRecord, nPos, nLimit, r.strSource) ||
        !ReadText(pRecord, nPos, nLimit, r.strComputer))
        return false;
    // An empty area may carry any offset (records the kernel writes leave the SID's at 0).
    if (nSidLength > 0) {
        if (!Inside(nSidOffset, nSidLength, nLimit))
            return false;
        r.sid.assign(pRecord + nSidOffset, pRecord + nSidOffset + nSidLength);
    }
    if (nStrings > 0) {
        if (!Inside(nStringOffset, 0, nLimit))
            return false;
        nPos = nStringOffset;
        r.strings.resize(nStrings);
        for (WString& s : r.strings)
            if (!ReadText(pRecord, nPos, nLimit, s))
                return false;
    }
    if (nDataLength > 0) {
        if (!Inside(nDataOffset, nDataLength, nLimit))
            return false;
        r.data.assign(pRecord + nDataOffset, pRecord + nDataOffset + nDataLength);
    }
    out = std::move(r);
    return true;
}
