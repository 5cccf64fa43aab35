// Files, folders and the environment: dispositions and their errors, access through the
// handle, sharing, copies between computers, and the buffer rules of the path calls.
#include "sim_test.h"

#include <filesystem>
#include <string>
#include <vector>

namespace {

namespace fs = std::filesystem;

const std::u16string kFile = u"C:\\Data\\f.txt";
const std::u16string kLongTemp = u"C:\\Users\\longusername\\AppData\\Local\\Temp\\";
const std::u16string kShortTemp = u"C:\\Users\\LONGUS~1\\AppData\\Local\\Temp\\";

// Fixture whose simulated world has the local computer WKS01, the user longusername, both long and
// short forms of the temp folder, one custom environment variable and three computers; DOWN is
// marked unreachable, and the tests below rely on these exact values.
class FilesTest : public SimTest {
protected:
    std::string WorldJson() const override {
        return R"({
          "localComputer": "WKS01",
          "user": "longusername",
          "tempDir": "C:\\Users\\longusername\\AppData\\Local\\Temp\\",
          "tempDirShort": "C:\\Users\\LONGUS~1\\AppData\\Local\\Temp\\",
          "environment": {"Ledgerly_Home": "C:\\Tools"},
          "computers": {"WKS01": {}, "SRV02": {}, "DOWN": {"reachable": false}}
        })";
    }
    // Opens through the simulated CreateFileW with no security attributes, no flags and no
    // template; share defaults to FILE_SHARE_READ, so callers that omit it leave others able only
    // to read.
    HANDLE Open(const std::u16string& path, DWORD access, DWORD disposition,
                DWORD share = FILE_SHARE_READ) {
        return CreateFileW(path.c_str(), access, share, nullptr, disposition, 0, nullptr);
    }
    // Deletes the backing host file directly, without going through the simulated API, and ignores
    // the result, so removing a file that is not there does no harm.
    void RemoveHostFile(const std::u16string& path) { std::remove(HostPath(path).c_str()); }
};

// One row of the disposition table; `existed` decides whether the file is seeded with "old" before
// the open.
struct DispositionCase {
    const char* name;
    DWORD disposition;
    bool existed;
    bool opens;
    DWORD error;         // the last error after the call
    std::string content; // the file afterwards ("-" when it does not exist)
};

// For every disposition, checks the handle, the last error and the file's contents afterwards,
// with and without a file already there.
TEST_F(FilesTest, DispositionsCreateOpenTruncateAndReport) {
    const DispositionCase cases[] = {
        {"create new, exists", CREATE_NEW, true, false, ERROR_FILE_EXISTS, "old"},
        {"create new", CREATE_NEW, false, true, ERROR_SUCCESS, ""},
        {"create always, exists", CREATE_ALWAYS, true, true, ERROR_ALREADY_EXISTS, ""},
        {"create always", CREATE_ALWAYS, false, true, ERROR_SUCCESS, ""},
        {"open existing, exists", OPEN_EXISTING, true, true, ERROR_SUCCESS, "old"},
        {"open existing", OPEN_EXISTING, false, false, ERROR_FILE_NOT_FOUND, "-"},
        {"open always, exists", OPEN_ALWAYS, true, true, ERROR_ALREADY_EXISTS, "old"},
        {"open always", OPEN_ALWAYS, false, true, ERROR_SUCCESS, ""},
        {"truncate existing, exists", TRUNCATE_EXISTING, true, true, ERROR_SUCCESS, ""},
        {"truncate existing", TRUNCATE_EXISTING, false, false, ERROR_FILE_NOT_FOUND, "-"},
    };
    // The placeholder makes C:\Data exist, so once kFile is removed its folder is still present
    // and creating it cannot fail with ERROR_PATH_NOT_FOUND.
    WriteHostFile(u"C:\\Data\\keep", "");
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // Each case starts from a known state: the file is gone, then is written again only when
        // the case says it existed.
        RemoveHostFile(kFile);
        if (c.existed)
            WriteHostFile(kFile, "old");
        // A value the call must overwrite, so cases that expect ERROR_SUCCESS prove the open reset
        // the error rather than leaving it untouched.
        SetLastError(1234);
        HANDLE h = Open(kFile, GENERIC_READ | GENERIC_WRITE, c.disposition);
        EXPECT_EQ(GetLastError(), c.error);
        EXPECT_EQ(h != INVALID_HANDLE_VALUE, c.opens);
        if (h != INVALID_HANDLE_VALUE) {
            EXPECT_TRUE(CloseHandle(h));
        }
        // A missing file is compared as "-", which keeps it apart from an empty file; for example,
        // a failed OPEN_EXISTING leaves "-", while CREATE_ALWAYS over "old" leaves "".
        EXPECT_EQ(HostFileExists(kFile) ? ReadHostFile(kFile) : "-", c.content);
    }
}

