// win32sim's own control surface for tests and hosts: the world, the call journal,
// handle accounting and fault injection. Not a Win32 API.
#pragma once
#include "base.h"

#include <functional>
#include <string>
#include <utility>
#include <vector>

namespace w32s {

// ---- The world --------------------------------------------------------------------
// Loads a world from its JSON file and binds it to a state directory that holds the
// world's mutable state (drives, cleared logs). A missing or empty state directory is
// made afresh from the world file; an existing one is used as it stands.
WIN32SIM_API_CPP bool LoadWorldFile(const std::string& worldFile, const std::string& stateDir,
                                    std::string* error);
// Loads a world from JSON text into a fresh state directory (tests).
WIN32SIM_API_CPP bool LoadWorldJson(const std::string& json, const std::string& stateDir,
                                    std::string* error);
// The state directory of the current world ("" when none is loaded).
WIN32SIM_API_CPP std::string StateDir();
// The Linux path that a Windows path of the local computer maps to ("" if none).
WIN32SIM_API_CPP std::string HostPath(const std::u16string& windowsPath);
// When no world was loaded explicitly, the first Win32 call loads one from the
// environment: LEDGERLY_WORLD (world file) and LEDGERLY_STATE (state directory), else
// the built-in minimal world in a fresh temporary state directory.
WIN32SIM_API_CPP void EnsureWorld();

// ---- The journal ------------------------------------------------------------------
struct Call {
    std::string fn;
    std::vector<std::pair<std::string, std::string>> args;
    // The call goes to another computer: a network round trip (WNet*, RegConnectRegistryW
    // and the event log service's open calls naming another computer, every call on a
    // registry or event log handle of one, Net* calls naming one, file calls on a
    // \\NAME\... path of one and on the handles they opened).
    bool remote = false;
    std::string Arg(const std::string& name) const;
};
WIN32SIM_API_CPP std::vector<Call> Journal();
WIN32SIM_API_CPP std::vector<Call> Calls(const std::string& fn);
WIN32SIM_API_CPP size_t CallCount(const std::string& fn);
// Calls made since the journal was last cleared, all and those to another computer. They
// are counted apart from the journal, which keeps only the latest calls of a long run.
struct CallTotals {
    size_t total = 0;
    size_t remote = 0;
    // Milliseconds that the computers' latency and timeouts made those calls wait.
    uint64_t waitedMs = 0;
};
WIN32SIM_API_CPP CallTotals CallCounts();
WIN32SIM_API_CPP size_t RemoteCallCount();
WIN32SIM_API_CPP void ClearJournal();

// ---- Handle accounting ------------------------------------------------------------
// Descriptions ("regkey HKLM\\SYSTEM\\...", "eventlog BETA\\System", ...) of every
// handle that is open now.
WIN32SIM_API_CPP std::vector<std::string> OpenHandles();
// Forgets every open handle (after a test reported them), so that one leak does not
// fail every later test.
WIN32SIM_API_CPP void DropHandles();

// ---- Fault injection ----------------------------------------------------------------
// The nth call (1 = the next one) of `fn` from now fails with `error`; fn "*" counts
// calls of any function.
WIN32SIM_API_CPP void FailCall(const std::string& fn, int nth, DWORD error);
WIN32SIM_API_CPP void ClearFaults();

// ---- User interface ---------------------------------------------------------------
struct MessageBoxRecord {
    HWND owner;
    std::u16string text;
    std::u16string caption;
    UINT type;
    int answer;
};
WIN32SIM_API_CPP std::vector<MessageBoxRecord> MessageBoxes();
WIN32SIM_API_CPP void ClearMessageBoxes();
// Answers for the next message boxes, in order (IDYES, IDNO, ...); a box with none
// left gets its default button.
WIN32SIM_API_CPP void QueueMessageBoxAnswers(std::vector<int> answers);
// Called for every message box after it is recorded (hosts print them).
WIN32SIM_API_CPP void SetMessageBoxObserver(std::function<void(const MessageBoxRecord&)> fn);

// A module handle that stands for the plugin module in unit tests that run the
// plugin's code without loading it: GetModuleFileNameW gives the world's module path.
WIN32SIM_API_CPP HINSTANCE TestModuleHandle();

// UTF-16 of a UTF-8 text, and back (names and paths in tests and hosts).
WIN32SIM_API_CPP std::u16string Utf16(const std::string& utf8);
WIN32SIM_API_CPP std::string Utf8(const std::u16string& utf16);

// Resets journal, faults, message boxes and answers, the user's script, the dialog
// records and their errors (not the world).
WIN32SIM_API_CPP void ResetSession();

} // namespace w32s
