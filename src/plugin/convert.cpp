/*
 * Converts text between the ANSI code page and wide characters into fixed caller buffers, and
 * copies directory find records between their narrow and wide forms. Each conversion first asks
 * the platform for the full length, converts into a temporary string, then copies at most n
 * characters and terminates the result. A long source is therefore cut to its head rather than
 * lost. The find-record helpers convert both names and then copy every other field unchanged.
 */
#include "plugin/convert.h"

#include <algorithm>
#include <string>

// A source longer than the capacity is cut to n characters: the platform writes nothing
// useful into a buffer that is too small, so convert whole and copy the head.
WCHAR* AnsiToWide(WCHAR* pszDest, const char* pszSrc, int n) {
    if (!pszSrc)
        return nullptr;
    // With length -1 the count includes the terminator. A failed conversion returns 0 and leaves a
    // single zero, which gives an empty result.
    int need = MultiByteToWideChar(CP_ACP, 0, pszSrc, -1, nullptr, 0);
    WString text(need > 0 ? static_cast<size_t>(need) : 1, 0);
    if (need > 0)
        MultiByteToWideChar(CP_ACP, 0, pszSrc, -1, text.data(), need);
    // The copy stops at n or at the first zero. For example, n = 13 with a 20-character source
    // copies 13 characters and stores the terminator at index 13.
    size_t len = std::min(static_cast<size_t>(n), std::char_traits<WCHAR>::length(text.c_str()));
    std::copy_n(text.c_str(), len, pszDest);
    pszDest[len] = 0;
    // Writes the last of the n + 1 elements, so the destination must hold n + 1 even for a short
    // source.
    pszDest[n] = 0;
    return pszDest;
}

char* WideToAnsi(char* pszDest, const WCHAR* pszSrc, int n) {
    if (!pszSrc)
        return nullptr;
    int need = WideCharToMultiByte(CP_ACP, 0, pszSrc, -1, nullptr, 0, nullptr, nullptr);
    std::string text(need > 0 ? static_cast<size_t>(need) : 1, 0);
    if (need > 0)
        WideCharToMultiByte(CP_ACP, 0, pszSrc, -1, text.data(), need, nullptr, nullptr);
    size_t len = std::min(static_cast<size_t>(n), std::char_traits<char>::length(text.c_str()));
    std::copy_n(text.c_str(), len, pszDest);
    pszDest[len] = 0;
    pszDest[n] = 0;
    return pszDest;
}

namespace {
// These fields have the same type in both record forms; the two names are handled by the callers.
template <class To, class From> void CopyFindFields(To* pOut, const From* pIn) {
    pOut->dwFileAttributes = pIn->dwFileAttributes;
    pOut->ftCreationTime = pIn->ftCreationTime;
    pOut->ftLastAccessTime = pIn->ftLastAccessTime;
    pOut->ftLastWriteTime = pIn->ftLastWriteTime;
    pOut->nFileSizeHigh = pIn->nFileSizeHigh;
    pOut->nFileSizeLow = pIn->nFileSizeLow;
    pOut->dwReserved0 = pIn->dwReserved0;
    pOut->dwReserved1 = pIn->dwReserved1;
}
} // namespace

void FindDataToWide(WIN32_FIND_DATAW* pOut, const WIN32_FIND_DATAA* pIn) {
    // Both capacities are one less than the arrays (14 and MAX_PATH elements), leaving room for
    // the terminator at index n.
    AnsiToWide(pOut->cAlternateFileName, pIn->cAlternateFileName, 13);
    AnsiToWide(pOut->cFileName, pIn->cFileName, MAX_PATH - 1);
    CopyFindFields(pOut, pIn);
}

void FindDataToAnsi(WIN32_FIND_DATAA* pOut, const WIN32_FIND_DATAW* pIn) {
    WideToAnsi(pOut->cAlternateFileName, pIn->cAlternateFileName, 13);
    WideToAnsi(pOut->cFileName, pIn->cFileName, MAX_PATH - 1);
    CopyFindFields(pOut, pIn);
}