TEST_F(FilesTest, PathErrorsOfCreateFile) {
    WriteHostFile(u"C:\\Data\\Folder\\inside", "x");
    // The same two path errors must hold whatever the disposition: a missing folder gives
    // ERROR_PATH_NOT_FOUND, and opening an existing folder for writing gives ERROR_ACCESS_DENIED
    // even when its name's case differs.
    for (DWORD d : {CREATE_NEW, CREATE_ALWAYS, OPEN_EXISTING, OPEN_ALWAYS, TRUNCATE_EXISTING}) {
        SCOPED_TRACE(d);
        EXPECT_EQ(Open(u"C:\\NoDir\\f.txt", GENERIC_WRITE, d), INVALID_HANDLE_VALUE);
        EXPECT_EQ(GetLastError(), DWORD(ERROR_PATH_NOT_FOUND));
        EXPECT_EQ(Open(u"C:\\data\\FOLDER", GENERIC_WRITE, d), INVALID_HANDLE_VALUE);
        EXPECT_EQ(GetLastError(), DWORD(ERROR_ACCESS_DENIED));
    }
    // A disposition of 0 is rejected as ERROR_INVALID_PARAMETER, even though the file exists.
    EXPECT_EQ(Open(u"C:\\Data\\Folder\\inside", GENERIC_WRITE, 0), INVALID_HANDLE_VALUE);
    EXPECT_EQ(GetLastError(), DWORD(ERROR_INVALID_PARAMETER));
    EXPECT_EQ(Open(u"\\\\DOWN\\C$\\f.txt", GENERIC_READ, OPEN_EXISTING), INVALID_HANDLE_VALUE);
    EXPECT_EQ(GetLastError(), DWORD(ERROR_BAD_NETPATH));
    // w32s::FailCall forces CreateFileW to fail with the given error, so this open of a file that
    // exists still reports ERROR_SHARING_VIOLATION.
    w32s::FailCall("CreateFileW", 1, ERROR_SHARING_VIOLATION);
    EXPECT_EQ(Open(u"C:\\Data\\Folder\\inside", GENERIC_READ, OPEN_EXISTING), INVALID_HANDLE_VALUE);
    EXPECT_EQ(GetLastError(), DWORD(ERROR_SHARING_VIOLATION));
}

