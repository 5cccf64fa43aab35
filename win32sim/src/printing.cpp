// Printers of the world and printer DCs: a document's pages collect the texts printed on
// them and reach the record of printed documents at EndDoc.
#include "dialog.h"
#include "world.h"

namespace w32s {
namespace {

// inDoc and inPage follow StartDoc/EndDoc and StartPage/EndPage. doc collects the pages until
// EndDoc moves it into Printed.
struct PrinterDc : Object {
    std::u16string printer;
    bool inDoc = false;
    bool inPage = false;
    PrintedDocument doc;
    std::string Describe() const override { return "printer dc " + Utf8(printer); }
};

// Every document finished by EndDoc, in order; read through PrintedDocuments under Mutex.
std::vector<PrintedDocument>& Printed() {
    static std::vector<PrintedDocument> docs;
    return docs;
}

// Null when hdc is not a printer DC; GetDeviceCaps relies on this to answer for the screen.
std::shared_ptr<PrinterDc> PrinterOf(HDC hdc) {
    return Handle<PrinterDc>(hdc, Kind::Gdi);
}

// A4 at 600 dots per inch.
constexpr int kDpi = 600;
// 210 mm / 25.4 × 600 is 4960.6, kept as 4960; 297 mm gives 7015.7, rounded to 7016.
constexpr int kWidth = 4960;
constexpr int kHeight = 7016;

} // namespace

// Removes only a printer DC's handle; any other GDI handle gives false and stays.
bool DeletePrinterDc(HDC hdc) {
    Guard g(Mutex());
    if (!PrinterOf(hdc))
        return false;
    return RemoveHandle(hdc, Kind::Gdi);
}

// Returns a copy, so the caller's list does not change as more documents finish.
std::vector<PrintedDocument> PrintedDocuments() {
    Guard g(Mutex());
    return Printed();
}

} // namespace w32s

using namespace w32s;

// No default printer: ERROR_FILE_NOT_FOUND; a buffer too small: the size needed.
WIN32SIM_API BOOL WINAPI GetDefaultPrinterW(LPWSTR buf, LPDWORD pcch) {
    auto call = Enter("GetDefaultPrinterW");
    Guard g(Mutex());
    const World& w = TheWorld();
    // Errors take this priority: the call's own failure, a stopped spooler, a null size pointer,
    // then no printers.
    if (call.failed || !w.spoolerRunning || w.printers.empty() || !pcch) {
        SetLastError(call.failed         ? call.error
                     : !w.spoolerRunning ? RPC_S_SERVER_UNAVAILABLE
                     : !pcch             ? ERROR_INVALID_PARAMETER
                                         : ERROR_FILE_NOT_FOUND);
        return FALSE;
    }
    // The first printer in the world's list is the default. Sizes count characters with the
    // terminator: for "Office", *pcch must be at least 7, and 7 is reported either way.
    const std::u16string& name = w.printers.front();
    if (!buf || *pcch < name.size() + 1) {
        *pcch = DWORD(name.size() + 1);
        SetLastError(ERROR_INSUFFICIENT_BUFFER);
        return FALSE;
    }
    CopyOut(name, buf, *pcch);
    *pcch = DWORD(name.size() + 1);
    return TRUE;
}

WIN32SIM_API HDC WINAPI CreateDCW(LPCWSTR driver, LPCWSTR device, LPCWSTR, const void*) {
    auto call = Enter("CreateDCW", {{"driver", Utf8(driver)}, {"device", Utf8(device)}});
    Guard g(Mutex());
    const World& w = TheWorld();
    // The device name matches without case, and the DC keeps the world's spelling. The driver is
    // only logged.
    auto known = std::find_if(w.printers.begin(), w.printers.end(),
                              [&](auto& p) { return IEquals(p, Str(device)); });
    if (call.failed || !w.spoolerRunning || known == w.printers.end()) {
        SetLastError(call.failed         ? call.error
                     : !w.spoolerRunning ? RPC_S_SERVER_UNAVAILABLE
                                         : ERROR_INVALID_PRINTER_NAME);
        return nullptr;
    }
    auto dc = std::make_shared<PrinterDc>();
    dc->printer = *known;
    return static_cast<HDC>(AddHandle(Kind::Gdi, dc));
}

