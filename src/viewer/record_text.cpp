/*
 * Builds the texts the viewer makes from records: tab-separated copy lines, the detail pane with a
 * hex dump, and the joined text a search runs over. ContainsText does its own case folding and
 * word-boundary test through Fold and IsWordChar, which know ASCII and Latin-1 letters only.
 */
#include "viewer/record_text.h"

#include "framework/text.h"

namespace {

// Tabs and line breaks become blanks and the ends are trimmed, so no field can split a copy line
// into extra columns or rows.
WString Flatten(const WString& s) {
    WString out = s;
    for (auto& ch : out)
        if (ch == W('\t') || ch == W('\r') || ch == W('\n'))
            ch = W(' ');
    return TrimText(out);
}

WCHAR Fold(WCHAR ch) {
    // Upper-case letters move down by 32: 'A' to 'a', and 0xC0 to 0xDE likewise except 0xD7, which
    // is not a letter.
    if ((ch >= W('A') && ch <= W('Z')) || (ch >= 0xC0 && ch <= 0xDE && ch != 0xD7))
        return WCHAR(ch + 32);
    return ch;
}

bool IsWordChar(WCHAR ch) {
    return (ch >= W('0') && ch <= W('9')) || Fold(ch) != ch || (ch >= W('a') && ch <= W('z')) ||
           (ch >= 0xDF && ch <= 0xFF && ch != 0xF7) || ch == W('_');
}

const WCHAR kHex[] = W("0123456789ABCDEF");

} // namespace

WString CopyHeaderLine() {
    return W("Type\tDate\tTime\tSource\tEvent ID\tCategory\tUser\tComputer\tDescription\r\n");
}

WString CopyLine(const CEventText& t) {
    WString out;
    for (const WString* p : {&t.strType, &t.strDate, &t.strTime, &t.strSource, &t.strId,
                             &t.strCategory, &t.strUser, &t.strComputer, &t.strMessage}) {
        // A tab goes before every field but the first: nine fields, eight tabs.
        if (!out.empty() || p != &t.strType)
            out += W('\t');
        out += Flatten(*p);
    }
    return out + W("\r\n");
}

WString DetailText(const CEventRecord& record, const CEventText& text, const WString& strGenerated,
                   const WString& strWritten) {
    WString out = text.strMessage;
    // The edit control breaks lines at CR LF only.
    WString crlf;
    // A lone LF becomes CR LF, and an LF already after a CR stays, so "a\nb\r\nc" gives
    // "a\r\nb\r\nc".
    for (size_t i = 0; i < out.size(); ++i) {
        if (out[i] == W('\n') && (i == 0 || out[i - 1] != W('\r')))
            crlf += W('\r');
        crlf += out[i];
    }
    out = crlf + W("\r\n\r\n");
    out += FormatText(W("Record number: %u\r\n"), {record.dwNumber});
    out += W("Time generated: ") + strGenerated + W("\r\n");
    out += W("Time written: ") + strWritten + W("\r\n");
    if (record.strings.empty()) {
        out += W("Inserts: none\r\n");
    } else {
        out += W("Inserts:\r\n");
        for (size_t i = 0; i < record.strings.size(); ++i)
            out += FormatText(W("  %%%u: %s\r\n"), {unsigned(i + 1), Flatten(record.strings[i])});
    }
    if (record.data.empty())
        return out + W("Data: none\r\n");
    out += FormatText(W("Data: %u bytes\r\n"), {unsigned(record.data.size())});
    // Eight bytes per line: a four-digit hex offset, the bytes in hex, and three blanks per
    // missing byte so the text column lines up. Ten bytes give lines at 0000 and 0008, the second
    // with two bytes and six pads.
    for (size_t line = 0; line < record.data.size(); line += 8) {
        for (int shift = 12; shift >= 0; shift -= 4)
            out += kHex[(line >> shift) & 0xF];
        out += W(": ");
        WString chars;
        for (size_t i = line; i < line + 8; ++i) {
            if (i < record.data.size()) {
                BYTE b = record.data[i];
                out += kHex[b >> 4];
                out += kHex[b & 0xF];
                out += W(' ');
                chars += b >= 0x20 && b < 0x7F ? WCHAR(b) : W('.');
            } else {
                out += W("   ");
            }
        }
        out += W(" ") + chars + W("\r\n");
    }
    return out;
}

WString SearchableText(const CEventText& t) {
    WString out;
    for (const WString* p : {&t.strType, &t.strDate, &t.strTime, &t.strSource, &t.strId,
                             &t.strCategory, &t.strUser, &t.strComputer, &t.strMessage})
        out += *p + W("\n");
    return out;
}

bool ContainsText(const WString& strText, const WString& strFind, bool bMatchCase,
                  bool bWholeWords) {
    // An empty search text matches nothing.
    if (strFind.empty() || strFind.size() > strText.size())
        return false;
    for (size_t i = 0; i + strFind.size() <= strText.size(); ++i) {
        size_t k = 0;
        for (; k < strFind.size(); ++k) {
            WCHAR a = strText[i + k], b = strFind[k];
            if (a != b && (bMatchCase || Fold(a) != Fold(b)))
                break;
        }
        if (k < strFind.size())
            continue;
        // A whole word needs a non-word character or the text's edge on each side: "log" is found
        // in "the log." but not in "logs".
        if (bWholeWords && ((i > 0 && IsWordChar(strText[i - 1])) ||
                            (i + k < strText.size() && IsWordChar(strText[i + k]))))
            continue;
        return true;
    }
    return false;
}