TEST_F(FilesTest, ReadAndWriteHonourTheAccessAsked) {
    // Creates C:\Data so that CREATE_NEW on kFile below can succeed.
    WriteHostFile(u"C:\\Data\\keep", "");
    HANDLE w = Open(kFile, GENERIC_WRITE, CREATE_NEW);
    ASSERT_NE(w, INVALID_HANDLE_VALUE);
    // Set beforehand so the test shows that WriteFile really stores the count, and that a failed
    // ReadFile resets it to 0.
    DWORD n = 99;
    EXPECT_TRUE(WriteFile(w, "hello", 5, &n, nullptr));
    EXPECT_EQ(n, 5u);
    char buf[16] = {};
    EXPECT_FALSE(ReadFile(w, buf, sizeof buf, &n, nullptr));
    EXPECT_EQ(GetLastError(), DWORD(ERROR_ACCESS_DENIED));
    EXPECT_EQ(n, 0u);
    EXPECT_TRUE(CloseHandle(w));
    EXPECT_EQ(ReadHostFile(kFile), "hello");

    HANDLE r = Open(kFile, GENERIC_READ, OPEN_EXISTING);
    ASSERT_NE(r, INVALID_HANDLE_VALUE);
    EXPECT_FALSE(WriteFile(r, "x", 1, &n, nullptr));
    EXPECT_EQ(GetLastError(), DWORD(ERROR_ACCESS_DENIED));
    // Reads continue from the current position: 3 bytes give "hel", the next read of up to 16
    // returns the remaining "lo", and the one after that returns 0.
    EXPECT_TRUE(ReadFile(r, buf, 3, &n, nullptr));
    EXPECT_EQ(std::string(buf, n), "hel");
    EXPECT_TRUE(ReadFile(r, buf, sizeof buf, &n, nullptr));
    EXPECT_EQ(std::string(buf, n), "lo");
    // At the end a read succeeds with nothing.
    EXPECT_TRUE(ReadFile(r, buf, sizeof buf, &n, nullptr));
    EXPECT_EQ(n, 0u);
    EXPECT_TRUE(CloseHandle(r));

    // Read and write share one file position.
    HANDLE rw = Open(kFile, GENERIC_READ | GENERIC_WRITE, OPEN_EXISTING);
    // Reading 2 bytes moves the position to offset 2, so the write of "LL" replaces "ll" and the
    // file becomes "heLLo".
    EXPECT_TRUE(ReadFile(rw, buf, 2, &n, nullptr));
    EXPECT_TRUE(WriteFile(rw, "LL", 2, &n, nullptr));
    EXPECT_TRUE(CloseHandle(rw));
    EXPECT_EQ(ReadHostFile(kFile), "heLLo");

    // The log holds all three WriteFile calls, the one refused on the read-only handle included;
    // the first records its byte count as the text "5".
    auto writes = w32s::Calls("WriteFile");
    ASSERT_EQ(writes.size(), 3u);
    EXPECT_EQ(writes[0].Arg("bytes"), "5");
    // The three opens are logged with the path as written and with access and disposition as
    // numbers; the first is the GENERIC_WRITE, CREATE_NEW open.
    auto opens = w32s::Calls("CreateFileW");
    ASSERT_EQ(opens.size(), 3u);
    EXPECT_EQ(opens[0].Arg("file"), "C:\\Data\\f.txt");
    EXPECT_EQ(opens[0].Arg("access"), "0x40000000");
    EXPECT_EQ(opens[0].Arg("disposition"), "1");
}

TEST_F(FilesTest, HandlesAreCountedAndClosedOnce) {
    WriteHostFile(kFile, "x");
    HANDLE h = Open(kFile, GENERIC_READ, OPEN_EXISTING);
    ASSERT_NE(h, INVALID_HANDLE_VALUE);
    // OpenHandles lists each live handle as its kind followed by its path; it must be empty again
    // once the handle is closed.
    EXPECT_EQ(w32s::OpenHandles(), std::vector<std::string>{"file C:\\Data\\f.txt"});
    EXPECT_TRUE(CloseHandle(h));
    EXPECT_TRUE(w32s::OpenHandles().empty());

    char buf[4];
    DWORD n;
    // A closed handle stays invalid: reading through it, or closing it a second time, fails with
    // ERROR_INVALID_HANDLE, and so do INVALID_HANDLE_VALUE and null.
    EXPECT_FALSE(ReadFile(h, buf, 1, &n, nullptr));
    EXPECT_EQ(GetLastError(), DWORD(ERROR_INVALID_HANDLE));
    for (HANDLE bad : {h, INVALID_HANDLE_VALUE, HANDLE(nullptr)}) {
        EXPECT_FALSE(CloseHandle(bad));
        EXPECT_EQ(GetLastError(), DWORD(ERROR_INVALID_HANDLE));
    }
    // A handle of another kind is not CloseHandle's.
    WNDCLASSW wc{};
    wc.lpfnWndProc = DefWindowProcW;
    wc.lpszClassName = u"FilesTestClass";
    ASSERT_TRUE(RegisterClassW(&wc));
    HWND wnd = CreateWindowExW(0, u"FilesTestClass", u"", 0, 0, 0, 0, 0, nullptr, nullptr, nullptr,
                               nullptr);
    ASSERT_TRUE(wnd);
    EXPECT_FALSE(CloseHandle(wnd));
    EXPECT_EQ(GetLastError(), DWORD(ERROR_INVALID_HANDLE));
    // The window is destroyed and its class unregistered, so the test leaves neither behind.
    EXPECT_TRUE(DestroyWindow(wnd));
    UnregisterClassW(u"FilesTestClass", nullptr);
}

