// Files, folders and the environment of the world. Paths reach the world's drives
// through MapPath; open files are handles of the table, so a file left open is a leak.
#include "world.h"

#include <win32sim/files.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace w32s {
namespace {

// One open file behind a handle: the descriptor it owns, the Windows name it was opened by, and
// the access and share mode it was opened with. SharingConflict compares these against each later
// open, delete or copy of the same canonical path.
struct FileObject : Object {
    int fd = -1;
    std::string name;   // the Windows path as the caller gave it
    fs::path canonical; // for sharing checks between handles of one file
    // The dwShareMode given to CreateFileW, which says what later handles to the same file may do
    // while this one is open.
    DWORD share = 0;
    // Set from GENERIC_READ or GENERIC_ALL. ReadFile refuses a handle without it, and
    // SharingConflict checks it against a newcomer's share mode.
    bool canRead = false;
    bool canWrite = false;
    bool remote = false; // opened on another computer: each call is a round trip
    // The descriptor is closed when the last shared_ptr to this object goes, not when a read or
    // write fails.
    ~FileObject() override {
        if (fd >= 0)
            ::close(fd);
    }
    std::string Describe() const override { return "file " + name; }
};

// When weakly_canonical fails, the path is used as given, so a sharing check still compares
// something rather than failing.
fs::path Canonical(const fs::path& p) {
    std::error_code ec;
    fs::path c = fs::weakly_canonical(p, ec);
    return ec ? p : c;
}

// Whether opening `p` for the given data access and share mode collides with a handle
// already open to it, as Windows' share modes decide.
bool SharingConflict(const fs::path& p, bool read, bool write, bool del, DWORD share) {
    // Each open file handle is tested both ways, and the first clash ends the search.
    fs::path c = Canonical(p);
    for (auto& [h, obj] : HandlesOf(Kind::File)) {
        auto f = std::static_pointer_cast<FileObject>(obj);
        if (f->canonical != c)
            continue;
        // The newcomer's access must be allowed by each open handle's share mode. For example, an
        // existing handle shared only for reading blocks a write or a delete.
        if ((read && !(f->share & FILE_SHARE_READ)) || (write && !(f->share & FILE_SHARE_WRITE)) ||
            (del && !(f->share & FILE_SHARE_DELETE)))
            return true;
        // The reverse check: the newcomer's share mode must allow what each open handle already
        // does. Asking for share 0 fails while any handle to the file is open for reading or
        // writing.
        if ((f->canRead && !(share & FILE_SHARE_READ)) ||
            (f->canWrite && !(share & FILE_SHARE_WRITE)))
            return true;
    }
    return false;
}

bool IsDir(const fs::path& p) {
    std::error_code ec;
    return fs::is_directory(p, ec);
}
bool Exists(const fs::path& p) {
    std::error_code ec;
    return fs::exists(p, ec);
}

// A file its owner may not write is what Windows calls read-only; checked here rather
// than left to open(), which lets root write anything.
bool ReadOnly(const fs::path& p) {
    // Only regular files count. A folder, or a path that stat cannot reach, is never read-only
    // here.
    struct stat st {};
    return ::stat(p.c_str(), &st) == 0 && S_ISREG(st.st_mode) && !(st.st_mode & S_IWUSR);
}

// The error for a path that is not there: its folder decides between the two.
DWORD Missing(const fs::path& p) {
    // For example, with C:\a present, C:\a\b.txt gives ERROR_FILE_NOT_FOUND; with C:\a absent it
    // gives ERROR_PATH_NOT_FOUND.
    return IsDir(p.parent_path()) ? ERROR_FILE_NOT_FOUND : ERROR_PATH_NOT_FOUND;
}

// Any errno not listed here, EACCES and EPERM among them, becomes ERROR_ACCESS_DENIED.
DWORD FromErrno(int e) {
    switch (e) {
    case ENOENT:
        return ERROR_FILE_NOT_FOUND;
    case ENOTDIR:
        return ERROR_PATH_NOT_FOUND;
    case EEXIST:
        return ERROR_FILE_EXISTS;
    case ENOSPC:
        return ERROR_DISK_FULL;
    default:
        return ERROR_ACCESS_DENIED;
    }
}

// A file call on a path: journalled as remote for another computer's UNC path, and
// answering after that computer's latency (or timeout, when it does not answer).
CallScope EnterPath(const char* fn, std::vector<std::pair<std::string, std::string>> args,
                    std::initializer_list<LPCWSTR> paths, Latency* latency) {
    // Null paths are skipped. With several remote paths, as CopyFileW passes, the largest delay
    // wins.
    bool remote = false;
    for (LPCWSTR p : paths)
        if (p && IsRemotePath(p)) {
            remote = true;
            latency->ms = std::max(latency->ms, PathDelay(p));
        }
    return Enter(fn, std::move(args), remote);
}

// A call on an open file of another computer is a round trip as well.
CallScope EnterHandle(const char* fn, std::vector<std::pair<std::string, std::string>> args,
                      HANDLE h, Latency* latency) {
    // A handle that is not a file counts as local; the call itself then reports the bad handle.
    auto f = Handle<FileObject>(h, Kind::File);
    bool remote = f && f->remote;
    // The delay is found again from the Windows name stored at open time.
    if (remote)
        latency->ms = PathDelay(Utf16(f->name));
    return Enter(fn, std::move(args), remote);
}

// A null or empty path fails as ERROR_PATH_NOT_FOUND before MapPath sees it; otherwise the result
// is MapPath's.
bool Map(LPCWSTR path, PathTarget* t, DWORD* error) {
    if (!path || !*path) {
        *error = ERROR_PATH_NOT_FOUND;
        return false;
    }
    return MapPath(Str(path), TheWorld().Local(), t, error);
}

// Sets the last error and hands back the failure value, so each failing branch is a single return.
template <class T> T Fail(DWORD error, T result) {
    SetLastError(error);
    return result;
}

// The "buffer too small" rule of the path and environment calls: the size needed with
// the terminator, and nothing written.
DWORD CopyOrSize(const std::u16string& s, LPWSTR buf, DWORD size) {
    // When CopyOut fails, the answer is the length plus one: 6 for a 5-character value. On success
    // it is the length without the terminator: 5.
    if (!CopyOut(s, buf, size))
        return DWORD(s.size() + 1);
    return DWORD(s.size());
}

// The name is upper-cased before the lookup. The returned pointer points into the map, which is
// why its callers hold the world's mutex while they use it.
const std::u16string* EnvValue(const std::u16string& name) {
    auto& env = TheWorld().environment;
    auto it = env.find(Upper(name));
    return it == env.end() ? nullptr : &it->second;
}

} // namespace
} // namespace w32s

