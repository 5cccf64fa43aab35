/*
 * Prints plain text with one text line per printed line. The text is split at line feeds and its
 * tabs become spaces, and the lines are laid out in pages sized from the printer's resolution and
 * the margins. MarginDots turns margins in hundredths of a millimetre into device dots, capped at
 * a quarter of the page.
 */
#include "viewer/record_print.h"

#include <algorithm>
#include <vector>

namespace {

std::vector<WString> SplitLines(const WString& strText) {
    std::vector<WString> lines;
    size_t b = 0;
    // An empty text gives no lines, and a final line feed adds no empty last line, because the
    // loop stops once b reaches the end.
    while (b < strText.size()) {
        size_t e = strText.find(W('\n'), b);
        WString line = strText.substr(b, e == WString::npos ? WString::npos : e - b);
        if (!line.empty() && line.back() == W('\r'))
            line.pop_back();
        // Tabs have no width on a printer DC: the columns are a few blanks apart.
        WString spaced;
        for (WCHAR ch : line)
            spaced += ch == W('\t') ? WString(W("   ")) : WString(1, ch);
        lines.push_back(spaced);
        if (e == WString::npos)
            break;
        b = e + 1;
    }
    return lines;
}

// Hundredths of a millimetre to device dots, kept within a quarter of the page.
int MarginDots(LONG nHundredthsMm, int nDpi, int nPage) {
    // Negative margins count as zero. For example, 1500 (15 mm) at 600 dpi gives 1500 * 600 / 2540
    // = 354 dots.
    long long dots = (long long)std::max<LONG>(nHundredthsMm, 0) * nDpi / 2540;
    return int(std::min<long long>(dots, nPage / 4));
}

} // namespace

bool PrintText(const WString& strText, const WCHAR* pszPrinter, const RECT* prcMargins) {
    WString strPrinter = pszPrinter ? pszPrinter : W("");
    if (strPrinter.empty()) {
        WCHAR szName[256] = {};
        DWORD cch = 256;
        if (!GetDefaultPrinterW(szName, &cch))
            return false;
        strPrinter = szName;
    }
    HDC hdc = CreateDCW(W("WINSPOOL"), strPrinter.c_str(), nullptr, nullptr);
    if (!hdc)
        return false;
    int cx = GetDeviceCaps(hdc, HORZRES), cy = GetDeviceCaps(hdc, VERTRES);
    // A resolution reported as zero becomes 1, so the divisions below never divide by zero.
    int dpiX = std::max(GetDeviceCaps(hdc, LOGPIXELSX), 1);
    int dpiY = std::max(GetDeviceCaps(hdc, LOGPIXELSY), 1);
    // Without margins from the caller, every side gets 15 mm.
    RECT rcDefault{1500, 1500, 1500, 1500};
    const RECT& rcMargins = prcMargins ? *prcMargins : rcDefault;
    int left = MarginDots(rcMargins.left, dpiX, cx), top = MarginDots(rcMargins.top, dpiY, cy);
    int bottom = cy - MarginDots(rcMargins.bottom, dpiY, cy);
    int nLineHeight = std::max(dpiY / 6, 1); // 12 points: the device font's line
    // Always at least one line per page. At 600 dpi with a page of 6600 dots and 354-dot margins,
    // (6246 - 354) / 100 gives 58 lines.
    int nPerPage = std::max((bottom - top) / nLineHeight, 1);

    std::vector<WString> lines = SplitLines(strText);
    DOCINFOW di{};
    di.cbSize = sizeof(di);
    di.lpszDocName = W("Ledgerly events");
    bool bOk = StartDocW(hdc, &di) > 0;
    for (size_t first = 0; bOk && first < lines.size(); first += size_t(nPerPage)) {
        bOk = StartPage(hdc) > 0;
        size_t last = std::min(lines.size(), first + size_t(nPerPage));
        for (size_t i = first; bOk && i < last; ++i)
            bOk = TextOutW(hdc, left, top + int(i - first) * nLineHeight, lines[i].c_str(),
                           int(lines[i].size()));
        // EndPage runs even after a failed TextOutW, so each page that was started is also ended.
        bOk = EndPage(hdc) > 0 && bOk;
    }
    // One failure anywhere aborts the whole document instead of ending it.
    if (bOk)
        bOk = EndDoc(hdc) > 0;
    else
        AbortDoc(hdc);
    DeleteDC(hdc);
    return bOk;
}