TEST_F(FilesTest, ShareModesDecideWhoElseMayOpen) {
    WriteHostFile(kFile, "x");
    // The first handle reads and shares only reading; each later open is judged against both its
    // access and its share mode.
    HANDLE reader = Open(kFile, GENERIC_READ, OPEN_EXISTING, FILE_SHARE_READ);
    ASSERT_NE(reader, INVALID_HANDLE_VALUE);
    // A second reader is accepted because it asks only for reading, which the first shares, and it
    // shares reading too.
    HANDLE second = Open(kFile, GENERIC_READ, OPEN_EXISTING, FILE_SHARE_READ);
    EXPECT_NE(second, INVALID_HANDLE_VALUE);
    EXPECT_TRUE(CloseHandle(second));
    // Writing is not shared by the reader, so a writer is refused.
    EXPECT_EQ(Open(kFile, GENERIC_WRITE, OPEN_EXISTING, FILE_SHARE_READ), INVALID_HANDLE_VALUE);
    EXPECT_EQ(GetLastError(), DWORD(ERROR_SHARING_VIOLATION));
    // The newcomer must share what the first one does.
    EXPECT_EQ(Open(kFile, GENERIC_READ, OPEN_EXISTING, 0), INVALID_HANDLE_VALUE);
    EXPECT_EQ(GetLastError(), DWORD(ERROR_SHARING_VIOLATION));
    // Deleting needs the file to be shared for deletion, and the reader does not share that.
    EXPECT_FALSE(DeleteFileW(kFile.c_str()));
    EXPECT_EQ(GetLastError(), DWORD(ERROR_SHARING_VIOLATION));
    // A copy writes its target, which the reader does not share.
    WriteHostFile(u"C:\\Data\\keep", "new");
    EXPECT_FALSE(CopyFileW(u"C:\\Data\\keep", kFile.c_str(), FALSE));
    EXPECT_EQ(GetLastError(), DWORD(ERROR_SHARING_VIOLATION));
    // The refused copy leaves the target exactly as it was.
    EXPECT_EQ(ReadHostFile(kFile), "x");
    EXPECT_TRUE(CloseHandle(reader));
    // Once the reader is closed, the same delete succeeds.
    EXPECT_TRUE(DeleteFileW(kFile.c_str()));
}

TEST_F(FilesTest, ReadOnlyFilesCanBeReadButNotWrittenOrDeleted) {
    WriteHostFile(kFile, "kept");
    WriteHostFile(u"C:\\Data\\src.txt", "other");
    // Removing the host owner-write permission is how the simulator comes to see the file as
    // read-only; it reports that as READONLY together with ARCHIVE.
    fs::permissions(HostPath(kFile), fs::perms::owner_write, fs::perm_options::remove);
    EXPECT_EQ(GetFileAttributesW(kFile.c_str()),
              DWORD(FILE_ATTRIBUTE_ARCHIVE | FILE_ATTRIBUTE_READONLY));
    HANDLE r = Open(kFile, GENERIC_READ, OPEN_EXISTING);
    EXPECT_NE(r, INVALID_HANDLE_VALUE);
    EXPECT_TRUE(CloseHandle(r));
    // Opening for writing is denied with every disposition that would touch the existing file,
    // truncating ones included.
    for (DWORD d : {OPEN_EXISTING, CREATE_ALWAYS, TRUNCATE_EXISTING}) {
        SCOPED_TRACE(d);
        EXPECT_EQ(Open(kFile, GENERIC_WRITE, d), INVALID_HANDLE_VALUE);
        EXPECT_EQ(GetLastError(), DWORD(ERROR_ACCESS_DENIED));
    }
    EXPECT_FALSE(DeleteFileW(kFile.c_str()));
    EXPECT_EQ(GetLastError(), DWORD(ERROR_ACCESS_DENIED));
    EXPECT_FALSE(CopyFileW(u"C:\\Data\\src.txt", kFile.c_str(), FALSE));
    EXPECT_EQ(GetLastError(), DWORD(ERROR_ACCESS_DENIED));
    // None of the refused calls changed the contents.
    EXPECT_EQ(ReadHostFile(kFile), "kept");
}