using namespace w32s;

WIN32SIM_API HANDLE WINAPI CreateFileW(LPCWSTR lpFileName, DWORD dwDesiredAccess, DWORD dwShareMode,
                                       LPSECURITY_ATTRIBUTES, DWORD dwCreationDisposition,
                                       DWORD dwFlagsAndAttributes, HANDLE) {
    Latency latency;
    auto call = EnterPath("CreateFileW",
                          {{"file", Utf8(lpFileName)},
                           {"access", Hex(dwDesiredAccess)},
                           {"share", Hex(dwShareMode)},
                           {"disposition", Dec(dwCreationDisposition)},
                           {"flags", Hex(dwFlagsAndAttributes)}},
                          {lpFileName}, &latency);
    // A failure decided by Enter answers before the path or the file system is touched.
    if (call.failed)
        return Fail(call.error, INVALID_HANDLE_VALUE);
    // The world's mutex is held until the return, so the checks below and the open see one state
    // of files and handles.
    Guard g(Mutex());
    PathTarget t;
    DWORD error;
    if (!Map(lpFileName, &t, &error))
        return Fail(error, INVALID_HANDLE_VALUE);
    const fs::path& p = t.hostPath;
    // GENERIC_ALL grants both. Access bits other than these generic ones grant neither, so such a
    // handle can be neither read nor written.
    bool read = dwDesiredAccess & (GENERIC_READ | GENERIC_ALL);
    bool write = dwDesiredAccess & (GENERIC_WRITE | GENERIC_ALL);
    // A folder is refused whatever the disposition.
    if (IsDir(p))
        return Fail(ERROR_ACCESS_DENIED, INVALID_HANDLE_VALUE);
    bool existed = Exists(p);
    // A missing file in a missing folder is ERROR_PATH_NOT_FOUND whatever the disposition, because
    // this is checked before the switch.
    if (!existed && !IsDir(p.parent_path()))
        return Fail(ERROR_PATH_NOT_FOUND, INVALID_HANDLE_VALUE);

    // create adds O_CREAT to the open; truncate empties an existing file first.
    bool create = false, truncate = false;
    switch (dwCreationDisposition) {
    case CREATE_NEW:
        if (existed)
            return Fail(ERROR_FILE_EXISTS, INVALID_HANDLE_VALUE);
        create = true;
        break;
    case CREATE_ALWAYS:
        create = true;
        // CREATE_ALWAYS over an existing file empties that file in place rather than making a new
        // one.
        truncate = existed;
        break;
    case OPEN_EXISTING:
        if (!existed)
            return Fail(ERROR_FILE_NOT_FOUND, INVALID_HANDLE_VALUE);
        break;
    case OPEN_ALWAYS:
        // OPEN_ALWAYS never truncates.
        create = !existed;
        break;
    case TRUNCATE_EXISTING:
        // The write check comes first, so a read-only TRUNCATE_EXISTING fails as invalid even when
        // the file is missing.
        if (!write)
            return Fail(ERROR_INVALID_PARAMETER, INVALID_HANDLE_VALUE);
        if (!existed)
            return Fail(ERROR_FILE_NOT_FOUND, INVALID_HANDLE_VALUE);
        truncate = true;
        break;
    default:
        return Fail(ERROR_INVALID_PARAMETER, INVALID_HANDLE_VALUE);
    }
    // Truncation counts as writing here, so CREATE_ALWAYS over a read-only file is denied even
    // when only read access is asked for.
    if (existed && (write || truncate) && ReadOnly(p))
        return Fail(ERROR_ACCESS_DENIED, INVALID_HANDLE_VALUE);
    // WriteDenied is consulted for any write, truncation or new file, but not for a plain read.
    if ((write || truncate || (create && !existed)) && WriteDenied(t))
        return Fail(ERROR_ACCESS_DENIED, INVALID_HANDLE_VALUE);
    // A new file has no handles to clash with. Truncation counts as writing for the share checks,
    // and delete access is never requested here.
    if (existed && SharingConflict(p, read, write || truncate, false, dwShareMode))
        return Fail(ERROR_SHARING_VIOLATION, INVALID_HANDLE_VALUE);

    // A request with neither read nor write still opens O_RDONLY, so the handle exists even though
    // ReadFile and WriteFile both refuse it.
    int flags = O_CLOEXEC | (read && write ? O_RDWR : write ? O_WRONLY : O_RDONLY);
    if (create)
        flags |= O_CREAT | (dwCreationDisposition == CREATE_NEW ? O_EXCL : 0);
    // The flags never carry O_TRUNC, so truncation goes through the path before the open.
    if (truncate && ::truncate(p.c_str(), 0) != 0)
        return Fail(FromErrno(errno), INVALID_HANDLE_VALUE);
    // The mode 0644 only matters when O_CREAT makes a new file.
    int fd = ::open(p.c_str(), flags, 0644);
    if (fd < 0)
        return Fail(FromErrno(errno), INVALID_HANDLE_VALUE);
    auto f = std::make_shared<FileObject>();
    f->fd = fd;
    f->name = Utf8(lpFileName);
    // Stored in canonical form so that later SharingConflict calls compare like with like.
    f->canonical = Canonical(p);
    f->share = dwShareMode;
    f->canRead = read;
    f->canWrite = write;
    // This is the same test EnterPath made, so later ReadFile, WriteFile and CloseHandle calls on
    // this handle carry the remote delay too.
    f->remote = IsRemotePath(lpFileName);
    HANDLE h = AddHandle(Kind::File, f);
    // The two "always" dispositions tell the caller that the file was already there.
    bool always = dwCreationDisposition == CREATE_ALWAYS || dwCreationDisposition == OPEN_ALWAYS;
    SetLastError(always && existed ? ERROR_ALREADY_EXISTS : ERROR_SUCCESS);
    return h;
}

