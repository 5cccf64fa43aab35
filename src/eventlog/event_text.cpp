/*
 * Turns decoded records into the text a viewer shows. CEventFormatter passes work to CImpl, which
 * keeps the message files of the source's computer and log, plus a cache of account names keyed by
 * SID text. FormatColumns fills every column and clears the message. Format adds the message: each
 * insert first has its %%n parameters expanded, then the event's message is formatted from the
 * source's event modules, with a fallback text that lists the inserts.
 */
#include "eventlog/event_text.h"

#include "eventlog/message_files.h"
#include "framework/text.h"

#include <map>

namespace {

constexpr size_t kInsertSlots = 99; // every insert number a message may use
// FILETIME counts 100-ns intervals from 1601, record times count seconds from 1970; time 0 becomes
// (0 + 11644473600) * 10000000 = 116444736000000000.
constexpr uint64_t kSecondsFrom1601To1970 = 11644473600ULL;
constexpr uint64_t kIntervalsPerSecond = 10000000ULL;

WString TypeText(WORD wType) {
    switch (wType) {
    case EVENTLOG_ERROR_TYPE:
        return W("Error");
    case EVENTLOG_WARNING_TYPE:
        return W("Warning");
    case EVENTLOG_INFORMATION_TYPE:
        return W("Information");
    case EVENTLOG_AUDIT_SUCCESS:
        return W("Audit Success");
    case EVENTLOG_AUDIT_FAILURE:
        return W("Audit Failure");
    case EVENTLOG_SUCCESS:
        return W("Success");
    default:
        return FormatText(W("Unknown (%u)"), {unsigned(wType)});
    }
}

WString TrimLineEnds(WString s) {
    // Message table texts end with line breaks; stripping them keeps columns and inserted
    // parameters on one line.
    while (!s.empty() && (s.back() == '\r' || s.back() == '\n' || s.back() == ' '))
        s.pop_back();
    return s;
}

WString SidText(const std::vector<BYTE>& sid) {
    // Byte 0 is the revision, byte 1 the sub-authority count, bytes 2..7 a big-endian authority,
    // then little-endian DWORDs; 01 01 00 00 00 00 00 05 12 00 00 00 gives "S-1-5-18".
    if (sid.size() < 8 || sid[0] != 1 || sid.size() < 8 + 4 * size_t(sid[1]))
        return W("N/A");
    uint64_t authority = 0;
    for (int i = 2; i < 8; ++i)
        authority = authority << 8 | sid[i];
    WString s = FormatText(W("S-1-%u"), {static_cast<unsigned long long>(authority)});
    for (int i = 0; i < sid[1]; ++i) {
        const BYTE* a = sid.data() + 8 + 4 * i;
        DWORD v = DWORD(a[0]) | DWORD(a[1]) << 8 | DWORD(a[2]) << 16 | DWORD(a[3]) << 24;
        s += FormatText(W("-%u"), {static_cast<unsigned long long>(v)});
    }
    return s;
}

// Message nId of the first module that has it, with inserts from args (null: inserts
// left as written); empty when none has it.
bool FormatFromModules(const std::vector<HMODULE>& modules, DWORD nId, const DWORD_PTR* args,
                       WString& out) {
    // A module with no such message gives n == 0 and the loop goes on to the next one.
    for (HMODULE h : modules) {
        WCHAR* pszText = nullptr;
        DWORD dwFlags = FORMAT_MESSAGE_FROM_HMODULE | FORMAT_MESSAGE_ALLOCATE_BUFFER |
                        (args ? FORMAT_MESSAGE_ARGUMENT_ARRAY : FORMAT_MESSAGE_IGNORE_INSERTS);
        DWORD n = FormatMessageW(dwFlags, h, nId, 0, reinterpret_cast<WCHAR*>(&pszText), 0,
                                 reinterpret_cast<va_list*>(const_cast<DWORD_PTR*>(args)));
        if (pszText) {
            out.assign(pszText, n);
            LocalFree(pszText);
        }
        if (n > 0)
            return true;
    }
    return false;
}

} // namespace

struct CEventFormatter::CImpl {
    CImpl(const CRecordSource& source)
        : files(source.GetComputer(), source.GetLogName()), strComputer(source.GetComputer()) {}

    // Parameters (%%n) in an insert, replaced by the source's parameter messages (else
    // the system's); what cannot be found stays as it was.
    WString ExpandParameters(const WString& strSource, const WString& insert) {
        WString out;
        for (size_t i = 0; i < insert.size();) {
            size_t nDigits = 0;
            // Up to 10 digits after "%%" are counted so the value fits in uint64_t; "%%1234" gives
            // nDigits 4 and nId 1234, and further digits stay as plain text.
            if (insert[i] == '%' && i + 1 < insert.size() && insert[i + 1] == '%')
                while (i + 2 + nDigits < insert.size() && insert[i + 2 + nDigits] >= '0' &&
                       insert[i + 2 + nDigits] <= '9' && nDigits < 10)
                    ++nDigits;
            // A '%' not followed by "%digit" is copied one character at a time.
            if (nDigits == 0) {
                out += insert[i++];
                continue;
            }
            uint64_t nId = 0;
            for (size_t k = 0; k < nDigits; ++k)
                nId = nId * 10 + (insert[i + 2 + k] - '0');
            WString text;
            // The 0xFFFFFFFF bound turns a 10-digit value too large for a message ID into a miss.
            bool bFound = nId <= 0xFFFFFFFF &&
                          (FormatFromModules(files.Modules(strSource, CMessageFiles::kParameter),
                                             DWORD(nId), nullptr, text) ||
                           SystemText(DWORD(nId), text));
            // On a miss, "%%" and its digits are copied back unchanged.
            out += bFound ? TrimLineEnds(text) : insert.substr(i, 2 + nDigits);
            i += 2 + nDigits;
        }
        return out;
    }

