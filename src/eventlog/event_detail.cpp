/*
 * Builds the plain-text detail of one record. Header lines come from the already formatted
 * columns, followed by the record number, the write time in the user's local format and the
 * description; numbered inserts and a hex dump of the data are added only when the record has
 * them.
 */
#include "eventlog/event_detail.h"

#include "framework/text.h"

namespace {

// FILETIME counts 100-nanosecond intervals since 1601 and record times count seconds since 1970;
// this many seconds lie between the two starts.
constexpr uint64_t kSecondsFrom1601To1970 = 11644473600ULL;
constexpr uint64_t kIntervalsPerSecond = 10000000ULL;
constexpr size_t kBytesPerLine = 8;

WString HexDump(const std::vector<BYTE>& data) {
    static const char kHex[] = "0123456789abcdef";
    WString out;
    for (size_t at = 0; at < data.size(); at += kBytesPerLine) {
        WString hex, text;
        for (size_t i = 0; i < kBytesPerLine; ++i) {
            if (at + i < data.size()) {
                BYTE b = data[at + i];
                hex += kHex[b >> 4];
                hex += kHex[b & 15];
                hex += ' ';
                // Only printable ASCII, 0x20 to 0x7E, is shown as itself; every other byte appears
                // as '.'.
                text += b >= 0x20 && b < 0x7F ? WCHAR(b) : WCHAR('.');
            } else {
                // The missing bytes of a short last line are padded with three blanks each, so the
                // text column stays aligned: 10 bytes give a second line of 2 bytes and 6 pads.
                hex += W("   ");
            }
        }
        // The offset is printed in decimal, so the second line starts with 0008.
        out += FormatText(W("%04d: "), {int(at)}) + hex + W(" ") + text + W("\r\n");
    }
    return out;
}

} // namespace

WString LocalDateTimeText(DWORD dwTime) {
    // Seconds since 1970 become intervals since 1601: dwTime 0 gives 116444736000000000.
    uint64_t t = (uint64_t(dwTime) + kSecondsFrom1601To1970) * kIntervalsPerSecond;
    FILETIME utc{static_cast<DWORD>(t), static_cast<DWORD>(t >> 32)}, local{};
    SYSTEMTIME st{};
    WCHAR szDate[128], szTime[128];
    if (!FileTimeToLocalFileTime(&utc, &local) || !FileTimeToSystemTime(&local, &st) ||
        GetDateFormatW(LOCALE_USER_DEFAULT, DATE_SHORTDATE, &st, nullptr, szDate, 128) <= 0 ||
        GetTimeFormatW(LOCALE_USER_DEFAULT, 0, &st, nullptr, szTime, 128) <= 0)
        return WString();
    return WString(szDate) + W(" ") + szTime;
}

WString FormatEventDetail(const CEventRecord& record, const CEventText& text) {
    WString out;
    out += FormatText(W("Date: %s   Time: %s   Type: %s\r\n"),
                      {text.strDate, text.strTime, text.strType});
    out += FormatText(W("Source: %s   Category: %s   Event ID: %s\r\n"),
                      {text.strSource, text.strCategory, text.strId});
    out += FormatText(W("User: %s   Computer: %s\r\n"), {text.strUser, text.strComputer});
    out += FormatText(W("Record number: %u   Written: %s\r\n"),
                      {unsigned(record.dwNumber), LocalDateTimeText(record.dwTimeWritten)});
    out += W("\r\nDescription:\r\n") + text.strMessage + W("\r\n");
    if (!record.strings.empty()) {
        out += W("\r\nInserts:\r\n");
        for (size_t i = 0; i < record.strings.size(); ++i)
            out += FormatText(W("%u: %s\r\n"), {unsigned(i + 1), record.strings[i]});
    }
    if (!record.data.empty())
        out += W("\r\nData:\r\n") + HexDump(record.data);
    return out;
}