WIN32SIM_API BOOL WINAPI ReadFile(HANDLE hFile, LPVOID lpBuffer, DWORD nNumberOfBytesToRead,
                                  LPDWORD lpNumberOfBytesRead, LPVOID) {
    Latency latency;
    auto call =
        EnterHandle("ReadFile", {{"handle", Ptr(hFile)}, {"bytes", Dec(nNumberOfBytesToRead)}},
                    hFile, &latency);
    // The count is zeroed first, so it reads 0 on every failure, including one decided by Enter.
    if (lpNumberOfBytesRead)
        *lpNumberOfBytesRead = 0;
    if (call.failed)
        return Fail(call.error, FALSE);
    auto f = Handle<FileObject>(hFile, Kind::File);
    if (!f)
        return Fail(ERROR_INVALID_HANDLE, FALSE);
    if (!f->canRead)
        return Fail(ERROR_ACCESS_DENIED, FALSE);
    // A null buffer is allowed only for a zero-byte read, which succeeds with a count of 0.
    if (!lpBuffer && nNumberOfBytesToRead)
        return Fail(ERROR_INVALID_PARAMETER, FALSE);
    DWORD done = 0;
    auto* out = static_cast<char*>(lpBuffer);
    // read() may return fewer bytes than asked for. The loop goes on until the request is filled
    // or the end of the file is reached, and retries on EINTR.
    while (done < nNumberOfBytesToRead) {
        ssize_t n = ::read(f->fd, out + done, nNumberOfBytesToRead - done);
        if (n < 0 && errno == EINTR)
            continue;
        if (n < 0)
            return Fail(ERROR_READ_FAULT, FALSE);
        if (n == 0)
            break; // the end of the file: success with fewer bytes
        done += DWORD(n);
    }
    if (lpNumberOfBytesRead)
        *lpNumberOfBytesRead = done;
    return TRUE;
}