struct PathCase {
    const char16_t* path;
    // For GetFileAttributesW this holds attributes or INVALID_FILE_ATTRIBUTES; for the BOOL calls
    // it holds TRUE or FALSE cast to DWORD.
    DWORD result; // attributes, or TRUE/FALSE
    DWORD error;
};

TEST_F(FilesTest, FileAttributes) {
    WriteHostFile(kFile, "x");
    // Paths match without regard to case; a trailing backslash, a drive root and the C$ share of a
    // reachable computer all count as folders. A missing file and a missing folder give different
    // errors.
    const PathCase cases[] = {
        {u"C:\\Data\\f.txt", FILE_ATTRIBUTE_ARCHIVE, 0},
        {u"c:\\DATA\\F.TXT", FILE_ATTRIBUTE_ARCHIVE, 0},
        {u"C:\\Data", FILE_ATTRIBUTE_DIRECTORY, 0},
        {u"C:\\Data\\", FILE_ATTRIBUTE_DIRECTORY, 0},
        {u"C:\\", FILE_ATTRIBUTE_DIRECTORY, 0},
        {u"\\\\SRV02\\C$", FILE_ATTRIBUTE_DIRECTORY, 0},
        {u"C:\\Data\\missing.txt", INVALID_FILE_ATTRIBUTES, ERROR_FILE_NOT_FOUND},
        {u"C:\\NoDir\\missing.txt", INVALID_FILE_ATTRIBUTES, ERROR_PATH_NOT_FOUND},
        {u"\\\\DOWN\\C$\\x", INVALID_FILE_ATTRIBUTES, ERROR_BAD_NETPATH},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string(c.path, c.path + std::char_traits<char16_t>::length(c.path)));
        // Cleared first, so success rows expecting 0 prove the call leaves the error alone.
        SetLastError(0);
        EXPECT_EQ(GetFileAttributesW(c.path), c.result);
        EXPECT_EQ(GetLastError(), c.error);
    }
}

TEST_F(FilesTest, DeleteFile) {
    WriteHostFile(kFile, "x");
    // Rows run in order and share state: the first deletes kFile under different casing, so the
    // second finds nothing and gets ERROR_FILE_NOT_FOUND.
    const PathCase cases[] = {
        {u"c:\\data\\F.txt", TRUE, 0},
        {u"C:\\Data\\f.txt", FALSE, ERROR_FILE_NOT_FOUND},
        {u"C:\\NoDir\\f.txt", FALSE, ERROR_PATH_NOT_FOUND},
        {u"C:\\Data", FALSE, ERROR_ACCESS_DENIED},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string(c.path, c.path + std::char_traits<char16_t>::length(c.path)));
        SetLastError(0);
        EXPECT_EQ(DWORD(DeleteFileW(c.path)), c.result);
        EXPECT_EQ(GetLastError(), c.error);
    }
    EXPECT_FALSE(HostFileExists(kFile));
    // A folder cannot be deleted this way; it is refused and stays in place.
    EXPECT_TRUE(HostFileExists(u"C:\\Data"));
}

