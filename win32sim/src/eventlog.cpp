// The event log service of each computer: live logs, backup files read at open, reads
// in both directions, backups written as legacy EVT files, and clearing that persists
// in the state directory.
#include "world.h"

#include <algorithm>
#include <chrono>
#include <fstream>
#include <iterator>
#include <optional>
#include <thread>

namespace w32s {
namespace {

// The documented ceiling of a ReadEventLogW buffer.
constexpr DWORD kMaxReadSize = 0x7FFFF;

// A backup file as the service reads it: in place, through where its records lie.
struct BackupFile {
    evt::FileSource source;
    evt::LogIndex index;
};

struct LogObject : Object {
    std::u16string computer; // whose service answers for the handle
    bool remote = false;
    // The live log (shared with the service, so a clear through another handle shows);
    // null for a backup file.
    std::shared_ptr<EventLogStore> store;
    bool backup = false;
    std::u16string file;
    std::shared_ptr<BackupFile> backupFile;
    std::optional<uint32_t> last; // the number of the last record handed out
    // Granted when the handle was opened, as the service checks access then.
    bool mayClear = false;

    std::string Label() const {
        if (backup)
            return "backup " + (remote ? Utf8(computer) + ":" : std::string()) + Utf8(file);
        return Utf8(computer) + "\\" + Utf8(store->name);
    }
    std::string Describe() const override { return "eventlog " + Label(); }

    // The records the handle reads, oldest first, numbers ascending.
    size_t Count() const {
        return backupFile ? backupFile->index.records.size() : store->records.size();
    }
    uint32_t NumberAt(size_t i) const {
        return backupFile ? backupFile->index.records[i].number : store->records[i].number;
    }
    uint32_t OldestNumber() const { return Count() ? NumberAt(0) : 0; }
    // The record as ReadEventLogW hands it out; nullopt when the file no longer reads.
    std::optional<std::vector<uint8_t>> BytesAt(size_t i) const {
        if (!backupFile)
            return evt::EncodeRecord(store->records[i]);
        auto record = evt::ReadRecordAt(backupFile->source, backupFile->index.records[i].offset);
        if (!record)
            return std::nullopt;
        return evt::EncodeRecord(*record);
    }
    // What a backup of the handle's records writes.
    evt::Log Snapshot() const {
        evt::Log log;
        if (!backupFile) {
            log.records = store->records;
            log.nextNumber = store->nextNumber;
            log.maxSize = store->maxSize;
            log.retention = store->retention;
        } else {
            const auto& index = backupFile->index;
            for (const auto& spot : index.records)
                if (auto record = evt::ReadRecordAt(backupFile->source, spot.offset))
                    log.records.push_back(std::move(*record));
            log.nextNumber = index.nextNumber;
            log.maxSize = index.maxSize;
            log.retention = index.retention;
        }
        log.oldestNumber = log.records.empty() ? 0 : log.records.front().number;
        return log;
    }
};

std::shared_ptr<LogObject> Lookup(HANDLE h) {
    return Handle<LogObject>(h, Kind::EventLog);
}

std::string LabelOf(const std::shared_ptr<LogObject>& log, HANDLE h) {
    return log ? log->Label() : Ptr(h);
}

int LatencyOf(const LogObject& log) {
    if (!log.remote)
        return 0;
    return DelayOf(TheWorld().FindComputer(log.computer));
}

bool IsRemote(const std::shared_ptr<LogObject>& log) {
    return log && log->remote;
}

// The computer whose service a server name reaches. The service answers a protected
// computer only over a connection made first, and a remote user only when an
// administrator or an Event Log Reader there.
DWORD Reach(LPCWSTR server, Computer** out, Latency* latency) {
    World& w = TheWorld();
    Computer* c = Str(server).empty() ? &w.Local() : w.FindComputer(Str(server));
    latency->ms = DelayOf(c);
    if (!c || !c->reachable)
        return RPC_S_SERVER_UNAVAILABLE;
    if (!c->local) {
        if (!c->eventLogService)
            return RPC_S_SERVER_UNAVAILABLE;
        if (c->access == Access::Refuse)
            return ERROR_ACCESS_DENIED;
        if ((c->needsConnection || c->access == Access::Prompt) && !IsConnected(*c))
            return ERROR_ACCESS_DENIED;
        if (!c->userIsAdmin && !c->eventLogReaders)
            return ERROR_ACCESS_DENIED;
    }
    *out = c;
    return ERROR_SUCCESS;
}

// Whether the service behind an open handle still answers: a remote one stopped (or
// blocked) since leaves its handles without an answer.
DWORD Answers(const LogObject& log) {
    if (!log.remote)
        return ERROR_SUCCESS;
    Computer* c = TheWorld().FindComputer(log.computer);
    return c && c->reachable && c->eventLogService ? DWORD(ERROR_SUCCESS)
                                                   : DWORD(RPC_S_SERVER_UNAVAILABLE);
}

bool IsSecurity(const EventLogStore& store) {
    return IEquals(store.name, u"Security");
}

HANDLE Fail(DWORD error) {
    SetLastError(error);
    return nullptr;
}

BOOL FailBool(DWORD error) {
    SetLastError(error);
    return FALSE;
}

// Writes the log as a clean legacy EVT file, the path being one of the computer that
// holds the log.
DWORD WriteBackup(const LogObject& log, const std::u16string& path) {
    World& w = TheWorld();
    Computer* on = w.FindComputer(log.computer);
    if (!on)
        return RPC_S_SERVER_UNAVAILABLE;
    // The service checks the caller's token: locally the process's, where the privilege
    // must be held and enabled; remotely the user's logon there, where an administrator
    // holds it.
    if (on->local ? !w.Enabled(w.backup) : !on->userIsAdmin)
        return ERROR_PRIVILEGE_NOT_HELD;
    PathTarget target;
    DWORD error;
    if (!MapPath(path, *on, &target, &error))
        return error;
    // The service's account has no more rights in the user's locked folders than the user.
    if (WriteDenied(target))
        return ERROR_ACCESS_DENIED;
    if (target.computer) {
        // The service runs under its own account, which user profiles shut out.
        PathTarget profiles;
        if (MapPath(w.profilesDir, *target.computer, &profiles, &error) &&
            Within(target.hostPath, profiles.hostPath))
            return ERROR_ACCESS_DENIED;
    }
    std::error_code ec;
    if (fs::exists(target.hostPath, ec))
        return ERROR_ALREADY_EXISTS;
    if (!fs::is_directory(target.hostPath.parent_path(), ec))
        return ERROR_PATH_NOT_FOUND;
    std::vector<uint8_t> bytes = evt::WriteLogFile(log.Snapshot());
    std::ofstream out(target.hostPath, std::ios::binary);
    if (!out.write(reinterpret_cast<const char*>(bytes.data()), std::streamsize(bytes.size())))
        return ERROR_ACCESS_DENIED;
    return ERROR_SUCCESS;
}

} // namespace
} // namespace w32s

