// The plugin's own legacy event log file: its exact layout, what it refuses, and that
// no unfinished file stays behind.
#include "sim_test.h"
#include "small_world.h"

#include "eventlog/evt_writer.h"
#include "eventlog/log_file_signature.h"

#include <cstring>
#include <vector>

namespace {

using Bytes = std::vector<BYTE>;

// Reads a 4-byte field at a byte offset in the host's byte order. memcpy is used because it has no
// alignment requirement.
DWORD Get32(const std::string& b, size_t at) {
    DWORD v = 0;
    std::memcpy(&v, b.data() + at, 4);
    return v;
}

class EvtWriterTest : public SimTest {
protected:
    std::string WorldJson() const override { return SmallWorld(); }

    void SetUp() override {
        SimTest::SetUp();
        // Every test writes into C:\Logs, so the folder is created first.
        CreateDirectoryW(u"C:\\Logs", nullptr);
    }

    // Every record of a local log, one entry each, as ReadEventLogW hands them out.
    std::vector<Bytes> Records(const char16_t* log) {
        std::vector<Bytes> out;
        HANDLE h = OpenEventLogW(nullptr, log);
        EXPECT_NE(h, nullptr);
        BYTE buf[0x10000];
        DWORD nRead = 0, nNeeded = 0;
        // Reads oldest first until ReadEventLogW fails at the end. Each record begins with its
        // total length, which slices the buffer into one entry per record.
        while (ReadEventLogW(h, EVENTLOG_SEQUENTIAL_READ | EVENTLOG_FORWARDS_READ, 0, buf,
                             sizeof buf, &nRead, &nNeeded))
            for (DWORD at = 0; at < nRead;) {
                DWORD n = 0;
                std::memcpy(&n, buf + at, 4);
                out.emplace_back(buf + at, buf + at + n);
                at += n;
            }
        CloseEventLog(h);
        return out;
    }
    // The records a backup file gives back through the event log service, joined.
    Bytes ReadBack(const char16_t* path) {
        Bytes all;
        HANDLE h = OpenBackupEventLogW(nullptr, path);
        // {0xFF} can never equal a list of records or the empty result an empty log expects, so a
        // failed open is told apart from a log with no records.
        if (!h)
            return {0xFF};
        BYTE buf[0x10000];
        DWORD nRead = 0, nNeeded = 0;
        while (ReadEventLogW(h, EVENTLOG_SEQUENTIAL_READ | EVENTLOG_FORWARDS_READ, 0, buf,
                             sizeof buf, &nRead, &nNeeded))
            all.insert(all.end(), buf, buf + nRead);
        CloseEventLog(h);
        return all;
    }
};

TEST_F(EvtWriterTest, HeaderRecordsEndRecordAndNothingMore) {
    auto records = Records(u"System");
    ASSERT_EQ(records.size(), 2u);
    Bytes joined;
    {
        CEvtWriter writer;
        ASSERT_EQ(writer.Create(u"C:\\Logs\\s.evt"), 0u);
        // One read may hold one record or several: the file is the same.
        ASSERT_EQ(writer.Append(records[0].data(), DWORD(records[0].size())), 0u);
        ASSERT_EQ(writer.Append(records[1].data(), DWORD(records[1].size())), 0u);
        // The header's next number becomes 3 and its oldest 1, not the 99 passed to Finish. The
        // empty log below shows that Finish's value is used when no record was written.
        ASSERT_EQ(writer.Finish(99), 0u);
        EXPECT_EQ(writer.GetRecordCount(), 2u);
    }
    for (auto& r : records)
        joined.insert(joined.end(), r.begin(), r.end());
    // Records start at offset 48 and end where the end-of-file record begins. The file is that
    // length plus 40 bytes, so two records totalling T bytes make a file of 88 + T bytes.
    const DWORD end = DWORD(48 + joined.size());

    std::string file = ReadHostFile(u"C:\\Logs\\s.evt");
    ASSERT_EQ(file.size(), end + 40u) << "never padded";
    // Size 0x30, signature, version 1.1, start 48, end, next number 3, oldest 1, a maximum size
    // equal to the file's, flags and retention 0, and the size again.
    const DWORD header[] = {0x30, 0x654c664c, 1, 1, 48, end, 3, 1, end + 40, 0, 0, 0x30};
    for (size_t i = 0; i < std::size(header); ++i)
        EXPECT_EQ(Get32(file, 4 * i), header[i]) << "header field at " << 4 * i;
    EXPECT_EQ(file.compare(48, joined.size(), std::string(joined.begin(), joined.end())), 0);
    // Length 0x28, four fixed marker words, then the start, end, next and oldest numbers repeated
    // from the header, and the length again.
    const DWORD eof[] = {0x28, 0x11111111, 0x22222222, 0x33333333, 0x44444444, 48, end, 3, 1, 0x28};
    for (size_t i = 0; i < std::size(eof); ++i)
        EXPECT_EQ(Get32(file, end + 4 * i), eof[i]) << "end-of-file field " << i;

    // The event log service reads back exactly the appended bytes.
    EXPECT_EQ(ReadBack(u"C:\\Logs\\s.evt"), joined);
    EXPECT_TRUE(IsEventLogFile(u"C:\\Logs\\s.evt"));
}

TEST_F(EvtWriterTest, EmptyLogKeepsItsNextNumber) {
    {
        CEvtWriter writer;
        ASSERT_EQ(writer.Create(u"C:\\Logs\\e.evt"), 0u);
        ASSERT_EQ(writer.Finish(42), 0u);
    }
    std::string file = ReadHostFile(u"C:\\Logs\\e.evt");
    // 88 = the 48-byte header + the 40-byte end-of-file record, with nothing between them.
    ASSERT_EQ(file.size(), 88u);
    EXPECT_EQ(Get32(file, 20), 48u) << "end offset";
    EXPECT_EQ(Get32(file, 24), 42u) << "next number";
    EXPECT_EQ(Get32(file, 28), 0u) << "no oldest record";
    EXPECT_EQ(Get32(file, 36), 0u) << "clean";
    EXPECT_TRUE(ReadBack(u"C:\\Logs\\e.evt").empty());
}

TEST_F(EvtWriterTest, DamagedReadsAreRefusedAndTheFileGoes) {
    auto records = Records(u"Application");
    ASSERT_EQ(records.size(), 3u);
    // Each damaged append follows one good record, so the writer already has a last number and a
    // count of 1 to keep.
    const Bytes good = records[1];
    const DWORD n = DWORD(good.size());
    struct Case {
        const char* what;
        Bytes bytes;
    } cases[] = {
        {"cut short", Bytes(good.begin(), good.end() - 4)},
        {"bad signature",
         [&] {
             Bytes b = good;
             // Byte 5 lies in the record's signature, which starts at offset 4.
             b[5] = 'x';
             return b;
         }()},
        {"trailing length differs",
         [&] {
             Bytes b = good;
             // Flips a bit of the trailing copy of the length so it no longer matches the leading
             // one.
             b[n - 4] ^= 4;
             return b;
         }()},
        {"length below a record's",
         [&] {
             Bytes b = good;
             // Sets the leading length's low bytes to 8, below the size of any record.
             b[0] = 8;
             b[1] = 0;
             return b;
         }()},
        {"a number not above the last", records[0]},
        {"bytes behind the records",
         [&] {
             Bytes b = records[2];
             b.push_back(0);
             return b;
         }()},
    };
    for (const auto& c : cases) {
        {
            CEvtWriter writer;
            ASSERT_EQ(writer.Create(u"C:\\Logs\\d.evt"), 0u);
            ASSERT_EQ(writer.Append(good.data(), n), 0u);
            size_t writes = w32s::CallCount("WriteFile");
            EXPECT_EQ(writer.Append(c.bytes.data(), DWORD(c.bytes.size())),
                      DWORD(ERROR_INVALID_DATA))
                << c.what;
            // Refusals are decided before anything is written, so WriteFile's count does not move.
            EXPECT_EQ(w32s::CallCount("WriteFile"), writes) << c.what << ": nothing written";
            EXPECT_EQ(writer.GetRecordCount(), 1u) << c.what;
        }
        // Destroyed without Finish after a refusal, the writer leaves no file behind.
        EXPECT_FALSE(HostFileExists(u"C:\\Logs\\d.evt")) << c.what;
    }
}

TEST_F(EvtWriterTest, WriteFailuresLeaveNoFile) {
    auto records = Records(u"System");
    struct Case {
        const char* fn;
        int nth;
    } cases[] = {
        {"WriteFile", 1},   // the provisional header
        {"WriteFile", 2},   // records
        {"WriteFile", 3},   // the end-of-file record
        {"CreateFileW", 2}, // opening the file again for the final header
        {"WriteFile", 4},   // the final header
    };
    for (const auto& c : cases) {
        // Each case fails one call with ERROR_DISK_FULL, and the faults are cleared afterwards.
        // The error must come back from whichever step was running, and no partial file may
        // remain.
        w32s::FailCall(c.fn, c.nth, ERROR_DISK_FULL);
        DWORD result = 0;
        {
            CEvtWriter writer;
            result = writer.Create(u"C:\\Logs\\f.evt");
            // Each step runs only while the previous ones returned 0.
            if (!result)
                result = writer.Append(records[0].data(), DWORD(records[0].size()));
            if (!result)
                result = writer.Finish(0);
        }
        EXPECT_EQ(result, DWORD(ERROR_DISK_FULL)) << c.fn << " " << c.nth;
        EXPECT_FALSE(HostFileExists(u"C:\\Logs\\f.evt")) << c.fn << " " << c.nth;
        w32s::ClearFaults();
    }
}

TEST_F(EvtWriterTest, NeverReplacesAFileItDidNotCreate) {
    WriteHostFile(u"C:\\Logs\\x.evt", "the user's");
    {
        CEvtWriter writer;
        // An existing file is refused with ERROR_FILE_EXISTS, and destroying the writer leaves its
        // contents as they were.
        EXPECT_EQ(writer.Create(u"C:\\Logs\\x.evt"), DWORD(ERROR_FILE_EXISTS));
    }
    EXPECT_EQ(ReadHostFile(u"C:\\Logs\\x.evt"), "the user's");
}

TEST_F(EvtWriterTest, SignaturesOfEventLogFiles) {
    struct Case {
        const char* what;
        std::string bytes;
        bool known;
    } cases[] = {
        {"legacy header", std::string("\x30\0\0\0LfLe\1\0\0\0", 12), true},
        {"newer format", std::string("ElfFile\0\1\0", 10), true},
        {"text", "[Hosts]\r\nA=B\r\n", false},
        {"legacy header cut short", std::string("\x30\0\0\0LfL", 7), false},
        {"newer name without its zero", "ElfFileX", false},
        {"empty", "", false},
    };
    for (const auto& c : cases) {
        // Each case overwrites the same file. A header cut inside the signature and the newer name
        // without its zero byte both count as unknown.
        WriteHostFile(u"C:\\Logs\\sig.evt", c.bytes);
        EXPECT_EQ(IsEventLogFile(u"C:\\Logs\\sig.evt"), c.known) << c.what;
    }
    // A missing file counts as no event log file.
    EXPECT_FALSE(IsEventLogFile(u"C:\\Logs\\missing.evt"));
}

} // namespace