WIN32SIM_API BOOL WINAPI WriteFile(HANDLE hFile, LPCVOID lpBuffer, DWORD nNumberOfBytesToWrite,
                                   LPDWORD lpNumberOfBytesWritten, LPVOID) {
    Latency latency;
    auto call =
        EnterHandle("WriteFile", {{"handle", Ptr(hFile)}, {"bytes", Dec(nNumberOfBytesToWrite)}},
                    hFile, &latency);
    // As in ReadFile, the count starts at 0.
    if (lpNumberOfBytesWritten)
        *lpNumberOfBytesWritten = 0;
    if (call.failed)
        return Fail(call.error, FALSE);
    auto f = Handle<FileObject>(hFile, Kind::File);
    if (!f)
        return Fail(ERROR_INVALID_HANDLE, FALSE);
    if (!f->canWrite)
        return Fail(ERROR_ACCESS_DENIED, FALSE);
    if (!lpBuffer && nNumberOfBytesToWrite)
        return Fail(ERROR_INVALID_PARAMETER, FALSE);
    DWORD done = 0;
    auto* in = static_cast<const char*>(lpBuffer);
    while (done < nNumberOfBytesToWrite) {
        ssize_t n = ::write(f->fd, in + done, nNumberOfBytesToWrite - done);
        if (n < 0 && errno == EINTR)
            continue;
        // A zero return also ends the loop as a failure, or the loop could spin forever. Unlike
        // ReadFile, the count then tells how much did land.
        if (n <= 0) {
            if (lpNumberOfBytesWritten)
                *lpNumberOfBytesWritten = done;
            // ENOSPC becomes ERROR_DISK_FULL; every other error, and a zero return, becomes
            // ERROR_WRITE_FAULT.
            return Fail(n < 0 && errno == ENOSPC ? ERROR_DISK_FULL : ERROR_WRITE_FAULT, FALSE);
        }
        done += DWORD(n);
    }
    if (lpNumberOfBytesWritten)
        *lpNumberOfBytesWritten = done;
    return TRUE;
}

