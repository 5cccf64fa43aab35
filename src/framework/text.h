// Text helpers that serve both platforms (char16_t has no printf or iswspace).
#pragma once
#include "platform/win32.h"

#include <cstdint>
#include <initializer_list>
#include <string>
#include <variant>

// One argument of Format: a text or a number.
class CFormatArg {
public:
    CFormatArg(const WCHAR* s) : m_value(WString(s ? s : W(""))) {}
    CFormatArg(const WString& s) : m_value(s) {}
    CFormatArg(int n) : m_value(static_cast<int64_t>(n)) {}
    CFormatArg(long n) : m_value(static_cast<int64_t>(n)) {}
    CFormatArg(long long n) : m_value(static_cast<int64_t>(n)) {}
    CFormatArg(unsigned n) : m_value(static_cast<int64_t>(n)) {}
    CFormatArg(unsigned long n) : m_value(static_cast<int64_t>(n)) {}
    CFormatArg(unsigned long long n) : m_value(static_cast<int64_t>(n)) {}
    const std::variant<WString, int64_t>& Value() const { return m_value; }

private:
    std::variant<WString, int64_t> m_value;
};

// printf-style formatting with %s, %d, %u, %0Nd and %%; a missing argument prints nothing.
WString FormatText(const WCHAR* pszFormat, std::initializer_list<CFormatArg> args);

// Wide-character white space as the standard classification defines it.
bool IsWhiteSpace(WCHAR ch);
WString TrimText(const WString& s);
// Letters A to Z equal a to z; every other character must be equal.
bool EqualsNoCase(const WCHAR* a, const WCHAR* b);
int CompareNoCase(const WCHAR* a, const WCHAR* b);
// Upper-cases the ASCII letters a to z only.
void UpperAscii(WCHAR* psz);
size_t TextLength(const WCHAR* psz);
// Copies at most n characters and always terminates within cap characters.
void CopyText(WCHAR* pszDest, size_t cap, const WCHAR* pszSrc);
// Plain ASCII to wide, for texts the program holds as narrow literals.
WString WidenAscii(const char* psz);
