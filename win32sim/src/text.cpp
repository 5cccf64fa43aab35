// Code page 1252 (the ANSI code page here) and UTF-8.
#include "core.h"

#include <cstring>

using namespace w32s;

namespace {
// 0x80..0x9F of code page 1252; 0 marks the five unassigned bytes.
const char16_t kHigh[32] = {0x20AC, 0,      0x201A, 0x0192, 0x201E, 0x2026, 0x2020, 0x2021,
                            0x02C6, 0x2030, 0x0160, 0x2039, 0x0152, 0,      0x017D, 0,
                            0,      0x2018, 0x2019, 0x201C, 0x201D, 0x2022, 0x2013, 0x2014,
                            0x02DC, 0x2122, 0x0161, 0x203A, 0x0153, 0,      0x017E, 0x0178};

// Bytes below 0x80 and from 0xA0 up are their own code points; 0x80..0x9F go through kHigh. For
// example, 0x80 gives U+20AC, and the unassigned 0x81 gives U+0081.
char16_t FromAnsi(unsigned char b) {
    if (b >= 0x80 && b < 0xA0)
        return kHigh[b - 0x80] ? kHigh[b - 0x80] : char16_t(b);
    return char16_t(b);
}

// This is the inverse of FromAnsi, so a round trip keeps every byte. U+20AC is found at table
// index 0 and becomes 0x80, and U+0081 falls through to the self-mapping branch. Anything else,
// such as U+0100, returns false.
bool ToAnsi(char16_t c, char* out) {
    if (c < 0x80 || (c >= 0xA0 && c < 0x100)) {
        *out = char(c);
        return true;
    }
    for (int i = 0; i < 32; ++i)
        if (kHigh[i] == c) {
            *out = char(0x80 + i);
            return true;
        }
    if (c >= 0x80 && c < 0xA0) { // the unassigned bytes map to themselves
        *out = char(c);
        return true;
    }
    return false;
}
} // namespace

WIN32SIM_API UINT WINAPI GetACP(void) {
    return 1252;
}

// The flags are ignored, and any code page other than CP_UTF8 is decoded as 1252. cch 0 is a size
// query that writes nothing, and the output holds a terminator only if the input did.
WIN32SIM_API int WINAPI MultiByteToWideChar(UINT CodePage, DWORD, LPCSTR src, int cb, LPWSTR dst,
                                            int cch) {
    if (!src || cb == 0 || cch < 0 || (cch > 0 && !dst)) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return 0;
    }
    // A negative cb takes the terminator too, so "ab" with cb -1 converts 3 units and returns 3.
    std::string in = cb < 0 ? std::string(src, std::strlen(src) + 1) : std::string(src, size_t(cb));
    std::u16string out;
    if (CodePage == CP_UTF8)
        out = Utf16(in);
    else
        for (unsigned char b : in)
            out += FromAnsi(b);
    if (cch == 0)
        return int(out.size());
    // All or nothing: a buffer that is too small receives nothing and the call returns 0.
    if (int(out.size()) > cch) {
        SetLastError(ERROR_INSUFFICIENT_BUFFER);
        return 0;
    }
    std::memcpy(dst, out.data(), out.size() * sizeof(char16_t));
    return int(out.size());
}

WIN32SIM_API int WINAPI WideCharToMultiByte(UINT CodePage, DWORD, LPCWSTR src, int cch, LPSTR dst,
                                            int cb, LPCSTR defaultChar, BOOL* usedDefault) {
    if (!src || cch == 0 || cb < 0 || (cb > 0 && !dst)) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return 0;
    }
    size_t n = cch < 0 ? std::char_traits<char16_t>::length(src) + 1 : size_t(cch);
    std::u16string in(src, n);
    std::string out;
    // Reset first, so it ends TRUE only if some character had no 1252 byte; UTF-8 output never
    // sets it.
    if (usedDefault)
        *usedDefault = FALSE;
    if (CodePage == CP_UTF8) {
        out = Utf8(in);
    } else {
        for (char16_t c : in) {
            char b;
            if (!ToAnsi(c, &b)) {
                // Only the first byte of defaultChar is used, and '?' when none is given.
                b = defaultChar ? *defaultChar : '?';
                if (usedDefault)
                    *usedDefault = TRUE;
            }
            out += b;
        }
    }
    if (cb == 0)
        return int(out.size());
    if (int(out.size()) > cb) {
        SetLastError(ERROR_INSUFFICIENT_BUFFER);
        return 0;
    }
    std::memcpy(dst, out.data(), out.size());
    return int(out.size());
}
