// Our own reader of legacy .evt files: the shared fixture's known figures, rings written
// clean, wrapped and dirty, random access in the list's order, and damage of every kind.
#include "sim_test.h"

#include "eventlog/evt_reader.h"
#include "eventlog/record_source.h"
#include "evt/evt_format.h"

#include <filesystem>
#include <fstream>
#include <iterator>

namespace {

namespace evt = w32s::evt;
using Bytes = std::vector<uint8_t>;

// The same SID bytes that MakeRecord gives every odd-numbered record.
const Bytes kUserSid = {1, 5, 0, 0, 0, 0, 0, 5, 21, 0, 0,    0, 1, 0,
                        0, 0, 2, 0, 0, 0, 3, 0, 0,  0, 0xe8, 3, 0, 0};

// Records whose names, SID, strings and data vary in length so that every alignment and
// every split point turns up.
evt::Record MakeRecord(uint32_t number) {
    // Every field is a function of the number alone. Number 1001 gives source Srcx, computer
    // HOSTyy, a SID, one string sa, five data bytes, type 1 << 1 = 2, category 0, a generated time
    // of 1300037037, and a written time two seconds later.
    evt::Record r;
    r.number = number;
    r.timeGenerated = 1300000000 + number * 37;
    r.timeWritten = r.timeGenerated + number % 3;
    r.eventId = 0x40000000u + number;
    r.type = static_cast<uint16_t>(1u << (number % 5));
    r.category = static_cast<uint16_t>(number % 7);
    r.source = u"Src" + std::u16string(number % 4, u'x');
    r.computer = u"HOST" + std::u16string(number % 3, u'y');
    if (number % 2)
        r.sid = kUserSid;
    for (uint32_t i = 0; i < number % 4; ++i)
        r.strings.push_back(u"s" + std::u16string(i + number % 5, u'a' + i));
    for (uint32_t i = 0; i < number % 6; ++i)
        r.data.push_back(static_cast<uint8_t>(number + i));
    return r;
}

// Numbers run from first to first + count - 1, oldest first; MakeLog(1000, 9) ends at 1008 with
// next number 1009.
evt::Log MakeLog(uint32_t first, uint32_t count) {
    evt::Log log;
    for (uint32_t n = first; n < first + count; ++n)
        log.records.push_back(MakeRecord(n));
    log.nextNumber = first + count;
    return log;
}

// A 48-byte header, the encoded records and a 40-byte end-of-file record, plus 64 spare bytes.
size_t RingSize(const evt::Log& log) {
    size_t used = 40;
    for (const auto& r : log.records)
        used += evt::EncodeRecord(r).size();
    return 48 + used + 64;
}

void ExpectSame(const CEventRecord& got, const evt::Record& want) {
    EXPECT_EQ(got.dwNumber, want.number);
    EXPECT_EQ(got.dwTimeGenerated, want.timeGenerated);
    EXPECT_EQ(got.dwTimeWritten, want.timeWritten);
    EXPECT_EQ(got.dwEventId, want.eventId);
    EXPECT_EQ(got.wType, want.type);
    EXPECT_EQ(got.wCategory, want.category);
    EXPECT_EQ(got.strSource, want.source);
    EXPECT_EQ(got.strComputer, want.computer);
    EXPECT_EQ(got.sid, want.sid);
    EXPECT_EQ(std::vector<std::u16string>(got.strings.begin(), got.strings.end()), want.strings);
    EXPECT_EQ(got.data, want.data);
}

class EvtReaderTest : public SimTest {
protected:
    std::u16string Write(const Bytes& bytes, const std::string& name = "log.evt") {
        std::string path = m_stateDir + "/" + name;
        std::ofstream(path, std::ios::binary)
            .write(reinterpret_cast<const char*>(bytes.data()), std::streamsize(bytes.size()));
        return U16(path);
    }
    // Every record through the reader, newest first, compared with the log's own.
    void ExpectReads(const Bytes& file, const evt::Log& log) {
        // Index i maps to the i-th record from the end, so index 0 is the newest, and one past the
        // last index must fail.
        CEvtReader reader;
        DWORD dwError = 0;
        ASSERT_TRUE(reader.Open(Write(file).c_str(), &dwError)) << dwError;
        ASSERT_EQ(reader.GetCount(), log.records.size());
        for (size_t i = 0; i < log.records.size(); ++i) {
            CEventRecord r;
            ASSERT_TRUE(reader.ReadRecord(DWORD(i), r)) << i;
            ExpectSame(r, log.records[log.records.size() - 1 - i]);
        }
        CEventRecord r;
        EXPECT_FALSE(reader.ReadRecord(DWORD(log.records.size()), r));
    }
};

TEST_F(EvtReaderTest, SharedFixtureGivesItsKnownFigures) {
    CEvtReader reader;
    DWORD dwError = 0;
    ASSERT_TRUE(reader.Open(U16(FixturePath("evt/SysEvent.Evt")).c_str(), &dwError)) << dwError;
    // The header is dirty and stale: these come from the end-of-file record.
    EXPECT_EQ(reader.GetFlags(), 0x0Bu);
    EXPECT_EQ(reader.GetCount(), 6063u);
    EXPECT_EQ(reader.GetOldestNumber(), 1392u);
    EXPECT_EQ(reader.GetNextNumber(), 7455u);
    CEventRecord newest, oldest;
    ASSERT_TRUE(reader.ReadRecord(0, newest));
    ASSERT_TRUE(reader.ReadRecord(6062, oldest));
    EXPECT_EQ(newest.dwNumber, 7454u);
    EXPECT_EQ(newest.dwTimeGenerated, 1333774681u); // 2012-04-07 04:58:01 UTC
    EXPECT_EQ(oldest.dwNumber, 1392u);
    EXPECT_EQ(oldest.dwTimeGenerated, 1311748907u); // 2011-07-27 06:41:47 UTC
    EXPECT_EQ(newest.strComputer, u"WKS-WINXP32BIT");

    // Random access agrees with an independent reading of the whole file.
    std::ifstream in(FixturePath("evt/SysEvent.Evt"), std::ios::binary);
    // ReadLogFile returns the records oldest first, hence 6062 - i. The indices jump both ways and
    // include neighbours such as 63 and 64, or 4000 and 4001.
    auto log = evt::ReadLogFile(Bytes(std::istreambuf_iterator<char>(in), {}), nullptr);
    ASSERT_TRUE(log);
    ASSERT_EQ(log->records.size(), 6063u);
    for (DWORD i : {3000u, 5u, 6062u, 64u, 63u, 4000u, 4001u, 0u, 129u}) {
        CEventRecord r;
        ASSERT_TRUE(reader.ReadRecord(i, r)) << i;
        ExpectSame(r, log->records[6062 - i]);
    }
}

TEST_F(EvtReaderTest, ReadsCleanWrappedAndDirtyRings) {
    const evt::Log log = MakeLog(1000, 9);
    // The plain file comes first, then rings whose start moves in 4-byte steps across the whole
    // ring, both clean and dirty.
    ExpectReads(evt::WriteLogFile(log), log);
    const size_t size = RingSize(log);
    // Every start offset puts the ring's end inside another record or field.
    for (bool dirty : {false, true})
        for (size_t start = 48; start < size; start += 4) {
            SCOPED_TRACE("start " + std::to_string(start) + (dirty ? " dirty" : " clean"));
            ExpectReads(evt::WriteRingFile(log, size, start, dirty), log);
        }
}

TEST_F(EvtReaderTest, EmptyLogHasNoRecords) {
    evt::Log empty;
    // A nonzero next number with no records. The second file is a dirty 4096-byte ring starting at
    // offset 1000.
    empty.nextNumber = 77;
    for (const Bytes& file :
         {evt::WriteLogFile(empty), evt::WriteRingFile(empty, 4096, 1000, true)}) {
        CEvtReader reader;
        DWORD dwError = 0;
        ASSERT_TRUE(reader.Open(Write(file).c_str(), &dwError)) << dwError;
        EXPECT_EQ(reader.GetCount(), 0u);
        CEventRecord r;
        EXPECT_FALSE(reader.ReadRecord(0, r));
    }
}

TEST_F(EvtReaderTest, ManyRecordsInAnyOrderWithSmallIndex) {
    const evt::Log log = MakeLog(1, 5000);
    CEvtReader reader;
    DWORD dwError = 0;
    // 5000 records in a ring 1000 bytes larger than they need, started at offset 3000.
    ASSERT_TRUE(reader.Open(
        Write(evt::WriteRingFile(log, RingSize(log) + 1000, 3000, false)).c_str(), &dwError));
    // Far first, then back to the start, then forwards: each lands on its own record.
    for (DWORD i : {4999u, 0u, 1u, 2u, 2500u, 2499u, 2501u, 65u, 4998u}) {
        CEventRecord r;
        ASSERT_TRUE(reader.ReadRecord(i, r)) << i;
        // Numbers run from 5000 at index 0 down to 1 at index 4999.
        EXPECT_EQ(r.dwNumber, 5000 - i);
    }
}

// The newest records and the count come from the file's end and its header: opening a
// large clean file and reading ten records touches a few blocks, not the file.
TEST_F(EvtReaderTest, NewestRecordsReadFromTheEnds) {
    const evt::Log log = MakeLog(1, 40000);
    std::u16string path = Write(evt::WriteLogFile(log));
    // Cleared after writing, so only the reader's ReadFile calls are summed.
    w32s::ClearJournal();
    CEvtReader reader;
    DWORD dwError = 0;
    ASSERT_TRUE(reader.Open(path.c_str(), &dwError));
    for (DWORD i = 0; i < 10; ++i) {
        CEventRecord r;
        ASSERT_TRUE(reader.ReadRecord(i, r));
    }
    EXPECT_EQ(reader.GetCount(), 40000u);
    uint64_t nBytes = 0;
    for (const auto& call : w32s::Calls("ReadFile"))
        nBytes += std::stoull(call.Arg("bytes"));
    // The bytes requested by all ReadFile calls together must stay within 4 * 64 * 1024 = 262144.
    EXPECT_LE(nBytes, 4u * 64 * 1024) << "of " << std::filesystem::file_size(w32s::Utf8(path));
}

TEST_F(EvtReaderTest, TruncatedFilesFailCleanly) {
    const evt::Log log = MakeLog(1, 6);
    for (const Bytes& whole :
         {evt::WriteLogFile(log), evt::WriteRingFile(log, RingSize(log), 200, true)}) {
        // Tries every cut length up to 200 bytes, then every 509th: after 199 come 200, 709, 1218
        // and so on.
        for (size_t n = 0; n < whole.size(); n += (n < 200 ? 1 : 509)) {
            SCOPED_TRACE(n);
            CEvtReader reader;
            DWORD dwError = 0;
            Bytes cut(whole.begin(), whole.begin() + std::ptrdiff_t(n));
            // A cut file either fails with one of the two format errors or opens. When it opens,
            // reads may fail, but any record it does return must equal the original at that index.
            if (!reader.Open(Write(cut).c_str(), &dwError)) {
                EXPECT_TRUE(dwError == ERROR_BAD_FORMAT || dwError == ERROR_EVENTLOG_FILE_CORRUPT)
                    << dwError;
                continue;
            }
            for (DWORD i = 0; i < reader.GetCount(); ++i) {
                CEventRecord r;
                if (reader.ReadRecord(i, r))
                    ExpectSame(r, log.records[log.records.size() - 1 - i]);
            }
        }
    }
}

// A damaged byte anywhere gives an error or a record, never a crash or a read outside
// the file (the sanitizer build watches).
TEST_F(EvtReaderTest, CorruptionNeverCrashes) {
    const evt::Log log = MakeLog(1, 5);
    const Bytes whole = evt::WriteRingFile(log, RingSize(log), 300, true);
    for (size_t at = 0; at < whole.size(); ++at)
        for (uint8_t value : {uint8_t(whole[at] ^ 0xFF)}) {
            Bytes bad = whole;
            bad[at] = value;
            CEvtReader reader;
            DWORD dwError = 0;
            if (!reader.Open(Write(bad).c_str(), &dwError))
                continue;
            // Reads up to 16 records and ignores the results; only a crash or an out-of-bounds
            // read fails the test.
            for (DWORD i = 0; i < reader.GetCount() && i < 16; ++i) {
                CEventRecord r;
                reader.ReadRecord(i, r);
            }
        }
}

TEST_F(EvtReaderTest, OpenRecordSourceTellsFilesApart) {
    const evt::Log log = MakeLog(1, 3);
    struct Case {
        const char* name;
        Bytes bytes;
        DWORD dwError; // 0: opens
    };
    // The newer format's signature followed by zeros is a known event log kind, yet it is not
    // read, so it gives ERROR_BAD_FORMAT.
    const std::string newer = std::string("ElfFile\0", 8) + std::string(120, '\0');
    const Bytes legacy = evt::WriteLogFile(log);
    // A reference needs two zero-terminated UTF-16 names and nothing after them. "one name only"
    // has a single name, and the next case adds an unterminated x. A legacy header without any
    // ring counts as a damaged log, ERROR_EVENTLOG_FILE_CORRUPT, not as a foreign file.
    const Case cases[] = {
        {"legacy", legacy, 0},
        {"newer format", Bytes(newer.begin(), newer.end()), ERROR_BAD_FORMAT},
        {"empty", {}, ERROR_BAD_FORMAT},
        {"text", {'h', 'e', 'l', 'l', 'o', '\n'}, ERROR_BAD_FORMAT},
        {"one name only", {'S', 0, 'y', 0, 0, 0}, ERROR_BAD_FORMAT},
        {"reference with more after it", {0, 0, 'S', 0, 0, 0, 'x', 0}, ERROR_BAD_FORMAT},
        {"legacy header, no ring", Bytes(legacy.begin(), legacy.begin() + 48),
         ERROR_EVENTLOG_FILE_CORRUPT},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Seeded with 12345 so that an unset error code shows.
        DWORD dwError = 12345;
        auto source = OpenRecordSource(Write(c.bytes).c_str(), &dwError);
        EXPECT_EQ(source != nullptr, c.dwError == 0);
        if (c.dwError)
            EXPECT_EQ(dwError, c.dwError);
        else {
            EXPECT_EQ(source->GetCount(), 3u);
            // A file log names no computer, unlike a reference to a live log.
            EXPECT_TRUE(source->GetComputer().empty());
        }
    }
    DWORD dwError = 0;
    EXPECT_FALSE(OpenRecordSource(U16(m_stateDir + "/missing.evt").c_str(), &dwError));
    // A missing path fails with the file system's own error.
    EXPECT_EQ(dwError, DWORD(ERROR_FILE_NOT_FOUND));
}

} // namespace
