// Copying a log out: names, progress, overwriting, the reference file, failures.
#include "plugin_fixture.h"
#include "small_world.h"

#include "eventlog/event_log.h"

#include <cstring>
#include <filesystem>

namespace {

// Fixture for copying logs out through FsGetFileW: its world adds a temporary folder whose short
// and long forms differ, and its helpers hand the plugin buffers the way the file manager does and
// then inspect what landed on the host.
class ExportTest : public PluginTest {
protected:
    std::string WorldJson() const override {
        // Inserting at index 1 puts the three fields straight after the world's opening brace,
        // which is why the text ends with a comma ahead of the existing members.
        std::string w = SmallWorld();
        // A temporary folder whose short form differs from the long one.
        w.insert(1, R"("tempDir": "C:\\Users\\longusername\\AppData\\Local\\Temp\\",
                       "tempDirShort": "C:\\Users\\LONGUS~1\\AppData\\Local\\Temp\\",
                       "user": "longusername",)");
        return w;
    }

    // The remote path is copied into a mutable string because FsGetFileW takes a non-const
    // pointer; the local name goes into a MAX_PATH buffer, which the plugin may rewrite with the
    // final name. The caller must pass a local name that fits MAX_PATH with its terminator.
    int Get(const std::u16string& remote, std::u16string& local, int flags = 0) {
        std::u16string r = remote;
        WCHAR buf[MAX_PATH];
        CopyOut(local, buf);
        int result = FsGetFileW(r.data(), buf, flags, nullptr);
        // Reads back the name the plugin settled on, e.g. "C:\\Logs\\System" comes back as
        // "C:\\Logs\\System.Local.evt".
        local = buf;
        return result;
    }
    static void CopyOut(const std::u16string& s, WCHAR* buf) {
        // Copies size()+1 characters so the terminator comes along.
        std::memcpy(buf, s.c_str(), (s.size() + 1) * sizeof(WCHAR));
    }
    // Records of a backup file, read through the event log service.
    DWORD RecordsIn(const std::u16string& path) {
        CEventLog log(true);
        // A failed open yields DWORD(-1), which can never equal an expected count such as 2u.
        if (!log.Open(nullptr, path.c_str()))
            return DWORD(-1);
        DWORD n = log.GetRecordCount();
        log.Close();
        return n;
    }
    std::vector<std::string> FilesIn(const std::u16string& folder) {
        std::vector<std::string> out;
        std::error_code ec;
        // With the error_code overload a missing folder ends the loop instead of throwing, so an
        // absent folder also counts as empty.
        for (auto& e : std::filesystem::directory_iterator(HostPath(folder), ec))
            out.push_back(e.path().filename().string());
        return out;
    }
};

// With no computer in the remote path, the copy is named after the log with ".Local.evt" appended.
// Exactly two progress reports, 0 and 100, are expected. The service's staging file in
// C:\\Windows\\Temp must be removed afterwards.
TEST_F(ExportTest, LocalLogBecomesABackupNamedLocal) {
    CreateDirectoryW(u"C:\\Logs", nullptr);
    std::u16string local = u"C:\\Logs\\System";
    EXPECT_EQ(Get(u"\\System", local), FS_FILE_OK);
    EXPECT_EQ(local, u"C:\\Logs\\System.Local.evt");
    EXPECT_EQ(RecordsIn(local), 2u);
    ASSERT_EQ(s_progress.size(), 2u);
    EXPECT_EQ(s_progress[0].nPercent, 0);
    EXPECT_EQ(s_progress[0].source, u"\\System") << "the plugin path, not the log name";
    EXPECT_EQ(s_progress[0].target, local);
    EXPECT_EQ(s_progress[0].nPluginNr, 7);
    EXPECT_EQ(s_progress[1].nPercent, 100);
    EXPECT_TRUE(FilesIn(u"C:\\Windows\\Temp").empty()) << "the staging file is gone";
}

// "Build Box" is the alias of BETA; the suffix uses the computer name, not the alias. Staging
// happens on BETA and is then fetched through its ADMIN$ share.
TEST_F(ExportTest, KnownHostsLogArrivesAtTheLocalTargetNamedWithItsComputer) {
    CreateDirectoryW(u"C:\\Logs", nullptr);
    std::u16string local = u"C:\\Logs\\System";
    EXPECT_EQ(Get(u"\\Build Box\\System", local), FS_FILE_OK);
    EXPECT_EQ(local, u"C:\\Logs\\System.BETA.evt");
    EXPECT_EQ(RecordsIn(local), 2u);
    EXPECT_TRUE(FilesIn(u"\\\\BETA\\ADMIN$\\Temp").empty());
    // The service on BETA was given a path of BETA's own.
    auto backups = w32s::Calls("BackupEventLogW");
    ASSERT_EQ(backups.size(), 1u);
    // rfind with position 0 is a prefix test: the path given to BETA's service must be a local one
    // on BETA, not a UNC path.
    EXPECT_EQ(backups[0].Arg("path").rfind("C:\\Windows\\Temp\\", 0), 0u) << backups[0].Arg("path");
}

TEST_F(ExportTest, CopyIntoTheUsersProfileWorksThoughTheServiceCannotWriteThere) {
    CreateDirectoryW(u"C:\\Users\\longusername\\Documents", nullptr);
    std::u16string local = u"C:\\Users\\longusername\\Documents\\Application";
    EXPECT_EQ(Get(u"\\Application", local), FS_FILE_OK);
    EXPECT_EQ(RecordsIn(local), 3u);
}

// Without FS_COPYFLAGS_OVERWRITE, an existing target yields FS_FILE_EXISTS after the 0% report and
// keeps its old bytes. With the flag, the same call replaces the file.
TEST_F(ExportTest, ExistingTargetNeedsTheOverwriteFlag) {
    CreateDirectoryW(u"C:\\Logs", nullptr);
    WriteHostFile(u"C:\\Logs\\System.Local.evt", "old");
    std::u16string local = u"C:\\Logs\\System";
    EXPECT_EQ(Get(u"\\System", local), FS_FILE_EXISTS);
    EXPECT_EQ(s_progress.size(), 1u) << "reported 0 % before the test";
    EXPECT_EQ(ReadHostFile(local), "old");
    EXPECT_EQ(Get(u"\\System", local, FS_COPYFLAGS_OVERWRITE), FS_FILE_OK);
    EXPECT_EQ(RecordsIn(local), 2u);
    // Overwriting a file that is not there is no error.
    std::u16string other = u"C:\\Logs\\Application";
    EXPECT_EQ(Get(u"\\Application", other, FS_COPYFLAGS_OVERWRITE), FS_FILE_OK);
}

// Only the first DeleteFileW fails. The overwrite cannot clear the target, so it reports a write
// error and leaves "old" in place.
TEST_F(ExportTest, OverwriteThatCannotDeleteIsAWriteError) {
    CreateDirectoryW(u"C:\\Logs", nullptr);
    WriteHostFile(u"C:\\Logs\\System.Local.evt", "old");
    w32s::FailCall("DeleteFileW", 1, ERROR_ACCESS_DENIED);
    std::u16string local = u"C:\\Logs\\System";
    EXPECT_EQ(Get(u"\\System", local, FS_COPYFLAGS_OVERWRITE), FS_FILE_WRITEERROR);
    EXPECT_EQ(ReadHostFile(local), "old");
}

// The ".evt" check ignores case. ".evtx" and ".ev" do not match, so ".Local.evt" is appended to
// the whole name. Each case uses a different name, so no case collides with an earlier one.
TEST_F(ExportTest, LocalNameKeepsAnEvtExtensionInAnyCase) {
    CreateDirectoryW(u"C:\\Logs", nullptr);
    struct Case {
        const char16_t* proposed;
        const char16_t* final;
    } cases[] = {
        {u"C:\\Logs\\a.EVT", u"C:\\Logs\\a.EVT"},
        {u"C:\\Logs\\b.evt", u"C:\\Logs\\b.evt"},
        {u"C:\\Logs\\System.evtx", u"C:\\Logs\\System.evtx.Local.evt"},
        {u"C:\\Logs\\c.ev", u"C:\\Logs\\c.ev.Local.evt"},
    };
    for (const auto& c : cases) {
        std::u16string local = c.proposed;
        EXPECT_EQ(Get(u"\\System", local), FS_FILE_OK);
        EXPECT_EQ(local, c.final);
    }
}

// With FS_COPYFLAGS_RESUME, the root, an empty path and the Add Connection entry report success
// and leave the local name untouched. A real log reports not supported. Neither reports progress
// or opens a log.
TEST_F(ExportTest, EntriesWithoutALogCopyNothing) {
    for (const char16_t* remote : {u"\\", u"", u"\\Add Connection"}) {
        std::u16string local = u"C:\\Logs\\x";
        EXPECT_EQ(Get(remote, local, FS_COPYFLAGS_RESUME), FS_FILE_OK);
        EXPECT_EQ(local, u"C:\\Logs\\x");
    }
    std::u16string local = u"C:\\Logs\\x";
    EXPECT_EQ(Get(u"\\System", local, FS_COPYFLAGS_RESUME), FS_FILE_NOTSUPPORTED);
    EXPECT_TRUE(s_progress.empty());
    EXPECT_EQ(w32s::CallCount("OpenEventLogW"), 0u);
}

// With s_nAbortAt at 0, the copy stops after the final name is chosen but before any log is opened
// or a file is written.
TEST_F(ExportTest, UserStopAtTheStartWritesNothing) {
    CreateDirectoryW(u"C:\\Logs", nullptr);
    s_nAbortAt = 0;
    std::u16string local = u"C:\\Logs\\System";
    EXPECT_EQ(Get(u"\\System", local), FS_FILE_USERABORT);
    EXPECT_EQ(local, u"C:\\Logs\\System.Local.evt");
    EXPECT_FALSE(HostFileExists(local));
    EXPECT_EQ(w32s::CallCount("OpenEventLogW"), 0u);
}

// A target inside the temporary folder gets a small reference file instead of a backup. The folder
// is matched regardless of case and of long or short form.
TEST_F(ExportTest, TargetInTheTemporaryFolderGetsAReferenceFile) {
    // The host names the folder in its long form and another case than GetTempPathW.
    std::u16string local = u"c:\\users\\LongUserName\\AppData\\Local\\Temp\\Application";
    EXPECT_EQ(Get(u"\\Application", local), FS_FILE_OK);
    EXPECT_EQ(local, u"c:\\users\\LongUserName\\AppData\\Local\\Temp\\Application.Local.evt");
    std::string bytes = ReadHostFile(local);
    // 26 bytes are an empty UTF-16 computer name (one 2-byte NUL) plus "Application" (11
    // characters, 22 bytes) plus its 2-byte NUL.
    EXPECT_EQ(bytes.size(), 26u);
    EXPECT_EQ(bytes, std::string("\0\0A\0p\0p\0l\0i\0c\0a\0t\0i\0o\0n\0\0\0", 26));
    EXPECT_EQ(w32s::CallCount("BackupEventLogW"), 0u);

    std::u16string remote = u"C:\\Users\\LONGUS~1\\AppData\\Local\\Temp\\System";
    EXPECT_EQ(Get(u"\\Build Box\\System", remote), FS_FILE_OK);
    // For BETA the reference file is "BETA" (10 bytes with its NUL) then "System" (14 bytes), 24
    // in all.
    EXPECT_EQ(ReadHostFile(remote), std::string("B\0E\0T\0A\0\0\0S\0y\0s\0t\0e\0m\0\0\0", 24));
}

// Each injected failure must give FS_FILE_READERROR and leave no target, and no staging file
// either locally or on BETA.
TEST_F(ExportTest, FailuresAreReadErrorsAndLeaveNothingBehind) {
    CreateDirectoryW(u"C:\\Logs", nullptr);
    struct Case {
        const char* fn;
        const char16_t* remote;
        DWORD error;
    } cases[] = {
        {"OpenEventLogW", u"\\System", ERROR_ACCESS_DENIED},
        // Refusals get the plugin's own copy; these failures do not.
        {"BackupEventLogW", u"\\System", ERROR_DISK_FULL},
        {"CopyFileW", u"\\Build Box\\System", ERROR_DISK_FULL},
        {"WriteFile", u"\\Application", ERROR_ACCESS_DENIED},
    };
    for (const auto& c : cases) {
        w32s::FailCall(c.fn, 1, c.error);
        // Only the reference file is written with WriteFile, so that case aims at a target in the
        // temporary folder.
        bool temp = std::string(c.fn) == "WriteFile";
        std::u16string local =
            temp ? u"C:\\Users\\longusername\\AppData\\Local\\Temp\\x" : u"C:\\Logs\\x";
        EXPECT_EQ(Get(c.remote, local), FS_FILE_READERROR) << c.fn;
        EXPECT_FALSE(HostFileExists(local)) << c.fn;
        EXPECT_TRUE(FilesIn(u"C:\\Windows\\Temp").empty()) << c.fn;
        EXPECT_TRUE(FilesIn(u"\\\\BETA\\ADMIN$\\Temp").empty()) << c.fn;
        // Clears the faults so that one not taken in this case cannot strike the next.
        w32s::ClearFaults();
    }
    std::u16string local = u"C:\\Logs\\y";
    // A host that cannot be reached is also a read error.
    EXPECT_EQ(Get(u"\\offline\\System", local), FS_FILE_READERROR);
}

// With the backup privilege held, the service makes the backup, and AdjustTokenPrivileges enables
// the privilege and then disables it. Without the privilege, the plugin reads the records itself.
// Either way the copy has both records.
TEST_F(ExportTest, TheBackupPrivilegeIsEnabledForTheBackupOnly) {
    struct Case {
        const char* privilege;
        bool serviceBackup;
    } cases[] = {{"held", true}, {"none", false}};
    for (const auto& c : cases) {
        std::string w = WorldJson();
        w.insert(1, std::string(R"("privileges": {"backup": ")") + c.privilege + "\"},");
        Reload(w);
        CreateDirectoryW(u"C:\\Logs", nullptr);
        std::u16string local = u"C:\\Logs\\System";
        EXPECT_EQ(Get(u"\\System", local), FS_FILE_OK) << c.privilege;
        // Without the privilege the plugin writes the copy from the records.
        EXPECT_EQ(w32s::CallCount("ReadEventLogW") > 0, !c.serviceBackup) << c.privilege;
        EXPECT_EQ(RecordsIn(local), 2u) << c.privilege;
        auto adjust = w32s::Calls("AdjustTokenPrivileges");
        if (c.serviceBackup) {
            ASSERT_EQ(adjust.size(), 2u);
            EXPECT_EQ(adjust[0].Arg("enable"), "true");
            EXPECT_EQ(adjust[1].Arg("enable"), "false") << "restored as it was";
        }
    }
}

// The name is 3+250=253 characters; adding ".Local.evt" (10) makes 263, more than the 259 that
// MAX_PATH leaves room for. The copy is refused before any progress report, and the buffer is
// unchanged.
TEST_F(ExportTest, ANameTooLongForTheHostsBufferIsRefused) {
    std::u16string local = u"C:\\" + std::u16string(250, u'a');
    std::u16string before = local;
    EXPECT_EQ(Get(u"\\System", local), FS_FILE_WRITEERROR);
    EXPECT_EQ(local, before);
    EXPECT_TRUE(s_progress.empty());
}

std::vector<std::string> g_narrow;
// Records each narrow report as "number|source|target|percent" and returns 0, which lets the copy
// go on.
int WINAPI RecordNarrow(int nr, char* src, char* dst, int pct) {
    g_narrow.push_back(std::to_string(nr) + "|" + src + "|" + dst + "|" + std::to_string(pct));
    return 0;
}

TEST_F(ExportTest, NarrowHostGetsTheFinalNameAndNarrowProgress) {
    CreateDirectoryW(u"C:\\Logs", nullptr);
    g_narrow.clear();
    // The fixture's wide callback is cleared, so only RecordNarrow, registered by FsInit, can
    // receive reports.
    g_pProgressProcW = nullptr;
    FsInit(3, RecordNarrow, nullptr, nullptr);
    char remote[] = "\\Build Box\\System";
    // The 0xE9 byte checks that a non-ASCII ANSI name survives the round trip into the final name.
    char local[MAX_PATH] = "C:\\Logs\\Sys\xe9m";
    EXPECT_EQ(FsGetFile(remote, local, 0, nullptr), FS_FILE_OK);
    EXPECT_STREQ(local, "C:\\Logs\\Sys\xe9m.BETA.evt");
    ASSERT_EQ(g_narrow.size(), 2u);
    EXPECT_EQ(g_narrow[0], "3|\\Build Box\\System|C:\\Logs\\Sys\xe9m.BETA.evt|0");

    // A later FsInitW takes over: the wide callback and its plugin number.
    FsInitW(9, &PluginTest::Progress, nullptr, nullptr);
    std::u16string w = u"C:\\Logs\\Application";
    EXPECT_EQ(Get(u"\\Application", w), FS_FILE_OK);
    ASSERT_FALSE(s_progress.empty());
    EXPECT_EQ(s_progress.back().nPluginNr, 9);
    // The narrow list stays at two entries: once FsInitW has run, reports no longer reach
    // RecordNarrow.
    EXPECT_EQ(g_narrow.size(), 2u);
}

} // namespace
