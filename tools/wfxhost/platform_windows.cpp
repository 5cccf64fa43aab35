// wfxhost on Windows: message boxes of the plugin are closed with their default button
// by a CBT hook, so that a run never waits for a person.
#include "host.h"

#include <filesystem>
#include <iostream>

namespace wfxhost {
namespace {
HHOOK g_hHook = nullptr;

LRESULT CALLBACK CbtProc(int code, WPARAM wParam, LPARAM lParam) {
    if (code == HCBT_ACTIVATE) {
        HWND hWnd = reinterpret_cast<HWND>(wParam);
        WCHAR cls[32] = {};
        GetClassNameW(hWnd, cls, 32);
        if (WString(cls) == W("#32770")) {
            WCHAR caption[256] = {}, text[1024] = {};
            GetWindowTextW(hWnd, caption, 256);
            HWND hText = GetDlgItem(hWnd, 0xFFFF);
            if (hText)
                GetWindowTextW(hText, text, 1024);
            Messages().push_back({Utf8(caption), Utf8(text), 0});
            if (!g_options.json)
                std::cerr << "[message box] " << Utf8(caption) << ": " << Utf8(text) << std::endl;
            // This runs inside the plugin's DllMain too, under the loader lock: ask only
            // this thread's own window, and post the answer rather than wait for it.
            LRESULT defId = SendMessageW(hWnd, DM_GETDEFID, 0, 0);
            int id = HIWORD(defId) == DC_HASDEFID ? LOWORD(defId) : IDOK;
            PostMessageW(hWnd, WM_COMMAND, MAKEWPARAM(id, BN_CLICKED),
                         reinterpret_cast<LPARAM>(GetDlgItem(hWnd, id)));
            // A dialog that keeps itself open after its default button is cancelled.
            PostMessageW(hWnd, WM_CLOSE, 0, 0);
        }
    }
    return CallNextHookEx(g_hHook, code, wParam, lParam);
}
} // namespace

void PlatformOptions(CLI::App&) {}

bool PlatformStart(std::string*) {
    g_hHook = SetWindowsHookExW(WH_CBT, CbtProc, nullptr, GetCurrentThreadId());
    return true;
}

void PlatformStop() {
    if (g_hHook)
        UnhookWindowsHookEx(g_hHook);
    g_hHook = nullptr;
}

std::string DefaultModulePath(const char* argv0) {
    return (std::filesystem::absolute(argv0).parent_path() /
            (sizeof(void*) == 8 ? "ledgerly.wfx64" : "ledgerly.wfx"))
        .string();
}

} // namespace wfxhost

namespace wfxhost {

// Real dialogs are driven through hooks on the host's thread; without a script each
// dialog is closed as the Esc key closes it.
bool PlatformSetUiScript(const std::string& script, std::string* error) {
    if (!script.empty()) {
        *error = "--ui scripts are not supported on this platform yet";
        return false;
    }
    return true;
}

Json PlatformDialogs(std::string*) { return Json::array(); }

Json PlatformIconResource(HICON, int*, int*) { return nullptr; }

} // namespace wfxhost