WIN32SIM_API BOOL WINAPI SetFilePointerEx(HANDLE hFile, LARGE_INTEGER liDistanceToMove,
                                          PLARGE_INTEGER lpNewFilePointer, DWORD dwMoveMethod) {
    // This goes through Enter directly rather than EnterHandle, so seeking in a remote file adds
    // no delay.
    auto call = Enter("SetFilePointerEx", {{"handle", Ptr(hFile)},
                                           {"distance", Dec(liDistanceToMove.QuadPart)},
                                           {"method", Dec(dwMoveMethod)}});
    if (call.failed)
        return Fail(call.error, FALSE);
    auto f = Handle<FileObject>(hFile, Kind::File);
    if (!f)
        return Fail(ERROR_INVALID_HANDLE, FALSE);
    // Any other move method is rejected as ERROR_INVALID_PARAMETER.
    int whence = dwMoveMethod == FILE_BEGIN     ? SEEK_SET
                 : dwMoveMethod == FILE_CURRENT ? SEEK_CUR
                 : dwMoveMethod == FILE_END     ? SEEK_END
                                                : -1;
    if (whence < 0)
        return Fail(ERROR_INVALID_PARAMETER, FALSE);
    // The target is worked out as an absolute offset. For example, FILE_END with -10 on a 100-byte
    // file gives base 100 and a seek to 90.
    off_t base = whence == SEEK_SET ? 0 : ::lseek(f->fd, 0, whence);
    // A position before the start fails and leaves the pointer where it was.
    if (base < 0 || base + liDistanceToMove.QuadPart < 0)
        return Fail(ERROR_NEGATIVE_SEEK, FALSE);
    // A target past the end is accepted, as lseek accepts it.
    off_t to = ::lseek(f->fd, off_t(base + liDistanceToMove.QuadPart), SEEK_SET);
    if (to < 0)
        return Fail(ERROR_INVALID_PARAMETER, FALSE);
    if (lpNewFilePointer)
        lpNewFilePointer->QuadPart = to;
    return TRUE;
}

WIN32SIM_API BOOL WINAPI GetFileSizeEx(HANDLE hFile, PLARGE_INTEGER lpFileSize) {
    auto call = Enter("GetFileSizeEx", {{"handle", Ptr(hFile)}});
    if (call.failed)
        return Fail(call.error, FALSE);
    auto f = Handle<FileObject>(hFile, Kind::File);
    if (!f)
        return Fail(ERROR_INVALID_HANDLE, FALSE);
    if (!lpFileSize)
        return Fail(ERROR_INVALID_PARAMETER, FALSE);
    // The size comes from fstat on the descriptor, so it includes whatever has been written to the
    // file so far.
    struct stat st {};
    // A failing fstat is reported as a bad handle.
    if (::fstat(f->fd, &st) != 0)
        return Fail(ERROR_INVALID_HANDLE, FALSE);
    lpFileSize->QuadPart = st.st_size;
    return TRUE;
}

WIN32SIM_API BOOL WINAPI CloseHandle(HANDLE hObject) {
    Latency latency;
    // EnterHandle runs before the handle is removed, so closing a remote file still pays its
    // delay. A handle that is neither a file nor a token fails, with Enter's error when there is
    // one.
    auto call = EnterHandle("CloseHandle", {{"handle", Ptr(hObject)}}, hObject, &latency);
    // Files and access tokens close here.
    if (!RemoveHandle(hObject, Kind::File) && !RemoveHandle(hObject, Kind::Token))
        return Fail(call.failed ? call.error : ERROR_INVALID_HANDLE, FALSE);
    // An injected failure still closes: no caller can act on a failed close, and a walk
    // over failing calls must not see leaks that the code under test cannot avoid.
    if (call.failed)
        return Fail(call.error, FALSE);
    return TRUE;
}