TEST_F(FilesTest, CopyFile) {
    WriteHostFile(u"C:\\Data\\src.txt", "source");
    WriteHostFile(u"C:\\Data\\dst.txt", "existing");
    const std::u16string src = u"C:\\Data\\src.txt", dst = u"C:\\Data\\dst.txt";
    // With failIfExists TRUE, an existing target is refused with ERROR_FILE_EXISTS and left
    // unchanged; FALSE overwrites it.
    EXPECT_FALSE(CopyFileW(src.c_str(), dst.c_str(), TRUE));
    EXPECT_EQ(GetLastError(), DWORD(ERROR_FILE_EXISTS));
    EXPECT_EQ(ReadHostFile(dst), "existing");
    EXPECT_TRUE(CopyFileW(src.c_str(), dst.c_str(), FALSE));
    EXPECT_EQ(ReadHostFile(dst), "source");
    EXPECT_TRUE(CopyFileW(src.c_str(), u"C:\\Data\\new.txt", TRUE));
    EXPECT_EQ(ReadHostFile(u"C:\\Data\\new.txt"), "source");

    // Source errors follow the same rules as GetFileAttributesW, and a folder as the source is
    // refused with ERROR_ACCESS_DENIED.
    const PathCase errors[] = {
        {u"C:\\Data\\missing.txt", FALSE, ERROR_FILE_NOT_FOUND},
        {u"C:\\NoDir\\missing.txt", FALSE, ERROR_PATH_NOT_FOUND},
        {u"C:\\Data", FALSE, ERROR_ACCESS_DENIED},
        {u"\\\\DOWN\\C$\\x", FALSE, ERROR_BAD_NETPATH},
    };
    for (const auto& c : errors) {
        SCOPED_TRACE(std::string(c.path, c.path + std::char_traits<char16_t>::length(c.path)));
        EXPECT_FALSE(CopyFileW(c.path, u"C:\\Data\\out.txt", FALSE));
        EXPECT_EQ(GetLastError(), c.error);
    }
    EXPECT_FALSE(CopyFileW(src.c_str(), u"C:\\NoDir\\out.txt", FALSE));
    EXPECT_EQ(GetLastError(), DWORD(ERROR_PATH_NOT_FOUND));
    // No failed copy, whether from a bad source or to a missing target folder, leaves out.txt
    // behind.
    EXPECT_FALSE(HostFileExists(u"C:\\Data\\out.txt"));

    auto calls = w32s::Calls("CopyFileW");
    ASSERT_FALSE(calls.empty());
    // The log records the flag of the first copy, which passed TRUE, as "1".
    EXPECT_EQ(calls[0].Arg("failIfExists"), "1");
}

TEST_F(FilesTest, CopyFileReachesOtherComputersThroughTheirShares) {
    // Files under \\SRV02\C$ live in that computer's own store, separate from the local C: drive.
    WriteHostFile(u"\\\\SRV02\\C$\\Windows\\Temp\\backup.evt", "remote bytes");
    // The remote computer's drive is its own, not the local one.
    EXPECT_FALSE(HostFileExists(u"C:\\Windows\\Temp\\backup.evt"));
    WriteHostFile(u"C:\\Data\\keep", "");
    // ADMIN$ on SRV02 reaches the same file that was written under C$\Windows, and the computer
    // name matches without regard to case.
    EXPECT_TRUE(CopyFileW(u"\\\\srv02\\ADMIN$\\Temp\\backup.evt", u"C:\\Data\\local.evt", TRUE));
    EXPECT_EQ(ReadHostFile(u"C:\\Data\\local.evt"), "remote bytes");
    EXPECT_TRUE(
        CopyFileW(u"C:\\Data\\local.evt", u"\\\\SRV02\\C$\\Windows\\Temp\\back.evt", FALSE));
    EXPECT_EQ(ReadHostFile(u"\\\\SRV02\\C$\\Windows\\Temp\\back.evt"), "remote bytes");
}

TEST_F(FilesTest, CreateDirectory) {
    WriteHostFile(kFile, "x");
    // Rows run in order: Sub is created first, so a second attempt in different case reports
    // ERROR_ALREADY_EXISTS, as does a name taken by a file. A trailing backslash is accepted, and
    // the folder then shows up without it.
    const PathCase cases[] = {
        {u"C:\\Data\\Sub", TRUE, 0},
        {u"C:\\data\\sub", FALSE, ERROR_ALREADY_EXISTS},
        {u"C:\\Data\\f.txt", FALSE, ERROR_ALREADY_EXISTS},
        {u"C:\\NoDir\\Sub", FALSE, ERROR_PATH_NOT_FOUND},
        {u"C:\\Data\\Other\\", TRUE, 0},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string(c.path, c.path + std::char_traits<char16_t>::length(c.path)));
        SetLastError(0);
        EXPECT_EQ(DWORD(CreateDirectoryW(c.path, nullptr)), c.result);
        EXPECT_EQ(GetLastError(), c.error);
    }
    EXPECT_EQ(GetFileAttributesW(u"C:\\Data\\Sub"), DWORD(FILE_ATTRIBUTE_DIRECTORY));
    EXPECT_EQ(GetFileAttributesW(u"C:\\Data\\Other"), DWORD(FILE_ATTRIBUTE_DIRECTORY));
}