WIN32SIM_API int WINAPI GetDeviceCaps(HDC hdc, int index) {
    bool printer = PrinterOf(hdc) != nullptr;
    // Any DC that is not a printer answers as a 1024 by 768 screen at 96 dpi; every other index
    // gives 0.
    switch (index) {
    case HORZRES:
        return printer ? kWidth : 1024;
    case VERTRES:
        return printer ? kHeight : 768;
    case LOGPIXELSX:
    case LOGPIXELSY:
        return printer ? kDpi : 96;
    default:
        return 0;
    }
}

WIN32SIM_API int WINAPI StartDocW(HDC hdc, const DOCINFOW* di) {
    auto call = Enter("StartDocW", {{"name", Utf8(di ? di->lpszDocName : nullptr)}});
    Guard g(Mutex());
    auto dc = PrinterOf(hdc);
    // A second StartDocW before EndDoc is refused.
    if (call.failed || !dc || !di || dc->inDoc) {
        SetLastError(call.failed ? call.error : ERROR_INVALID_PARAMETER);
        return 0;
    }
    dc->inDoc = true;
    dc->doc = PrintedDocument{dc->printer, Str(di->lpszDocName), {}};
    return 1;
}

WIN32SIM_API int WINAPI StartPage(HDC hdc) {
    auto call = Enter("StartPage");
    Guard g(Mutex());
    auto dc = PrinterOf(hdc);
    // Each page starts as an empty list that TextOutW fills.
    if (call.failed || !dc || !dc->inDoc || dc->inPage) {
        SetLastError(call.failed ? call.error : ERROR_INVALID_PARAMETER);
        return 0;
    }
    dc->inPage = true;
    dc->doc.pages.emplace_back();
    return 1;
}

WIN32SIM_API int WINAPI EndPage(HDC hdc) {
    auto call = Enter("EndPage");
    Guard g(Mutex());
    auto dc = PrinterOf(hdc);
    if (call.failed || !dc || !dc->inPage) {
        SetLastError(call.failed ? call.error : ERROR_INVALID_PARAMETER);
        return 0;
    }
    dc->inPage = false;
    return 1;
}

WIN32SIM_API int WINAPI EndDoc(HDC hdc) {
    auto call = Enter("EndDoc");
    Guard g(Mutex());
    auto dc = PrinterOf(hdc);
    // A document cannot end while a page is still open; EndPage must come first.
    if (call.failed || !dc || !dc->inDoc || dc->inPage) {
        SetLastError(call.failed ? call.error : ERROR_INVALID_PARAMETER);
        return 0;
    }
    dc->inDoc = false;
    Printed().push_back(std::move(dc->doc));
    dc->doc = {};
    return 1;
}

WIN32SIM_API int WINAPI AbortDoc(HDC hdc) {
    Enter("AbortDoc");
    Guard g(Mutex());
    auto dc = PrinterOf(hdc);
    // Without an open document it returns 0 and sets no error. Otherwise the pages so far are
    // discarded and nothing reaches Printed.
    if (!dc || !dc->inDoc)
        return 0;
    dc->inDoc = dc->inPage = false;
    dc->doc = {};
    return 1;
}

// Only a printer DC's page keeps the text.
WIN32SIM_API BOOL WINAPI TextOutW(HDC hdc, int, int, LPCWSTR text, int count) {
    Guard g(Mutex());
    auto dc = PrinterOf(hdc);
    // Not logged through Enter. The position is ignored, and each call adds one string of count
    // characters to the current page.
    if (!dc || !dc->inPage || !text || count < 0) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return FALSE;
    }
    dc->doc.pages.back().push_back(std::u16string(text, size_t(count)));
    return TRUE;
}