WIN32SIM_API BOOL WINAPI DeleteFileW(LPCWSTR lpFileName) {
    Latency latency;
    auto call = EnterPath("DeleteFileW", {{"file", Utf8(lpFileName)}}, {lpFileName}, &latency);
    if (call.failed)
        return Fail(call.error, FALSE);
    Guard g(Mutex());
    PathTarget t;
    DWORD error;
    if (!Map(lpFileName, &t, &error))
        return Fail(error, FALSE);
    // Folders cannot be removed through this call.
    if (IsDir(t.hostPath))
        return Fail(ERROR_ACCESS_DENIED, FALSE);
    if (!Exists(t.hostPath))
        return Fail(Missing(t.hostPath), FALSE);
    // Mode 0444, for example, makes this fail with ERROR_ACCESS_DENIED even though unlink would
    // only need the folder to be writable.
    if (ReadOnly(t.hostPath) || WriteDenied(t))
        return Fail(ERROR_ACCESS_DENIED, FALSE);
    // The delete is tested as delete access offering read and write sharing, so it fails only
    // while some handle to the file lacks FILE_SHARE_DELETE.
    if (SharingConflict(t.hostPath, false, false, true, FILE_SHARE_READ | FILE_SHARE_WRITE))
        return Fail(ERROR_SHARING_VIOLATION, FALSE);
    if (::unlink(t.hostPath.c_str()) != 0)
        return Fail(FromErrno(errno), FALSE);
    return TRUE;
}

WIN32SIM_API DWORD WINAPI GetFileAttributesW(LPCWSTR lpFileName) {
    Latency latency;
    auto call =
        EnterPath("GetFileAttributesW", {{"file", Utf8(lpFileName)}}, {lpFileName}, &latency);
    if (call.failed)
        return Fail(call.error, INVALID_FILE_ATTRIBUTES);
    Guard g(Mutex());
    PathTarget t;
    DWORD error;
    if (!Map(lpFileName, &t, &error))
        return Fail(error, INVALID_FILE_ATTRIBUTES);
    struct stat st {};
    // Any stat failure, not only a missing path, is reported through Missing.
    if (::stat(t.hostPath.c_str(), &st) != 0)
        return Fail(Missing(t.hostPath), INVALID_FILE_ATTRIBUTES);
    // Anything that is not a folder carries FILE_ATTRIBUTE_ARCHIVE. Folders get only DIRECTORY,
    // since ReadOnly never marks one.
    DWORD attrs = S_ISDIR(st.st_mode) ? FILE_ATTRIBUTE_DIRECTORY : FILE_ATTRIBUTE_ARCHIVE;
    if (ReadOnly(t.hostPath))
        attrs |= FILE_ATTRIBUTE_READONLY;
    return attrs;
}

WIN32SIM_API BOOL WINAPI CopyFileW(LPCWSTR lpExistingFileName, LPCWSTR lpNewFileName,
                                   BOOL bFailIfExists) {
    Latency latency;
    auto call = EnterPath("CopyFileW",
                          {{"from", Utf8(lpExistingFileName)},
                           {"to", Utf8(lpNewFileName)},
                           {"failIfExists", Dec(bFailIfExists)}},
                          {lpExistingFileName, lpNewFileName}, &latency);
    if (call.failed)
        return Fail(call.error, FALSE);
    Guard g(Mutex());
    PathTarget from, to;
    DWORD error;
    // The first Map that fails decides the error, so a bad source is reported before a bad
    // destination.
    if (!Map(lpExistingFileName, &from, &error) || !Map(lpNewFileName, &to, &error))
        return Fail(error, FALSE);
    if (IsDir(from.hostPath))
        return Fail(ERROR_ACCESS_DENIED, FALSE);
    if (!Exists(from.hostPath))
        return Fail(Missing(from.hostPath), FALSE);
    if (IsDir(to.hostPath))
        return Fail(ERROR_ACCESS_DENIED, FALSE);
    bool existed = Exists(to.hostPath);
    if (!existed && !IsDir(to.hostPath.parent_path()))
        return Fail(ERROR_PATH_NOT_FOUND, FALSE);
    // bFailIfExists is tested only after the destination folder is checked, so a missing folder
    // wins over it.
    if (existed && bFailIfExists)
        return Fail(ERROR_FILE_EXISTS, FALSE);
    // WriteDenied is consulted even for a new destination, while ReadOnly only applies to an
    // existing one.
    if ((existed && ReadOnly(to.hostPath)) || WriteDenied(to))
        return Fail(ERROR_ACCESS_DENIED, FALSE);
    // There are three clashes. A file copied onto itself. A source held by a handle that lacks
    // FILE_SHARE_READ or is open for writing. An existing destination held by a handle that lacks
    // FILE_SHARE_WRITE or is open for reading or writing, since share 0 is offered.
    if ((existed && Canonical(from.hostPath) == Canonical(to.hostPath)) ||
        SharingConflict(from.hostPath, true, false, false, FILE_SHARE_READ) ||
        (existed && SharingConflict(to.hostPath, false, true, false, 0)))
        return Fail(ERROR_SHARING_VIOLATION, FALSE);
    std::error_code ec;
    // overwrite_existing is always passed, because bFailIfExists was handled above.
    fs::copy_file(from.hostPath, to.hostPath, fs::copy_options::overwrite_existing, ec);
    if (ec)
        return Fail(FromErrno(ec.value()), FALSE);
    // Like Windows, the copy keeps the time the source was last written.
    fs::last_write_time(to.hostPath, fs::last_write_time(from.hostPath, ec), ec);
    return TRUE;
}

