/*
 * Text helpers over WString: a printf-like formatter limited to %s, %d and %u with a zero flag and
 * width, whitespace trimming, case handling that touches only ASCII letters, and null-tolerant
 * length and copy routines.
 */
#include "framework/text.h"

namespace {
WCHAR LowerAscii(WCHAR c) {
    return (c >= 'A' && c <= 'Z') ? static_cast<WCHAR>(c + 32) : c;
}
} // namespace

WString FormatText(const WCHAR* pszFormat, std::initializer_list<CFormatArg> args) {
    WString out;
    auto next = args.begin();
    for (const WCHAR* p = pszFormat; p && *p; ++p) {
        if (*p != '%') {
            out += *p;
            continue;
        }
        ++p;
        // A lone % at the end reads the terminator here and ends the loop at the check below.
        if (*p == '%') {
            out += '%';
            continue;
        }
        bool zero = false;
        int width = 0;
        if (*p == '0') {
            zero = true;
            ++p;
        }
        while (*p >= '0' && *p <= '9')
            width = width * 10 + (*p++ - '0');
        if (!*p)
            break;
        WString piece;
        // Arguments are taken in order, one per conversion; an argument of the wrong type, or an
        // unknown letter, still uses up its argument and adds only padding.
        if (next != args.end()) {
            const auto& v = next->Value();
            if (*p == 's') {
                if (const WString* s = std::get_if<WString>(&v))
                    piece = *s;
            } else if (*p == 'd' || *p == 'u') {
                if (const int64_t* n = std::get_if<int64_t>(&v)) {
                    std::string digits = std::to_string(*n);
                    for (char ch : digits)
                        piece += static_cast<WCHAR>(ch);
                }
            }
            ++next;
        }
        // Zero padding goes after a leading minus: %05d with -42 gives -0042.
        while (static_cast<int>(piece.size()) < width)
            piece.insert(piece.begin() + ((zero && !piece.empty() && piece[0] == '-') ? 1 : 0),
                         static_cast<WCHAR>(zero ? '0' : ' '));
        out += piece;
    }
    return out;
}

// Tab through carriage return, space, next line (0x85), and the Unicode space, line and paragraph
// separators, 0x2000 to 0x200A among them.
bool IsWhiteSpace(WCHAR c) {
    switch (c) {
    case 0x09:
    case 0x0A:
    case 0x0B:
    case 0x0C:
    case 0x0D:
    case 0x20:
    case 0x85:
    case 0xA0:
    case 0x1680:
    case 0x2028:
    case 0x2029:
    case 0x202F:
    case 0x205F:
    case 0x3000:
        return true;
    default:
        return c >= 0x2000 && c <= 0x200A;
    }
}

WString TrimText(const WString& s) {
    size_t b = 0, e = s.size();
    while (b < e && IsWhiteSpace(s[b]))
        ++b;
    while (e > b && IsWhiteSpace(s[e - 1]))
        --e;
    return s.substr(b, e - b);
}

int CompareNoCase(const WCHAR* a, const WCHAR* b) {
    for (;; ++a, ++b) {
        WCHAR x = LowerAscii(*a), y = LowerAscii(*b);
        if (x != y)
            return x < y ? -1 : 1;
        if (!x)
            return 0;
    }
}

bool EqualsNoCase(const WCHAR* a, const WCHAR* b) {
    // Two nulls count as equal and one null as different; CompareNoCase itself needs both pointers
    // set.
    if (!a || !b)
        return a == b;
    return CompareNoCase(a, b) == 0;
}

void UpperAscii(WCHAR* psz) {
    for (; psz && *psz; ++psz)
        if (*psz >= 'a' && *psz <= 'z')
            *psz = static_cast<WCHAR>(*psz - 32);
}

size_t TextLength(const WCHAR* psz) {
    size_t n = 0;
    while (psz && psz[n])
        ++n;
    return n;
}

void CopyText(WCHAR* pszDest, size_t cap, const WCHAR* pszSrc) {
    if (!cap)
        return;
    size_t i = 0;
    // Copies at most cap - 1 characters and always terminates when cap is nonzero; a null source
    // gives an empty text.
    for (; pszSrc && pszSrc[i] && i + 1 < cap; ++i)
        pszDest[i] = pszSrc[i];
    pszDest[i] = 0;
}

WString WidenAscii(const char* psz) {
    WString out;
    for (; psz && *psz; ++psz)
        out += static_cast<WCHAR>(static_cast<unsigned char>(*psz));
    return out;
}