using namespace w32s;

WIN32SIM_API HANDLE WINAPI OpenEventLogW(LPCWSTR lpUNCServerName, LPCWSTR lpSourceName) {
    auto call =
        Enter("OpenEventLogW", {{"server", Utf8(lpUNCServerName)}, {"log", Utf8(lpSourceName)}},
              IsRemoteServer(lpUNCServerName));
    if (call.failed)
        return Fail(call.error);
    if (!lpSourceName)
        return Fail(ERROR_INVALID_PARAMETER);
    Latency latency;
    Guard g(Mutex());
    Computer* c = nullptr;
    if (DWORD error = Reach(lpUNCServerName, &c, &latency))
        return Fail(error);
    // The service opens Application for a name it does not know.
    auto store = c->Log(lpSourceName);
    if (!store)
        store = c->Log(u"Application");
    if (!store)
        return Fail(ERROR_FILE_NOT_FOUND);
    World& w = TheWorld();
    // Every user reads the classic logs; the Security log only with the security
    // privilege enabled now, or as an Event Log Reader. Clearing needs an administrator
    // (an elevated one locally), and for Security the privilege as well.
    bool privileged = !c->local || w.Enabled(w.security);
    if (IsSecurity(*store) && !privileged && !c->eventLogReaders)
        return Fail(ERROR_ACCESS_DENIED);
    auto log = std::make_shared<LogObject>();
    log->computer = c->name;
    log->remote = !c->local;
    log->store = store;
    log->mayClear = w.AdminOf(*c) && (!IsSecurity(*store) || privileged);
    SetLastError(ERROR_SUCCESS);
    return AddHandle(Kind::EventLog, log);
}