WIN32SIM_API BOOL WINAPI CreateDirectoryW(LPCWSTR lpPathName, LPSECURITY_ATTRIBUTES) {
    Latency latency;
    auto call = EnterPath("CreateDirectoryW", {{"path", Utf8(lpPathName)}}, {lpPathName}, &latency);
    if (call.failed)
        return Fail(call.error, FALSE);
    Guard g(Mutex());
    PathTarget t;
    DWORD error;
    if (!Map(lpPathName, &t, &error))
        return Fail(error, FALSE);
    fs::path p = t.hostPath;
    if (!p.has_filename()) // a trailing backslash
        p = p.parent_path();
    // An existing file of that name also gives ERROR_ALREADY_EXISTS.
    if (Exists(p))
        return Fail(ERROR_ALREADY_EXISTS, FALSE);
    // Only one level is made at a time: a missing parent is ERROR_PATH_NOT_FOUND.
    if (!IsDir(p.parent_path()))
        return Fail(ERROR_PATH_NOT_FOUND, FALSE);
    if (WriteDenied(t))
        return Fail(ERROR_ACCESS_DENIED, FALSE);
    // The mode 0755 is further narrowed by the process umask.
    if (::mkdir(p.c_str(), 0755) != 0)
        return Fail(FromErrno(errno), FALSE);
    return TRUE;
}

WIN32SIM_API DWORD WINAPI GetTempPathW(DWORD nBufferLength, LPWSTR lpBuffer) {
    auto call = Enter("GetTempPathW", {{"size", Dec(nBufferLength)}});
    if (call.failed)
        return Fail(call.error, DWORD(0));
    // The answer is the world's short temporary folder name, including its last character, which
    // GetLongPathNameW drops when matching.
    return CopyOrSize(TheWorld().tempDirShort, lpBuffer, nBufferLength);
}

// Only the world's short form of the temporary folder has a long form that differs;
// every other path that exists comes back as it was given.
WIN32SIM_API DWORD WINAPI GetLongPathNameW(LPCWSTR lpszShortPath, LPWSTR lpszLongPath,
                                           DWORD cchBuffer) {
    Latency latency;
    auto call =
        EnterPath("GetLongPathNameW", {{"path", Utf8(lpszShortPath)}, {"size", Dec(cchBuffer)}},
                  {lpszShortPath}, &latency);
    if (call.failed)
        return Fail(call.error, DWORD(0));
    if (!lpszShortPath)
        return Fail(ERROR_INVALID_PARAMETER, DWORD(0));
    World& w = TheWorld();
    std::u16string path = Str(lpszShortPath);
    // Both forms are taken without their last character, so the bare folder name matches as well
    // as paths inside it.
    std::u16string shortDir = w.tempDirShort.substr(0, w.tempDirShort.size() - 1);
    std::u16string longDir = w.tempDir.substr(0, w.tempDir.size() - 1);
    // The match ignores case and must end at a backslash or at the string's end, so a name that
    // only starts with the short folder's text is left alone.
    if (path.size() >= shortDir.size() && IEquals(path.substr(0, shortDir.size()), shortDir) &&
        (path.size() == shortDir.size() || path[shortDir.size()] == u'\\'))
        path = longDir + path.substr(shortDir.size());
    // The rewritten path is the one that is mapped and returned, so it is the one that must exist.
    Guard g(Mutex());
    PathTarget t;
    DWORD error;
    if (!MapPath(path, w.Local(), &t, &error))
        return Fail(error, DWORD(0));
    // Any missing path is ERROR_FILE_NOT_FOUND here, without Missing's split between file and
    // folder.
    if (!Exists(t.hostPath))
        return Fail(ERROR_FILE_NOT_FOUND, DWORD(0));
    return CopyOrSize(path, lpszLongPath, cchBuffer);
}