// A call of the path and environment kind into a guarded buffer of `size` characters.
struct Sized {
    DWORD result;
    std::u16string text; // what is before the first terminator ("#..." when untouched)
};
// Allocates size+2 characters of '#', with a 0 terminator in the last slot; for example, size 10
// gives indexes 0 to 10 as '#' and index 11 as 0. Index `size` must stay '#', and a size of 0
// passes a null buffer.
template <class F> Sized CallSized(DWORD size, F fn) {
    std::vector<WCHAR> buf(size + 2, u'#');
    buf.back() = 0;
    Sized s;
    s.result = fn(size ? buf.data() : nullptr, size);
    EXPECT_EQ(buf[size], u'#') << "written past the buffer";
    // Reads up to the first 0; if the call wrote nothing, the text is size+1 '#' characters.
    s.text = std::u16string(buf.data());
    return s;
}

TEST_F(FilesTest, TempPathIsTheShortFormAndTheSizeRuleHolds) {
    // The short form is 37 characters, so a buffer of 38 gets 37 back, while 37 or none gets 38,
    // the size needed with the terminator.
    const DWORD len = DWORD(kShortTemp.size());
    auto get = [](LPWSTR b, DWORD n) { return GetTempPathW(n, b); };
    Sized big = CallSized(200, get);
    EXPECT_EQ(big.result, len);
    EXPECT_EQ(big.text, kShortTemp);
    EXPECT_EQ(CallSized(len + 1, get).result, len);
    Sized small = CallSized(len, get);
    EXPECT_EQ(small.result, len + 1);
    EXPECT_EQ(small.text[0], u'#'); // nothing written
    EXPECT_EQ(CallSized(0, get).result, len + 1);
}

TEST_F(FilesTest, LongPathNameExpandsTheShortTempForm) {
    WriteHostFile(kLongTemp + u"a.evt", "x");
    WriteHostFile(kFile, "x");
    struct Case {
        std::u16string in;
        std::u16string out; // empty: fails
        DWORD error;
    } cases[] = {
        {kShortTemp, kLongTemp, 0},
        {kShortTemp + u"a.evt", kLongTemp + u"a.evt", 0},
        {u"c:\\users\\longus~1\\AppData\\Local\\Temp", kLongTemp.substr(0, kLongTemp.size() - 1),
         0},
        {kFile, kFile, 0},
        {kShortTemp + u"b.evt", u"", ERROR_FILE_NOT_FOUND},
        {u"C:\\NoDir\\x", u"", ERROR_FILE_NOT_FOUND},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string(c.in.begin(), c.in.end()));
        SetLastError(0);
        Sized s =
            CallSized(200, [&](LPWSTR b, DWORD n) { return GetLongPathNameW(c.in.c_str(), b, n); });
        EXPECT_EQ(s.result, c.out.size());
        if (!c.out.empty()) {
            EXPECT_EQ(s.text, c.out);
        }
        EXPECT_EQ(GetLastError(), c.error);
    }
    const std::u16string in = kShortTemp + u"a.evt";
    auto get = [&](LPWSTR b, DWORD n) { return GetLongPathNameW(in.c_str(), b, n); };
    // The long temp folder is 41 characters, and "a.evt" brings the total to 46; a buffer of 47
    // returns 46, and 46 or none returns 47.
    const DWORD len = DWORD(kLongTemp.size() + 5);
    EXPECT_EQ(CallSized(len + 1, get).result, len);
    EXPECT_EQ(CallSized(len, get).result, len + 1);
    EXPECT_EQ(CallSized(0, get).result, len + 1);
}