WIN32SIM_API HANDLE WINAPI OpenBackupEventLogW(LPCWSTR lpUNCServerName, LPCWSTR lpFileName) {
    auto call = Enter("OpenBackupEventLogW",
                      {{"server", Utf8(lpUNCServerName)}, {"path", Utf8(lpFileName)}},
                      IsRemoteServer(lpUNCServerName));
    if (call.failed)
        return Fail(call.error);
    if (!lpFileName)
        return Fail(ERROR_INVALID_PARAMETER);
    Latency latency;
    Guard g(Mutex());
    Computer* c = nullptr;
    if (DWORD error = Reach(lpUNCServerName, &c, &latency))
        return Fail(error);
    PathTarget target;
    DWORD error;
    if (!MapPath(lpFileName, *c, &target, &error))
        return Fail(error);
    std::error_code ec;
    if (!fs::exists(target.hostPath, ec))
        return Fail(fs::is_directory(target.hostPath.parent_path(), ec) ? ERROR_FILE_NOT_FOUND
                                                                        : ERROR_PATH_NOT_FOUND);
    if (fs::is_directory(target.hostPath, ec))
        return Fail(ERROR_ACCESS_DENIED);
    // The service reads the file where it lies, as far as it needs, and keeps it open.
    auto file = std::make_shared<BackupFile>();
    if (!file->source.Open(target.hostPath.string()))
        return Fail(ERROR_ACCESS_DENIED);
    auto index = evt::IndexLogFile(file->source, nullptr);
    if (!index)
        return Fail(ERROR_EVENTLOG_FILE_CORRUPT);
    file->index = std::move(*index);
    auto log = std::make_shared<LogObject>();
    log->computer = c->name;
    log->remote = !c->local;
    log->backupFile = std::move(file);
    log->backup = true;
    log->file = lpFileName;
    SetLastError(ERROR_SUCCESS);
    return AddHandle(Kind::EventLog, log);
}

namespace {
// A number the service keeps for a log: its record count or its oldest record's number.
BOOL LogNumber(const char* fn, HANDLE hEventLog, LPDWORD out, DWORD (*get)(const LogObject&)) {
    auto log = Lookup(hEventLog);
    auto call = Enter(fn, {{"log", LabelOf(log, hEventLog)}}, IsRemote(log));
    if (call.failed)
        return FailBool(call.error);
    if (!log)
        return FailBool(ERROR_INVALID_HANDLE);
    if (!out)
        return FailBool(ERROR_INVALID_PARAMETER);
    Latency latency;
    Guard g(Mutex());
    latency.ms = LatencyOf(*log);
    if (DWORD error = Answers(*log))
        return FailBool(error);
    *out = get(*log);
    return TRUE;
}
} // namespace

WIN32SIM_API BOOL WINAPI GetNumberOfEventLogRecords(HANDLE hEventLog, LPDWORD NumberOfRecords) {
    return LogNumber("GetNumberOfEventLogRecords", hEventLog, NumberOfRecords,
                     [](const LogObject& log) { return DWORD(log.Count()); });
}

WIN32SIM_API BOOL WINAPI GetOldestEventLogRecord(HANDLE hEventLog, LPDWORD OldestRecord) {
    return LogNumber("GetOldestEventLogRecord", hEventLog, OldestRecord,
                     [](const LogObject& log) { return DWORD(log.OldestNumber()); });
}

WIN32SIM_API BOOL WINAPI ReadEventLogW(HANDLE hEventLog, DWORD dwReadFlags, DWORD dwRecordOffset,
                                       LPVOID lpBuffer, DWORD nNumberOfBytesToRead,
                                       DWORD* pnBytesRead, DWORD* pnMinNumberOfBytesNeeded) {
    if (pnBytesRead)
        *pnBytesRead = 0;
    if (pnMinNumberOfBytesNeeded)
        *pnMinNumberOfBytesNeeded = 0;
    auto log = Lookup(hEventLog);
    auto call = Enter("ReadEventLogW",
                      {{"log", LabelOf(log, hEventLog)},
                       {"flags", Hex(dwReadFlags)},
                       {"record", Dec(dwRecordOffset)},
                       {"size", Dec(nNumberOfBytesToRead)}},
                      IsRemote(log));
    if (call.failed)
        return FailBool(call.error);
    if (!log)
        return FailBool(ERROR_INVALID_HANDLE);
    DWORD how = dwReadFlags & (EVENTLOG_SEQUENTIAL_READ | EVENTLOG_SEEK_READ);
    DWORD way = dwReadFlags & (EVENTLOG_FORWARDS_READ | EVENTLOG_BACKWARDS_READ);
    bool flagsOk = (how == EVENTLOG_SEQUENTIAL_READ || how == EVENTLOG_SEEK_READ) &&
                   (way == EVENTLOG_FORWARDS_READ || way == EVENTLOG_BACKWARDS_READ) &&
                   (dwReadFlags & ~DWORD(0xF)) == 0;
    if (!flagsOk || !lpBuffer || nNumberOfBytesToRead > kMaxReadSize || !pnBytesRead ||
        !pnMinNumberOfBytesNeeded)
        return FailBool(ERROR_INVALID_PARAMETER);
    bool forwards = way == EVENTLOG_FORWARDS_READ;
    Latency latency;
    Guard g(Mutex());
    latency.ms = LatencyOf(*log);
    if (DWORD error = Answers(*log))
        return FailBool(error);
    const ptrdiff_t count = ptrdiff_t(log->Count());
    // The first record whose number is at least n, or greater than n.
    auto firstFrom = [&](uint32_t n, bool past) {
        ptrdiff_t lo = 0, hi = count;
        while (lo < hi) {
            ptrdiff_t mid = lo + (hi - lo) / 2;
            uint32_t m = log->NumberAt(size_t(mid));
            if (past ? m <= n : m < n)
                lo = mid + 1;
            else
                hi = mid;
        }
        return lo;
    };
    ptrdiff_t at;
    if (how == EVENTLOG_SEEK_READ) {
        if (count == 0 || dwRecordOffset < log->NumberAt(0) ||
            dwRecordOffset > log->NumberAt(size_t(count - 1)))
            return FailBool(ERROR_INVALID_PARAMETER);
        at = forwards ? firstFrom(dwRecordOffset, false) : firstFrom(dwRecordOffset, true) - 1;
    } else if (!log->last) {
        at = forwards ? 0 : count - 1;
    } else {
        // Continue beside the last record handed out, whichever way that read went.
        at = forwards ? firstFrom(*log->last, true) : firstFrom(*log->last, false) - 1;
    }
    auto* out = static_cast<uint8_t*>(lpBuffer);
    DWORD used = 0;
    for (; at >= 0 && at < count; at += forwards ? 1 : -1) {
        auto bytes = log->BytesAt(size_t(at));
        if (!bytes)
            return FailBool(ERROR_EVENTLOG_FILE_CORRUPT);
        if (used + bytes->size() > nNumberOfBytesToRead) {
            if (used == 0) {
                *pnMinNumberOfBytesNeeded = DWORD(bytes->size());
                return FailBool(ERROR_INSUFFICIENT_BUFFER);
            }
            break;
        }
        std::copy(bytes->begin(), bytes->end(), out + used);
        used += DWORD(bytes->size());
        log->last = log->NumberAt(size_t(at));
    }
    if (used == 0)
        return FailBool(ERROR_HANDLE_EOF);
    *pnBytesRead = used;
    return TRUE;
}