// %NAME% takes the value of the world's variable NAME (any case); an unknown one stays as
// it is written. The result counts the terminator.
WIN32SIM_API DWORD WINAPI ExpandEnvironmentStringsW(LPCWSTR lpSrc, LPWSTR lpDst, DWORD nSize) {
    auto call = Enter("ExpandEnvironmentStringsW", {{"text", Utf8(lpSrc)}, {"size", Dec(nSize)}});
    if (call.failed)
        return Fail(call.error, DWORD(0));
    if (!lpSrc)
        return Fail(ERROR_INVALID_PARAMETER, DWORD(0));
    Guard g(Mutex());
    std::u16string src = lpSrc, out;
    size_t i = 0;
    while (i < src.size()) {
        // An opening % without a closing one copies the rest literally. For example, "a%X%b%" with
        // X=1 gives "a", then "1", then "b%" as is, so "a1b%".
        size_t open = src.find(u'%', i);
        size_t close = open == std::u16string::npos ? open : src.find(u'%', open + 1);
        if (close == std::u16string::npos) {
            out += src.substr(i);
            break;
        }
        out += src.substr(i, open - i);
        const std::u16string* value = EnvValue(src.substr(open + 1, close - open - 1));
        // An empty name (%%) stays literal. An unknown name's closing % is used up as well:
        // "%A%B%" with A unknown stays "%A%B%" even if B is set.
        if (value && close > open + 1)
            out += *value;
        else
            out += src.substr(open, close - open + 1);
        i = close + 1;
    }
    // The count includes the terminator whether or not the result fit. A null or small buffer gets
    // nothing written but the same answer, for example 5 for "a1b%".
    DWORD needed = DWORD(out.size() + 1);
    if (lpDst && nSize >= needed)
        CopyOut(out, lpDst, nSize);
    return needed;
}

WIN32SIM_API DWORD WINAPI GetEnvironmentVariableW(LPCWSTR lpName, LPWSTR lpBuffer, DWORD nSize) {
    auto call = Enter("GetEnvironmentVariableW", {{"name", Utf8(lpName)}, {"size", Dec(nSize)}});
    if (call.failed)
        return Fail(call.error, DWORD(0));
    Guard g(Mutex());
    // A null name is treated like an unknown variable.
    const std::u16string* value = lpName ? EnvValue(lpName) : nullptr;
    if (!value)
        return Fail(ERROR_ENVVAR_NOT_FOUND, DWORD(0));
    SetLastError(ERROR_SUCCESS); // an empty value also answers 0
    // An empty value returns 0 with ERROR_SUCCESS, which is how a caller tells it apart from a
    // missing variable.
    return CopyOrSize(*value, lpBuffer, nSize);
}

// Milliseconds since the machine started, wrapping after 49.7 days as on Windows.
WIN32SIM_API UINT WINAPI GetTickCount(void) {
    // Enter's result is not checked, so no failure it decides reaches the caller.
    Enter("GetTickCount");
    // The count comes from the host's steady_clock, whose starting point the standard leaves open.
    auto ms = std::chrono::duration_cast<std::chrono::milliseconds>(
                  std::chrono::steady_clock::now().time_since_epoch())
                  .count();
    // Keeping the low 32 bits makes the wrap: 4294967296 ms is about 49.7 days, after which the
    // count starts again at 0.
    return UINT(uint64_t(ms) & 0xFFFFFFFFu);
}
