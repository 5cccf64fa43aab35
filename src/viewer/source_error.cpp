/*
 * Turns the error that stopped reading a log into the one sentence the viewer shows instead of the
 * list. Rights errors, unreachable computers, cancelled connections, missing files and damaged
 * logs each get a plain reason. Any other code gets a sentence carrying its number.
 */
#include "viewer/source_error.h"

#include "framework/text.h"

namespace {
constexpr DWORD kRpcServerUnavailable = 1722; // RPC_S_SERVER_UNAVAILABLE
constexpr DWORD kRpcCallFailed = 1726;        // RPC_S_CALL_FAILED
} // namespace

WString SourceErrorText(DWORD dwError) {
    switch (dwError) {
    case ERROR_ACCESS_DENIED:
    case ERROR_PRIVILEGE_NOT_HELD:
        return W("This log cannot be read with your rights: the Security log needs an "
                 "administrator (elevated) or a member of Event Log Readers.");
    case ERROR_BAD_NETPATH:
    case ERROR_BAD_NET_NAME:
    case kRpcServerUnavailable:
    case kRpcCallFailed:
        return W("The computer that holds this log does not answer: it may be off, or a "
                 "firewall may block remote event log management.");
    case ERROR_CANCELLED:
        return W("The connection to the computer that holds this log was cancelled.");
    case ERROR_FILE_NOT_FOUND:
    case ERROR_PATH_NOT_FOUND:
        return W("The log file is no longer there.");
    case ERROR_EVENTLOG_FILE_CORRUPT:
        return W("The log file is damaged: its records cannot be read.");
    default:
        // For example, 87 gives "The log cannot be read (error 87)."
        return FormatText(W("The log cannot be read (error %u)."), {dwError});
    }
}
