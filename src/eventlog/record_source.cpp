/*
 * Works out what a file holds from its first bytes and opens the matching record source. A legacy
 * log becomes a file source read by the event reader. A reference file is parsed into a computer
 * and log name and passed to the live source opener. Anything else is refused with
 * ERROR_BAD_FORMAT. The file is open only long enough to read that head and is closed before
 * either source opens it again.
 */
#include "eventlog/record_source.h"

#include "eventlog/evt_reader.h"
#include "eventlog/live_source.h"

#include <cstring>

namespace {

// A reference file holds two short names; anything larger is something else.
constexpr DWORD kMaxReferenceBytes = 2 * 2 * (MAX_PATH + 1);

// Serves records straight from the reader; a file names no computer or log, so both getters return
// the same empty member.
class CFileSource : public CRecordSource {
public:
    explicit CFileSource(WString strFile) : m_strFile(std::move(strFile)) {}
    bool Open(DWORD* pdwError) { return m_reader.Open(m_strFile.c_str(), pdwError); }

    DWORD GetCount() const override { return m_reader.GetCount(); }
    bool GetRecord(DWORD nIndex, CEventRecord& out) override {
        return m_reader.ReadRecord(nIndex, out);
    }
    // Opens the file again through the reader; the error code is discarded and only success is
    // reported.
    bool Refresh() override {
        DWORD dwError = 0;
        return m_reader.Open(m_strFile.c_str(), &dwError);
    }
    const WString& GetComputer() const override { return m_strNone; }
    const WString& GetLogName() const override { return m_strNone; }

private:
    WString m_strFile;
    WString m_strNone;
    CEvtReader m_reader;
};

bool IsNameChar(WCHAR ch) {
    return ch >= 0x20 && ch != 0x7F;
}

// The computer and log a reference file names: two UTF-16LE texts, each zero-terminated,
// and nothing else.
bool ParseReference(const BYTE* p, DWORD nBytes, WString& strComputer, WString& strLog) {
    if (nBytes < 4 || nBytes % 2 != 0)
        return false;
    WString parts[2];
    int nPart = 0;
    for (DWORD i = 0; i < nBytes; i += 2) {
        WCHAR ch = static_cast<WCHAR>(p[i] | p[i + 1] << 8);
        if (ch == 0) {
            if (++nPart == 2)
                break;
            continue;
        }
        if (!IsNameChar(ch))
            return false;
        parts[nPart] += ch;
    }
    // The length check proves nothing follows the second terminator: for example, an empty
    // computer and the log "Application" need exactly 2 × (0 + 11 + 2) = 26 bytes.
    if (nPart != 2 || nBytes != 2 * (parts[0].size() + parts[1].size() + 2) || parts[1].empty())
        return false;
    strComputer = parts[0];
    strLog = parts[1];
    return true;
}

} // namespace

std::unique_ptr<CRecordSource> OpenRecordSource(const WCHAR* pszFile, DWORD* pdwError) {
    DWORD dwIgnored = 0;
    // A null pdwError is allowed; errors then go to a local that is thrown away.
    DWORD& dwError = pdwError ? *pdwError : dwIgnored;
    dwError = ERROR_SUCCESS;
    if (!pszFile || !*pszFile) {
        dwError = ERROR_INVALID_PARAMETER;
        return nullptr;
    }
    HANDLE hFile = CreateFileW(pszFile, GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr,
                               OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
    if (hFile == INVALID_HANDLE_VALUE) {
        dwError = GetLastError();
        return nullptr;
    }
    // Enough of the file to tell a log from a reference file (which is never larger).
    BYTE head[kMaxReferenceBytes + 2] = {};
    DWORD nRead = 0;
    // Asking for two bytes more than the largest reference file lets a longer file show nRead
    // above kMaxReferenceBytes, so it is not taken for one.
    BOOL bRead = ReadFile(hFile, head, sizeof head, &nRead, nullptr);
    if (!bRead)
        dwError = GetLastError();
    CloseHandle(hFile);
    if (!bRead)
        return nullptr;

    if (CEvtReader::IsLegacyHeader(head, nRead)) {
        auto source = std::make_unique<CFileSource>(pszFile);
        if (!source->Open(&dwError))
            return nullptr;
        return source;
    }
    WString strComputer, strLog;
    if (nRead <= kMaxReferenceBytes && ParseReference(head, nRead, strComputer, strLog))
        return OpenLiveSource(strComputer, strLog, &dwError);
    dwError = ERROR_BAD_FORMAT;
    return nullptr;
}
