/*
 * Tests a reader and writer for the classic event log file format: single records, whole files,
 * and an index that reads records in place through a Source. Helpers build records whose field
 * lengths follow their number, and build wrapped ring files by hand so that the live records cross
 * the end of the file at every aligned split point. A real wrapped, dirty fixture file checks
 * known figures and exact bytes. Damage cases check that the reader either refuses a file with a
 * non-empty error or skips bad records and counts them in damaged. When libevt's command-line
 * tools are installed, they serve as an independent reader of the files written here.
 */
#include "evt/evt_format.h"

#include <gtest/gtest.h>

#include <unistd.h>

#include <cstdio>
#include <ctime>
#include <filesystem>
#include <fstream>
#include <functional>
#include <iterator>
#include <sstream>
#include <string>
#include <vector>

#ifndef LEDGERLY_FIXTURES_DIR
#error "LEDGERLY_FIXTURES_DIR must name the tests/fixtures directory"
#endif

namespace w32s::evt {
namespace {

using Bytes = std::vector<uint8_t>;

// Reads a little-endian 32-bit word; at() throws on an offset past the end, so a bad offset fails
// the test instead of reading outside the buffer.
uint32_t Get32(const Bytes& b, size_t at) {
    return uint32_t{b.at(at)} | uint32_t{b.at(at + 1)} << 8 | uint32_t{b.at(at + 2)} << 16 |
           uint32_t{b.at(at + 3)} << 24;
}

// Writes v little-endian, low byte first, with the same bounds checking as Get32.
void Put32(Bytes& b, size_t at, uint32_t v) {
    for (int i = 0; i < 4; ++i) {
        b.at(at + i) = static_cast<uint8_t>(v >> (8 * i));
    }
}

// If the fixture cannot be opened, the stream yields no bytes and this returns an empty vector,
// which the size assertions then catch.
Bytes LoadFixture() {
    std::ifstream in(LEDGERLY_FIXTURES_DIR "/evt/SysEvent.Evt", std::ios::binary);
    return Bytes(std::istreambuf_iterator<char>(in), {});
}

// S-1-5-18 and S-1-5-21-1-2-3-1000: real SIDs, so independent readers accept them.
const Bytes kSystemSid = {1, 1, 0, 0, 0, 0, 0, 5, 18, 0, 0, 0};
const Bytes kUserSid = {1, 5, 0, 0, 0, 0, 0, 5, 21, 0, 0,    0, 1, 0,
                        0, 0, 2, 0, 0, 0, 3, 0, 0,  0, 0xe8, 3, 0, 0};

// Records whose names, SID, strings and data vary in length so that every alignment of
// every area turns up.
Record MakeRecord(uint32_t number) {
    Record r;
    r.number = number;
    // Times step 37 seconds per number, and the written time trails the generated time by 0 to 2
    // seconds.
    r.timeGenerated = 1300000000 + number * 37;
    r.timeWritten = r.timeGenerated + number % 3;
    r.eventId = 0x40000000u + number;
    // The type cycles through 1, 2, 4, 8 and 16; for number 14, 14 % 5 is 4, giving 16.
    r.type = static_cast<uint16_t>(1u << (number % 5));
    r.category = static_cast<uint16_t>(number % 7);
    // Source and computer names grow by one character per step, so their byte lengths shift the
    // alignment of everything after them.
    r.source = u"Src" + std::u16string(number % 4, u'x');
    r.computer = u"HOST" + std::u16string(number % 3, u'y');
    // A number divisible by 3 leaves the SID empty; remainder 1 gives the system SID and remainder
    // 2 the user SID.
    switch (number % 3) {
    case 1:
        r.sid = kSystemSid;
        break;
    case 2:
        r.sid = kUserSid;
        break;
    }
    // Gives number % 4 strings, and string i has 1 + i + number % 5 characters; for 14 that is two
    // strings, "saaaa" and "sbbbbb".
    for (uint32_t i = 0; i < number % 4; ++i) {
        r.strings.push_back(u"s" + std::u16string(i + number % 5, u'a' + i));
    }
    // Gives number % 6 data bytes, so 14 gets two bytes, 14 and 15.
    for (uint32_t i = 0; i < number % 6; ++i) {
        r.data.push_back(static_cast<uint8_t>(number + i));
    }
    return r;
}

// Numbers run from first to first + count - 1; a count of zero gives an empty vector.
std::vector<Record> MakeRecords(uint32_t first, uint32_t count) {
    std::vector<Record> out;
    for (uint32_t n = first; n < first + count; ++n) {
        out.push_back(MakeRecord(n));
    }
    return out;
}

// Builds a ring file by hand, the way a long-running log leaves it: the body full of older
// records, then the live records written from `start` round the end of the file and the live
// end-of-file record, then an older generation (a record and its own intact end-of-file
// record) in the free space. With staleDirty the header is marked dirty and lags behind: its
// end offset is the last record's and its next number that record's own.
Bytes BuildRing(size_t size, size_t start, const std::vector<Record>& live, bool staleDirty) {
    // The file starts zeroed; every byte not written below stays zero, including the header until
    // the end.
    Bytes file(size, 0);
    size_t pos = kHeaderSize;
    // Copies bytes at pos and wraps from the last byte of the file back to kHeaderSize, never into
    // the header, so one record can be split across the end of the ring.
    auto place = [&](const Bytes& b) {
        for (uint8_t c : b) {
            file[pos] = c;
            pos = pos + 1 == size ? kHeaderSize : pos + 1;
        }
    };
    // pos is read when this builds the record, before it is placed, so its end field holds the
    // offset where this end-of-file record itself begins. The four fixed words and the 40 at both
    // ends frame the record.
    auto eofRecord = [&](uint32_t begin, uint32_t next, uint32_t oldest) {
        Bytes b(kEofRecordSize);
        uint32_t f[] = {
            40,   0x11111111, 0x22222222, 0x33333333, 0x44444444, begin, static_cast<uint32_t>(pos),
            next, oldest,     40};
        for (size_t i = 0; i < std::size(f); ++i) {
            Put32(b, 4 * i, f[i]);
        }
        return b;
    };
    // Fills the body with stale filler records, starting at number 900, while more than 200 bytes
    // remain; the live records later overwrite part of this filler.
    for (uint32_t n = 900; pos + 200 < size; ++n) {
        place(EncodeRecord(MakeRecord(n)));
    }

    // The live records overwrite the filler from start onward; lastOffset ends up as the offset of
    // the last live record, which the stale header uses.
    pos = start;
    size_t lastOffset = start;
    for (const auto& r : live) {
        lastOffset = pos;
        place(EncodeRecord(r));
    }
    // end is the offset of the live end-of-file record. It can be lower than start when the
    // records wrapped.
    const size_t end = pos;
    // Uses live.front() and live.back(), so live must not be empty.
    place(eofRecord(static_cast<uint32_t>(start), live.back().number + 1, live.front().number));
    // Right after the live end-of-file record comes a second, older end-of-file record whose begin
    // points at record 948. A scanning reader must not take this older one as the end of the log.
    const auto oldBegin = static_cast<uint32_t>(pos);
    place(EncodeRecord(MakeRecord(948))); // 80 bytes
    place(eofRecord(oldBegin, 949, 948));

    // The header's twelve words are its size, signature, major and minor versions, start and end
    // offsets, next and oldest numbers, maximum size, flags, retention and trailing size. They sit
    // at the same offsets the WriteLogFile test checks.
    uint32_t h[] = {48,
                    kSignature,
                    1,
                    1,
                    static_cast<uint32_t>(start),
                    static_cast<uint32_t>(end),
                    live.back().number + 1,
                    live.front().number,
                    static_cast<uint32_t>(size),
                    kFlagWrapped,
                    0,
                    48};
    // The dirty header points its end offset at the last live record rather than at the
    // end-of-file record, and its next number is one too low. The reader therefore has to scan
    // forward from there to find the real end.
    if (staleDirty) {
        h[5] = static_cast<uint32_t>(lastOffset);
        h[6] = live.back().number;
        h[9] |= kFlagDirty;
    }
    for (size_t i = 0; i < std::size(h); ++i) {
        Put32(file, 4 * i, h[i]);
    }
    return file;
}

// Room for the live records and their end-of-file record, plus the free space where
// BuildRing puts its older generation.
size_t RingSize(const std::vector<Record>& live) {
    // Header plus the encoded live records and their end-of-file record, plus 160 free bytes.
    // BuildRing's older generation fills 120 of them: an 80-byte record and a 40-byte end-of-file
    // record.
    size_t used = kEofRecordSize;
    for (const auto& r : live) {
        used += EncodeRecord(r).size();
    }
    return kHeaderSize + used + 160;
}

// popen runs the command through the shell. If it cannot start, the result is empty, which is how
// a tool that did not run shows up.
std::string Capture(const std::string& command) {
    std::string out;
    if (FILE* f = popen(command.c_str(), "r")) {
        char buf[4096];
        size_t n;
        while ((n = fread(buf, 1, sizeof buf, f)) > 0) {
            out.append(buf, n);
        }
        pclose(f);
    }
    return out;
}

// Truncates each UTF-16 unit to one char, which is faithful only for ASCII text such as the names
// and strings MakeRecord builds.
std::string Narrow(const std::u16string& s) {
    return std::string(s.begin(), s.end());
}

// The way libevt's tools print times.
std::string UtcText(uint32_t t) {
    // gmtime_r keeps the local time zone out of it; the format is the month abbreviation,
    // two-digit day, year and 24-hour time, followed by UTC.
    std::time_t tt = t;
    std::tm tm{};
    gmtime_r(&tt, &tm);
    char buf[64];
    std::strftime(buf, sizeof buf, "%b %d, %Y %H:%M:%S UTC", &tm);
    return buf;
}

// ---- The real file ----

TEST(EvtFixture, ReadsKnownFigures) {
    const Bytes file = LoadFixture();
    // The fixture's size equals its maximum size, which is checked below as maxSize.
    ASSERT_EQ(file.size(), 2031616u);
    // The dirty header's own end offset and next number are stale.
    ASSERT_EQ(Get32(file, 20), 1802736u);
    // The reader reports next number 7455 although the header holds 7430, so the count comes from
    // scanning the records, not from the stale header.
    ASSERT_EQ(Get32(file, 24), 7430u);

    std::string error;
    auto log = ReadLogFile(file, &error);
    ASSERT_TRUE(log) << error;
    EXPECT_EQ(log->majorVersion, 1u);
    EXPECT_EQ(log->minorVersion, 1u);
    EXPECT_EQ(log->flags, kFlagDirty | kFlagWrapped | kFlagArchive);
    EXPECT_EQ(log->maxSize, 2031616u);
    EXPECT_EQ(log->oldestNumber, 1392u);
    EXPECT_EQ(log->nextNumber, 7455u);
    EXPECT_EQ(log->damaged, 0u);
    // 6063 is 7455 - 1392, so every number in that range is present with no gap; the loop checks
    // they come in order.
    ASSERT_EQ(log->records.size(), 6063u);
    for (size_t i = 0; i < log->records.size(); ++i) {
        ASSERT_EQ(log->records[i].number, 1392u + i);
    }
    const Record& oldest = log->records.front();
    EXPECT_EQ(oldest.timeGenerated, 1311748907u); // 2011-07-27 06:41:47 UTC
    EXPECT_EQ(oldest.computer, u"WKS-WINXP32BIT");
    EXPECT_EQ(oldest.source, u"LSASRV");
    EXPECT_EQ(oldest.eventId, 0x8000a001u);
    EXPECT_EQ(oldest.type, 2u);
    EXPECT_EQ(oldest.category, 3u);
    ASSERT_EQ(oldest.strings.size(), 2u);
    EXPECT_EQ(oldest.strings[0], u"cifs/CONTROLLER");
    EXPECT_EQ(log->records.back().timeGenerated, 1333774681u); // 2012-04-07 04:58:01 UTC
}

TEST(EvtFixture, CleanHeaderWithWrongEndOffsetFallsBackToScan) {
    Bytes file = LoadFixture();
    // Replaces the flags with wrapped alone, which clears dirty and archive. The reader has no
    // dirty flag to prompt a scan, yet must still notice the bad end offset and reach all 6063
    // records.
    Put32(file, 36, kFlagWrapped); // clean, but its end offset holds a record, not the end
    auto log = ReadLogFile(file, nullptr);
    ASSERT_TRUE(log);
    EXPECT_EQ(log->records.size(), 6063u);
    EXPECT_EQ(log->nextNumber, 7455u);
}

TEST(EvtFixture, ReencodedRecordMatchesWindowsBytes) {
    // Record 1393 has no SID and its names end aligned, so our layout and the one Windows
    // wrote coincide byte for byte.
    const Bytes file = LoadFixture();
    // Offset of record 1393 in the fixture; the record's first word is its length, which bounds
    // the decode.
    const size_t at = 1966824;
    const uint32_t length = Get32(file, at);
    auto record = DecodeRecord(file.data() + at, length);
    ASSERT_TRUE(record);
    ASSERT_EQ(record->number, 1393u);
    // Re-encoding must give back exactly the bytes Windows stored, which ties EncodeRecord's
    // layout and padding to the real format.
    EXPECT_EQ(EncodeRecord(*record), Bytes(file.begin() + at, file.begin() + at + length));
}

// ---- Single records ----

TEST(EvtRecord, EncodesFieldsAtTheirOffsets) {
    Record r;
    r.number = 7;
    r.timeGenerated = 0x11223344;
    r.timeWritten = 0x55667788;
    r.eventId = 0xC0001234;
    r.type = 16;
    r.category = 9;
    r.closingNumber = 3;
    r.source = u"Ab";        // 56..61
    r.computer = u"C";       // 62..65, then 2 bytes to align the SID
    r.sid = {1, 2, 3, 4, 5}; // 68..72
    r.strings = {u"x"};      // 73..76
    r.data = {9, 8, 7};      // 77..79
    const Bytes b = EncodeRecord(r);
    // 84 is the 56-byte fixed part, 6 source bytes, 4 computer bytes, 2 padding bytes, 5 SID
    // bytes, 4 string bytes and 3 data bytes (80 so far), plus the 4-byte trailing length.
    ASSERT_EQ(b.size(), 84u);
    // The word at 24 packs the string count into its high half and the type into its low half: 1
    // << 16 | 16 is 0x10010. The words at 36 to 52 are the string offset, SID length, SID offset,
    // data length and data offset. The data ends at 80, already a multiple of 4, so no padding
    // comes before the trailing length at 80.
    const std::pair<size_t, uint32_t> fields[] = {
        {0, 84},          {4, kSignature}, {8, 7},  {12, 0x11223344}, {16, 0x55667788},
        {20, 0xC0001234}, {24, 0x10010},   {28, 9}, {32, 3},          {36, 73},
        {40, 5},          {44, 68},        {48, 3}, {52, 77},         {80, 84},
    };
    for (auto [offset, value] : fields) {
        EXPECT_EQ(Get32(b, offset), value) << "offset " << offset;
    }
    // Names are UTF-16LE, each ending in a two-byte terminator, followed by two zero bytes that
    // bring the SID to a 4-byte boundary.
    EXPECT_EQ(Bytes(b.begin() + 56, b.begin() + 68),
              (Bytes{'A', 0, 'b', 0, 0, 0, 'C', 0, 0, 0, 0, 0}));
    // The string "x" and its terminator end at 77, where the data begins with no padding between
    // them.
    EXPECT_EQ(Bytes(b.begin() + 73, b.begin() + 80), (Bytes{'x', 0, 0, 0, 9, 8, 7}));
}

TEST(EvtRecord, RoundTripsOddShapes) {
    // Numbers 1 to 12 take every remainder of the mod 3, 4, 5 and 6 choices in MakeRecord, so
    // every kind of SID and every count of strings and data is covered.
    std::vector<Record> cases = MakeRecords(1, 12);
    // A default Record, so the round trip also covers zero numbers, empty names, no SID, no
    // strings and no data.
    Record empty; // empty names, nothing after them
    cases.push_back(empty);
    Record odd;
    // Includes a character outside the basic plane, stored as a surrogate pair, and an accented
    // letter, so names are handled as raw UTF-16 units.
    odd.source = u"\U0001F600 sr\u00e9";
    odd.computer = u"PC";
    odd.sid = {1};
    odd.strings = {u"", u"", u"two\nlines", std::u16string(300, u'z')};
    odd.data = {0};
    cases.push_back(odd);
    for (const auto& r : cases) {
        const Bytes b = EncodeRecord(r);
        // Every encoded record is a multiple of 4 bytes long, whatever the lengths of its parts.
        EXPECT_EQ(b.size() % 4, 0u);
        auto back = DecodeRecord(b.data(), b.size());
        ASSERT_TRUE(back) << r.number;
        EXPECT_EQ(*back, r) << r.number;
    }
    // A string with an embedded NUL does not round-trip: decoding ends each string at its first
    // terminator, so only "keep" comes back.
    Record cut = odd;
    cut.strings = {std::u16string(u"keep\0drop", 9)};
    const Bytes cutBytes = EncodeRecord(cut);
    EXPECT_EQ(DecodeRecord(cutBytes.data(), cutBytes.size())->strings,
              std::vector<std::u16string>{u"keep"});
}

TEST(EvtRecord, RejectsDamage) {
    // Record 14 has the user SID, two strings and two data bytes, so every variable area is
    // present to damage.
    const Bytes good = EncodeRecord(MakeRecord(14)); // SID, 2 strings, 2 data bytes
    const uint32_t len = static_cast<uint32_t>(good.size());
    // Each case breaks one field of a copy of the good record, at the offsets shown in
    // EncodesFieldsAtTheirOffsets; byte 26 lies in the string-count half of the word at 24.
    const struct {
        const char* name;
        std::function<void(Bytes&)> damage;
    } cases[] = {
        {"length past buffer", [&](Bytes& b) { Put32(b, 0, len + 4); }},
        {"length too small", [](Bytes& b) { Put32(b, 0, 56); }},
        {"signature", [](Bytes& b) { b[5] ^= 1; }},
        {"trailing length", [&](Bytes& b) { Put32(b, len - 4, len - 4); }},
        {"string offset at end", [&](Bytes& b) { Put32(b, 36, len); }},
        {"string offset huge", [](Bytes& b) { Put32(b, 36, 0xFFFFFFFF); }},
        {"string offset in fixed part", [](Bytes& b) { Put32(b, 36, 8); }},
        {"too many strings", [](Bytes& b) { b[26] = 40; }},
        {"SID wraps around",
         [](Bytes& b) {
             // An offset near 2^32 plus length 0x20 wraps to 0x10 in 32-bit arithmetic, so the
             // decoder must check the sum without overflow.
             Put32(b, 44, 0xFFFFFFF0);
             Put32(b, 40, 0x20);
         }},
        {"SID past end", [&](Bytes& b) { Put32(b, 40, len); }},
        {"data offset past end", [&](Bytes& b) { Put32(b, 52, len - 3); }},
        {"data length huge", [](Bytes& b) { Put32(b, 48, 0xFFFFFFFF); }},
        {"names unterminated",
         [&](Bytes& b) { std::fill(b.begin() + 56, b.end() - 4, uint8_t{'A'}); }},
    };
    // Each case starts again from the intact bytes, so each one tests a single fault.
    for (const auto& c : cases) {
        Bytes b = good;
        c.damage(b);
        EXPECT_FALSE(DecodeRecord(b.data(), b.size())) << c.name;
    }
    // Every short buffer is refused; each is its own allocation so overreads are caught.
    for (size_t n = 0; n < good.size(); ++n) {
        Bytes prefix(good.begin(), good.begin() + n);
        EXPECT_FALSE(DecodeRecord(prefix.data(), prefix.size())) << n;
    }
    // A null buffer is refused even when the stated length is non-zero.
    EXPECT_FALSE(DecodeRecord(nullptr, 100));
}

// ---- Whole files ----

TEST(EvtFile, WriteThenReadRoundTrips) {
    // Each case gives the record count, requested maximum size and flags, and the file size the
    // writer is expected to produce.
    const struct {
        const char* name;
        uint32_t count, maxSize, flags;
        size_t size;
    } cases[] = {
        {"empty", 0, 0, 0, 0x10000},
        {"one record", 1, 0, kFlagArchive, 0x10000},
        {"grows past 64 KiB", 700, 0, 0, 0x20000},
        {"a larger maximum is not preallocated", 5, 0x80000,
         kFlagDirty | kFlagWrapped | kFlagLogFull, 0x10000},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        Log in;
        in.maxSize = c.maxSize;
        in.flags = c.flags;
        in.retention = 604800;
        in.nextNumber = 40;
        // Records are numbered from 20, while the nextNumber of 40 is left only for the empty
        // case.
        in.records = MakeRecords(20, c.count);
        const Bytes file = WriteLogFile(in);
        ASSERT_EQ(file.size(), c.size);

        // With records present, the writer derives next and oldest from them (20 + count and 20).
        // An empty log keeps next 40 and reports oldest 0.
        const uint32_t next = c.count ? 20 + c.count : 40;
        const uint32_t oldest = c.count ? 20 : 0;
        // end is the header plus every encoded record back to back: the offset of the end-of-file
        // record in an unwrapped file.
        size_t end = kHeaderSize;
        for (const auto& r : in.records) {
            end += EncodeRecord(r).size();
        }
        // The expected maximum size at 32 is the file's own size, not the requested one. The flags
        // at 36 keep only log-full and archive, so dirty and wrapped are dropped on write. The
        // end-of-file record repeats next and oldest at 28 and 32.
        const std::pair<size_t, uint32_t> header[] = {
            {0, 48},
            {4, kSignature},
            {8, 1},
            {12, 1},
            {16, 48},
            {20, uint32_t(end)},
            {24, next},
            {28, oldest},
            {32, uint32_t(c.size)},
            {36, c.flags & (kFlagLogFull | kFlagArchive)},
            {40, 604800},
            {44, 48},
            {end, 40},
            {end + 28, next},
            {end + 32, oldest},
            {end + 36, 40},
        };
        for (auto [offset, value] : header) {
            EXPECT_EQ(Get32(file, offset), value) << "offset " << offset;
        }

        std::string error;
        auto out = ReadLogFile(file, &error);
        ASSERT_TRUE(out) << error;
        EXPECT_EQ(out->records, in.records);
        EXPECT_EQ(out->nextNumber, next);
        EXPECT_EQ(out->oldestNumber, oldest);
        EXPECT_EQ(out->flags, c.flags & (kFlagLogFull | kFlagArchive));
        EXPECT_EQ(out->retention, 604800u);
        // maxSize reads back as the file size, 64 KiB for small logs and 128 KiB for 700 records
        // in these cases.
        EXPECT_EQ(out->maxSize, c.size);
    }
}

TEST(EvtFile, ReadsWrappedRingAtEverySplitPoint) {
    // Every start offset puts the wrap inside a different record or end-of-file record
    // field, including the length fields themselves.
    const auto live = MakeRecords(1000, 9);
    const size_t size = RingSize(live);
    for (bool staleDirty : {false, true}) {
        // Every 4-byte-aligned start in the body is tried, against both a clean and a stale dirty
        // header, so the end of the ring falls inside every record field and every end-of-file
        // field in turn.
        for (size_t start = kHeaderSize; start < size; start += 4) {
            SCOPED_TRACE("start " + std::to_string(start) + (staleDirty ? " dirty" : " clean"));
            std::string error;
            auto log = ReadLogFile(BuildRing(size, start, live, staleDirty), &error);
            ASSERT_TRUE(log) << error;
            EXPECT_EQ(log->records, live);
            EXPECT_EQ(log->oldestNumber, 1000u);
            EXPECT_EQ(log->nextNumber, 1009u);
            EXPECT_EQ(log->damaged, 0u);
        }
    }
}

TEST(EvtFile, RejectsOrSkipsDamage) {
    Log in;
    in.records = MakeRecords(1, 5);
    const Bytes good = WriteLogFile(in);
    // second is the offset of the second record, the one the skippable cases damage.
    const size_t second = kHeaderSize + EncodeRecord(in.records[0]).size();
    // The header's end offset gives where the writer put the end-of-file record.
    const size_t eof = Get32(good, 20);
    // readable says whether the file should load at all, and records how many of the five should
    // survive. Breaking a record's framing (length or signature) refuses the file, while breaking
    // fields inside it only drops that record.
    const struct {
        const char* name;
        std::function<void(Bytes&)> damage;
        bool readable;
        size_t records;
    } cases[] = {
        {"empty file", [](Bytes& b) { b.clear(); }, false, 0},
        {"header only", [](Bytes& b) { b.resize(kHeaderSize); }, false, 0},
        {"truncated body", [](Bytes& b) { b.resize(b.size() / 2); }, false, 0},
        {"header signature", [](Bytes& b) { b[4] = 'X'; }, false, 0},
        {"header size", [](Bytes& b) { Put32(b, 0, 0x30000); }, false, 0},
        {"major version", [](Bytes& b) { Put32(b, 8, 2); }, false, 0},
        {"record length past end", [&](Bytes& b) { Put32(b, second, 0x7FFFFFF0); }, false, 0},
        {"record length short", [&](Bytes& b) { Put32(b, second, 8); }, false, 0},
        {"record signature", [&](Bytes& b) { b[second + 4] = 0; }, false, 0},
        {"no end-of-file record", [&](Bytes& b) { b[eof + 4] = 0; }, false, 0},
        {"end-of-file begin outside the ring", [&](Bytes& b) { Put32(b, eof + 20, 4); }, false, 0},
        {"string offset outside record", [&](Bytes& b) { Put32(b, second + 36, 0x10000); }, true,
         4},
        {"SID length past record", [&](Bytes& b) { Put32(b, second + 40, 0x1000); }, true, 4},
        {"dirty header, clean contents", [](Bytes& b) { b[36] |= kFlagDirty; }, true, 5},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        Bytes b = good;
        c.damage(b);
        // Releases spare capacity, so the buffer ends exactly at its last byte and a read past it
        // leaves the allocation.
        b.shrink_to_fit();
        std::string error;
        auto log = ReadLogFile(b, &error);
        ASSERT_EQ(log.has_value(), c.readable) << error;
        if (log) {
            EXPECT_EQ(log->records.size(), c.records);
            // Each record lost from the five must be counted as damaged.
            EXPECT_EQ(log->damaged, 5 - c.records);
        } else {
            // A refusal must always come with a message.
            EXPECT_FALSE(error.empty());
        }
    }
}

TEST(EvtFile, SurvivesEveryByteCorruption) {
    Log in;
    in.records = MakeRecords(1, 5);
    const Bytes good = WriteLogFile(in);
    // Covers every byte from the header through the end-of-file record; the zero fill after it is
    // not flipped.
    const size_t used = Get32(good, 20) + kEofRecordSize;
    for (size_t at = 0; at < used; ++at) {
        Bytes b = good;
        // XOR with 0xA5 flips four bits of the byte, so it always changes it.
        b[at] ^= 0xA5;
        auto log = ReadLogFile(b, nullptr);
        if (log) {
            // The reader may refuse or recover, but it never reports more records and damage
            // together than were written.
            EXPECT_LE(log->records.size() + log->damaged, 5u) << at;
        }
    }
}

// Reading a file in place finds what reading it whole finds: the same records at the
// spots it keeps, the same figures and damage, the same refusals.
void ExpectIndexAgrees(const Bytes& file, const Source& source) {
    auto whole = ReadLogFile(file, nullptr);
    std::string error;
    auto index = IndexLogFile(source, &error);
    // The index must refuse exactly the files the whole-file reader refuses.
    ASSERT_EQ(index.has_value(), whole.has_value()) << error;
    if (!whole) {
        EXPECT_FALSE(error.empty());
        return;
    }
    EXPECT_EQ(index->oldestNumber, whole->oldestNumber);
    EXPECT_EQ(index->nextNumber, whole->nextNumber);
    EXPECT_EQ(index->maxSize, whole->maxSize);
    EXPECT_EQ(index->retention, whole->retention);
    EXPECT_EQ(index->flags, whole->flags);
    EXPECT_EQ(index->damaged, whole->damaged);
    ASSERT_EQ(index->records.size(), whole->records.size());
    for (size_t i = 0; i < whole->records.size(); ++i) {
        ASSERT_EQ(index->records[i].number, whole->records[i].number);
        // Re-reads each record from the source at the offset the index kept, and compares it in
        // full with what the whole-file reader decoded.
        auto record = ReadRecordAt(source, index->records[i].offset);
        ASSERT_TRUE(record) << i;
        ASSERT_EQ(*record, whole->records[i]) << i;
    }
}

TEST(EvtIndex, AgreesWithReadingTheWholeFile) {
    // Loads the fixture twice so that the bytes compared and the bytes read through BytesSource
    // are separate buffers.
    ExpectIndexAgrees(LoadFixture(), BytesSource(LoadFixture()));
    const auto live = MakeRecords(1000, 9);
    const size_t size = RingSize(live);
    // Wraps inside a record, inside a length field, and inside the end-of-file record.
    for (size_t start :
         {size_t(kHeaderSize), size_t(kHeaderSize + 4), size / 2, size - 8, size - 44}) {
        for (bool staleDirty : {false, true}) {
            SCOPED_TRACE("start " + std::to_string(start) + (staleDirty ? " dirty" : " clean"));
            const Bytes ring = BuildRing(size, start, live, staleDirty);
            ExpectIndexAgrees(ring, BytesSource(ring));
        }
    }
    // A subset of the damage cases from RejectsOrSkipsDamage, covering a file refusal and skipped
    // records.
    Log in;
    in.records = MakeRecords(1, 5);
    const Bytes good = WriteLogFile(in);
    const size_t second = kHeaderSize + EncodeRecord(in.records[0]).size();
    const struct {
        const char* name;
        std::function<void(Bytes&)> damage;
    } cases[] = {
        {"truncated body", [](Bytes& b) { b.resize(b.size() / 2); }},
        {"record signature", [&](Bytes& b) { b[second + 4] = 0; }},
        {"string offset outside record", [&](Bytes& b) { Put32(b, second + 36, 0x10000); }},
        {"SID length past record", [&](Bytes& b) { Put32(b, second + 40, 0x1000); }},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        Bytes b = good;
        c.damage(b);
        ExpectIndexAgrees(b, BytesSource(b));
    }
}

TEST(EvtIndex, ReadsAFileOnDiskInPlace) {
    // The fixture is larger than the reader's window, and wrapped: records are read across
    // window refills and across the end of the ring.
    const Bytes file = LoadFixture();
    // The process id in the name keeps concurrent test runs from sharing the file.
    const auto path = std::filesystem::temp_directory_path() /
                      ("ledgerly_index_" + std::to_string(getpid()) + ".evt");
    {
        // The block closes the stream, so the file is complete before FileSource opens it.
        std::ofstream out(path, std::ios::binary);
        out.write(reinterpret_cast<const char*>(file.data()),
                  static_cast<std::streamsize>(file.size()));
    }
    FileSource source;
    ASSERT_TRUE(source.Open(path.string()));
    EXPECT_EQ(source.Size(), file.size());
    ExpectIndexAgrees(file, source);
    // Opening a path that does not exist reports failure.
    FileSource missing;
    EXPECT_FALSE(missing.Open(path.string() + ".none"));
    std::filesystem::remove(path);
}

// Runs one of libevt's tools (an independent reader) on the file; empty when not installed.
std::string RunLibevtTool(const std::string& tool, const Bytes& file) {
    // The path is the same in each call within one process, and the file is removed after each
    // run.
    const auto path = std::filesystem::temp_directory_path() /
                      ("ledgerly_evt_" + std::to_string(getpid()) + ".evt");
    {
        std::ofstream out(path, std::ios::binary);
        out.write(reinterpret_cast<const char*>(file.data()),
                  static_cast<std::streamsize>(file.size()));
    }
    // The path is single-quoted for the shell, and stderr is merged so that tool errors appear in
    // the captured text.
    std::string output = Capture(tool + " '" + path.string() + "' 2>&1");
    std::filesystem::remove(path);
    return output;
}

bool HaveLibevtTools() {
    // Only these two fixed paths are checked; tools installed elsewhere cause a skip.
    return std::filesystem::exists("/usr/bin/evtinfo") &&
           std::filesystem::exists("/usr/bin/evtexport");
}

TEST(EvtLibevt, AgreesOnWrittenFile) {
    if (!HaveLibevtTools()) {
        GTEST_SKIP() << "libevt-utils not installed";
    }
    Log in;
    // Writes records 500 to 799.
    in.records = MakeRecords(500, 300);
    const Bytes file = WriteLogFile(in);
    const std::string info = RunLibevtTool("evtinfo", file);
    // evtinfo's labels and tab padding must match exactly, including the trailing newline.
    EXPECT_NE(info.find("Number of records\t\t: 300\n"), std::string::npos) << info;
    EXPECT_NE(info.find("Number of recovered records\t: 0\n"), std::string::npos) << info;
    EXPECT_EQ(info.find("Is corrupted"), std::string::npos) << info;

    const std::string exported = RunLibevtTool("evtexport", file);
    std::ostringstream expected;
    for (const auto& r : in.records) {
        expected << "Event number\t\t\t: " << r.number << "\n"
                 << "Creation time\t\t\t: " << UtcText(r.timeGenerated) << "\n"
                 << "Written time\t\t\t: " << UtcText(r.timeWritten) << "\n";
    }
    std::ostringstream seen;
    std::istringstream lines(exported);
    // rfind with position 0 tests for a prefix, so only these three kinds of line are kept, in
    // order.
    for (std::string line; std::getline(lines, line);) {
        if (line.rfind("Event number", 0) == 0 || line.rfind("Creation time", 0) == 0 ||
            line.rfind("Written time", 0) == 0) {
            seen << line << "\n";
        }
    }
    EXPECT_EQ(seen.str(), expected.str());
    const Record& last = in.records.back(); // 799: user SID, three strings
    EXPECT_NE(exported.find("Source name\t\t\t: " + Narrow(last.source) + "\n"), std::string::npos);
    EXPECT_NE(exported.find("String: 3\t\t\t: " + Narrow(last.strings[2]) + "\n"),
              std::string::npos);
    // The user SID goes to every record whose number leaves remainder 2 mod 3, so this string must
    // appear somewhere in the export.
    EXPECT_NE(exported.find(": S-1-5-21-1-2-3-1000\n"), std::string::npos);
}

// Checks that the hand-built rings the tests above rely on are what libevt reads too.
TEST(EvtLibevt, AgreesOnWrappedDirtyRing) {
    if (!HaveLibevtTools()) {
        GTEST_SKIP() << "libevt-utils not installed";
    }
    const auto live = MakeRecords(1000, 9);
    const size_t size = RingSize(live);
    // Tries every aligned start, with only the stale dirty header.
    for (size_t start = kHeaderSize; start < size; start += 4) {
        // libevt 20200926 drops every record after one that ends exactly at the end of the
        // file (ReadsWrappedRingAtEverySplitPoint covers that case for our reader).
        bool endsAtFileEnd = false;
        // Follows where each live record ends as BuildRing places it, to find the starts the
        // libevt note above excludes.
        for (size_t pos = start; const auto& r : live) {
            pos += EncodeRecord(r).size();
            endsAtFileEnd |= pos == size;
            // Past the end of the file, a position moves back by the body length, which maps it to
            // the same place after kHeaderSize.
            pos = pos >= size ? pos - (size - kHeaderSize) : pos;
        }
        if (endsAtFileEnd) {
            continue;
        }
        const Bytes file = BuildRing(size, start, live, true);
        // Before asking libevt, confirms that this reader recovers all nine live records from the
        // same ring.
        ASSERT_EQ(ReadLogFile(file, nullptr)->records, live);
        const std::string info = RunLibevtTool("evtinfo", file);
        EXPECT_NE(info.find("Number of records\t\t: 9\n"), std::string::npos) << start << info;
    }
}

} // namespace
} // namespace w32s::evt