    static bool SystemText(DWORD nId, WString& out) {
        WCHAR* pszText = nullptr;
        DWORD n = FormatMessageW(FORMAT_MESSAGE_FROM_SYSTEM | FORMAT_MESSAGE_IGNORE_INSERTS |
                                     FORMAT_MESSAGE_ALLOCATE_BUFFER,
                                 nullptr, nId, 0, reinterpret_cast<WCHAR*>(&pszText), 0, nullptr);
        if (pszText) {
            out.assign(pszText, n);
            LocalFree(pszText);
        }
        return n > 0;
    }

    WString Category(const CEventRecord& r) {
        if (r.wCategory == 0)
            return W("None");
        WString text;
        if (FormatFromModules(files.Modules(r.strSource, CMessageFiles::kCategory), r.wCategory,
                              nullptr, text))
            return TrimLineEnds(text);
        // A category with no text shows its number, e.g. "(3)".
        return FormatText(W("(%u)"), {unsigned(r.wCategory)});
    }

    WString User(const CEventRecord& r) {
        WString sidText = SidText(r.sid);
        if (r.sid.empty() || sidText == W("N/A"))
            return W("N/A");
        // Failed lookups are cached as the SID text too, so each SID is looked up once per
        // formatter.
        auto it = users.find(sidText);
        if (it != users.end())
            return it->second;
        WString text = sidText;
        WCHAR szName[256], szDomain[256];
        DWORD nName = 256, nDomain = 256;
        SID_NAME_USE use;
        // The account as the log's computer knows it; an unknown one shows its SID.
        std::vector<BYTE> sid = r.sid;
        if (LookupAccountSidW(strComputer.empty() ? nullptr : strComputer.c_str(), sid.data(),
                              szName, &nName, szDomain, &nDomain, &use))
            text = szDomain[0] ? WString(szDomain) + W("\\") + szName : WString(szName);
        users[sidText] = text;
        return text;
    }

    WString Message(const CEventRecord& r) {
        std::vector<WString> inserts;
        for (const WString& s : r.strings)
            inserts.push_back(ExpandParameters(r.strSource, s));
        DWORD_PTR args[kInsertSlots];
        // Slots past the record's strings point at empty text, so a message naming more inserts
        // than the record has reads "" from inside args.
        for (size_t i = 0; i < kInsertSlots; ++i)
            args[i] = reinterpret_cast<DWORD_PTR>(i < inserts.size() ? inserts[i].c_str() : W(""));
        WString text;
        if (FormatFromModules(files.Modules(r.strSource, CMessageFiles::kEvent), r.dwEventId, args,
                              text))
            return TrimLineEnds(text);
        // The fallback names the low 16 bits of the ID, as the ID column does.
        WString out = FormatText(W("The description of event ID %u of source \"%s\" was not found: "
                                   "no message file of the source has it."),
                                 {unsigned(LOWORD(r.dwEventId)), r.strSource});
        if (inserts.empty())
            return out + W(" The event has no inserts.");
        out += W(" The event's inserts:");
        for (const WString& s : inserts)
            out += W("\r\n") + s;
        return out;
    }

    CMessageFiles files;
    WString strComputer;
    std::map<WString, WString> users; // by SID text
};

CEventFormatter::CEventFormatter(const CRecordSource& source)
    : m_pImpl(std::make_unique<CImpl>(source)) {}

CEventFormatter::~CEventFormatter() = default;

void CEventFormatter::FormatColumns(const CEventRecord& record, CEventText& out) {
    out.strType = TypeText(record.wType);
    uint64_t t = (uint64_t(record.dwTimeGenerated) + kSecondsFrom1601To1970) * kIntervalsPerSecond;
    FILETIME utc{static_cast<DWORD>(t), static_cast<DWORD>(t >> 32)}, local{};
    SYSTEMTIME st{};
    WCHAR sz[128];
    // Cleared first so that a failed conversion leaves empty text, not the previous record's date.
    out.strDate.clear();
    out.strTime.clear();
    if (FileTimeToLocalFileTime(&utc, &local) && FileTimeToSystemTime(&local, &st)) {
        if (GetDateFormatW(LOCALE_USER_DEFAULT, DATE_SHORTDATE, &st, nullptr, sz, 128) > 0)
            out.strDate = sz;
        if (GetTimeFormatW(LOCALE_USER_DEFAULT, 0, &st, nullptr, sz, 128) > 0)
            out.strTime = sz;
    }
    out.strSource = record.strSource;
    // dwEventId 0xC0000064 shows as "100".
    out.strId = FormatText(W("%u"), {unsigned(LOWORD(record.dwEventId))});
    out.strCategory = m_pImpl->Category(record);
    out.strUser = m_pImpl->User(record);
    out.strComputer = record.strComputer;
    // Cleared so that a reused CEventText never shows another record's message.
    out.strMessage.clear();
}

void CEventFormatter::Format(const CEventRecord& record, CEventText& out) {
    // FormatColumns clears strMessage, so it must run before the message is set.
    FormatColumns(record, out);
    out.strMessage = m_pImpl->Message(record);
}