WIN32SIM_API BOOL WINAPI BackupEventLogW(HANDLE hEventLog, LPCWSTR lpBackupFileName) {
    auto log = Lookup(hEventLog);
    auto call =
        Enter("BackupEventLogW",
              {{"log", LabelOf(log, hEventLog)}, {"path", Utf8(lpBackupFileName)}}, IsRemote(log));
    if (call.failed)
        return FailBool(call.error);
    if (!log)
        return FailBool(ERROR_INVALID_HANDLE);
    if (Str(lpBackupFileName).empty())
        return FailBool(ERROR_INVALID_PARAMETER);
    Latency latency;
    Guard g(Mutex());
    latency.ms = LatencyOf(*log);
    if (DWORD error = Answers(*log))
        return FailBool(error);
    if (DWORD error = WriteBackup(*log, lpBackupFileName))
        return FailBool(error);
    return TRUE;
}

WIN32SIM_API BOOL WINAPI ClearEventLogW(HANDLE hEventLog, LPCWSTR lpBackupFileName) {
    auto log = Lookup(hEventLog);
    auto call = Enter("ClearEventLogW",
                      {{"log", LabelOf(log, hEventLog)}, {"backup", Utf8(lpBackupFileName)}},
                      IsRemote(log));
    if (call.failed)
        return FailBool(call.error);
    if (!log || log->backup)
        return FailBool(ERROR_INVALID_HANDLE);
    Latency latency;
    Guard g(Mutex());
    latency.ms = LatencyOf(*log);
    if (DWORD error = Answers(*log))
        return FailBool(error);
    Computer* c = TheWorld().FindComputer(log->computer);
    if (!c)
        return FailBool(RPC_S_SERVER_UNAVAILABLE);
    if (!log->mayClear)
        return FailBool(ERROR_ACCESS_DENIED);
    // A failed backup leaves the log as it was.
    if (!Str(lpBackupFileName).empty())
        if (DWORD error = WriteBackup(*log, lpBackupFileName))
            return FailBool(error);
    log->store->records.clear();
    SaveLogState(*c, *log->store);
    return TRUE;
}

WIN32SIM_API BOOL WINAPI CloseEventLog(HANDLE hEventLog) {
    auto log = Lookup(hEventLog);
    Latency latency;
    auto call = Enter("CloseEventLog", {{"log", LabelOf(log, hEventLog)}}, IsRemote(log));
    if (log) {
        Guard g(Mutex());
        latency.ms = LatencyOf(*log);
    }
    if (call.failed)
        return FailBool(call.error);
    if (!RemoveHandle(hEventLog, Kind::EventLog))
        return FailBool(ERROR_INVALID_HANDLE);
    return TRUE;
}