TEST_F(FilesTest, ExpandEnvironmentStrings) {
    const std::u16string temp = kLongTemp.substr(0, kLongTemp.size() - 1);
    // Names match without regard to case, and TEMP and TMP give the long form without its trailing
    // backslash. Unknown names, a lone '%' and "%%" stay as written, and empty input yields just
    // the terminator, so the result is 1.
    const std::pair<std::u16string, std::u16string> cases[] = {
        {u"%TEMP%\\x.evt", temp + u"\\x.evt"},
        {u"%systemroot%\\System32", u"C:\\Windows\\System32"},
        {u"%WinDir%", u"C:\\Windows"},
        {u"%USERPROFILE%", u"C:\\Users\\longusername"},
        {u"%UserName%@%COMPUTERNAME%", u"longusername@WKS01"},
        {u"%ledgerly_home%", u"C:\\Tools"},
        {u"%UNKNOWN%\\x", u"%UNKNOWN%\\x"},
        {u"100% sure", u"100% sure"},
        {u"%%", u"%%"},
        {u"%TMP%%TMP%", temp + temp},
        {u"", u""},
    };
    for (const auto& [in, out] : cases) {
        SCOPED_TRACE(std::string(in.begin(), in.end()));
        Sized s = CallSized(
            300, [&](LPWSTR b, DWORD n) { return ExpandEnvironmentStringsW(in.c_str(), b, n); });
        EXPECT_EQ(s.text, out);
        // Unlike the two calls above, the count here always includes the terminator.
        EXPECT_EQ(s.result, out.size() + 1);
    }
    // Too small, or no buffer: only the size, with the terminator.
    const std::u16string in = u"%SystemRoot%";
    auto get = [&](LPWSTR b, DWORD n) { return ExpandEnvironmentStringsW(in.c_str(), b, n); };
    // "C:\Windows" is 10 characters, so 11 are needed; a buffer of 10 gets 11 back with nothing
    // written, and 11 fits exactly.
    EXPECT_EQ(CallSized(0, get).result, 11u);
    Sized small = CallSized(10, get);
    EXPECT_EQ(small.result, 11u);
    EXPECT_EQ(small.text[0], u'#');
    EXPECT_EQ(CallSized(11, get).text, u"C:\\Windows");
}

TEST_F(FilesTest, EnvironmentVariables) {
    auto get = [](const char16_t* name, DWORD size) {
        return CallSized(size,
                         [&](LPWSTR b, DWORD n) { return GetEnvironmentVariableW(name, b, n); });
    };
    // Names match without regard to case; the 5 characters of "WKS01" fit a buffer of 6, which
    // returns 5, while 5 or none returns the 6 needed.
    Sized s = get(u"computername", 32);
    EXPECT_EQ(s.result, 5u);
    EXPECT_EQ(s.text, u"WKS01");
    EXPECT_EQ(get(u"COMPUTERNAME", 6).result, 5u);
    EXPECT_EQ(get(u"COMPUTERNAME", 5).result, 6u);
    EXPECT_EQ(get(u"COMPUTERNAME", 0).result, 6u);
    EXPECT_EQ(get(u"LEDGERLY_HOME", 32).text, u"C:\\Tools");
    // The variable holds the long form without its trailing backslash, whereas GetTempPathW gives
    // the short form with one.
    EXPECT_EQ(get(u"Temp", 64).text, kLongTemp.substr(0, kLongTemp.size() - 1));
    SetLastError(0);
    EXPECT_EQ(get(u"NOT_THERE", 32).result, 0u);
    EXPECT_EQ(GetLastError(), DWORD(ERROR_ENVVAR_NOT_FOUND));
    // The log records even a failed lookup's name as narrow text.
    EXPECT_EQ(w32s::Calls("GetEnvironmentVariableW").back().Arg("name"), "NOT_THERE");
}

TEST_F(FilesTest, TickCountAdvances) {
    UINT first = GetTickCount();
    Sleep(20);
    UINT second = GetTickCount();
    // The unsigned difference stays correct across a wrap of the counter, and the bounds allow for
    // timer granularity and scheduling delays around the 20 ms sleep.
    EXPECT_GE(second - first, 15u);
    EXPECT_LT(second - first, 5000u);
    // Only the two calls made here appear in the log, so the sleep itself makes no GetTickCount
    // calls.
    EXPECT_EQ(w32s::CallCount("GetTickCount"), 2u);
}

} // namespace
