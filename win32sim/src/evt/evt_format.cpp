/*
 * Reads and writes the legacy EVT log file layout: a fixed header, then a body used as a ring of
 * length-framed records that ends in an end-of-file record. EncodeRecord lays out one record and
 * ParseRecord checks or decodes it. ReadRing validates the header, picks end-of-file candidates
 * (the one the header names when the file is clean, otherwise every one a byte-by-byte scan finds,
 * highest next number first), and walks records through Ring, which continues reads that run past
 * the file end just after the header. ReadLogFile decodes every record from bytes in memory, while
 * IndexLogFile keeps only each record's number and offset, so ReadRecordAt can decode one later
 * from a FileSource, whose small reads come from a cached window. WriteLogFile writes a flat file;
 * WriteRingFile places records from any start offset, wrapping, and can leave a dirty header with
 * stale fields.
 */
#include "evt/evt_format.h"

#include <algorithm>
#include <array>
#include <fcntl.h>
#include <functional>
#include <limits>
#include <stdexcept>
#include <sys/stat.h>
#include <unistd.h>

namespace w32s::evt {
namespace {

// EncodeRecord zero-fills these bytes and writes its last fixed field, the data offset, at byte
// 52.
constexpr size_t kFixedSize = 56;                 // record fields before the source name
// The smallest length the framing checks in Walk, ParseRecord and ReadRecordAt accept.
constexpr size_t kMinRecordSize = kFixedSize + 4; // plus the trailing length
// WriteLogFile rounds its size up to a multiple of this: a need of 70000 bytes gives 131072.
constexpr size_t kGrowth = 64 * 1024;             // files grow in 64 KiB steps
// Written at bytes 4 through 19 of every end-of-file record, and required there by EofAt.
constexpr std::array<uint32_t, 4> kEofMarks = {0x11111111, 0x22222222, 0x33333333, 0x44444444};

// Little-endian, low byte first.
uint16_t Get16(const uint8_t* p) {
    return static_cast<uint16_t>(p[0] | p[1] << 8);
}

// Each byte is widened to uint32_t before shifting, so p[3] << 24 cannot overflow a signed int.
uint32_t Get32(const uint8_t* p) {
    return uint32_t{p[0]} | uint32_t{p[1]} << 8 | uint32_t{p[2]} << 16 | uint32_t{p[3]} << 24;
}

void Put16(uint8_t* p, uint16_t v) {
    p[0] = static_cast<uint8_t>(v);
    p[1] = static_cast<uint8_t>(v >> 8);
}

// Little-endian, low byte first.
void Put32(uint8_t* p, uint32_t v) {
    for (int i = 0; i < 4; ++i) {
        p[i] = static_cast<uint8_t>(v >> (8 * i));
    }
}

// Grows the vector by four bytes and stores v in them.
void Append32(std::vector<uint8_t>& out, uint32_t v) {
    out.resize(out.size() + 4);
    Put32(out.data() + out.size() - 4, v);
}

// Writes the text up to its first NUL, then the terminator, so decoding gives back the
// same number of strings.
void AppendText(std::vector<uint8_t>& out, const std::u16string& s) {
    // Each code unit goes low byte first; u"ab\0c" writes a and b and then the terminator, six
    // bytes in all.
    for (char16_t c : s) {
        if (c == 0) {
            break;
        }
        out.push_back(static_cast<uint8_t>(c));
        out.push_back(static_cast<uint8_t>(c >> 8));
    }
    out.push_back(0);
    out.push_back(0);
}

// Zero-pads to the next multiple of 4: a size of 61 becomes 64, and 64 stays 64.
void PadTo4(std::vector<uint8_t>& out) {
    out.resize((out.size() + 3) / 4 * 4, 0);
}

// Reads a terminated UTF-16 string at pos, never touching bytes at or past limit.
bool ReadText(const uint8_t* p, size_t& pos, size_t limit, std::u16string& out) {
    // On success pos ends just past the terminator; false means no terminator came before limit.
    while (pos + 2 <= limit) {
        char16_t c = Get16(p + pos);
        pos += 2;
        if (c == 0) {
            return true;
        }
        out.push_back(c);
    }
    return false;
}

// True when [offset, offset + length) lies within the variable part of the record.
bool Inside(uint32_t offset, uint32_t length, size_t limit) {
    // offset <= limit is tested first so limit - offset cannot wrap; with limit 100 and offset 96,
    // a length of 4 passes and 5 fails, and a zero length at offset 100 passes.
    return offset >= kFixedSize && offset <= limit && length <= limit - offset;
}

// The file body past the header, read as a ring: whatever runs off the end of the file
// continues at the first byte after the header. A read that fails yields zeros and is
// remembered, so that the walk ends as on a damaged file and the caller can tell.
class Ring {
public:
    // The size is taken once; the ring body spans [kHeaderSize, end_).
    explicit Ring(const Source& source) : source_(source), end_(source.Size()) {}

    size_t End() const { return end_; }
    size_t Capacity() const { return end_ - kHeaderSize; }
    bool Contains(size_t offset) const { return offset >= kHeaderSize && offset < End(); }
    bool Failed() const { return failed_; }

    // offset must be inside the ring and n at most its capacity.
    void Copy(size_t offset, uint8_t* out, size_t n) const {
        // With End 1000, offset 990 and n 20, ten bytes come from 990 and ten from kHeaderSize.
        size_t first = std::min(n, End() - offset);
        Fetch(offset, out, first);
        Fetch(kHeaderSize, out + first, n - first);
    }

    uint32_t U32(size_t offset) const {
        uint8_t b[4];
        Copy(offset, b, 4);
        return Get32(b);
    }

    // Landing exactly on End wraps to kHeaderSize, because End minus Capacity is the header size.
    size_t Advance(size_t offset, size_t n) const {
        size_t to = offset + n;
        return to >= End() ? to - Capacity() : to;
    }

    // Bytes forward from from to to around the ring; equal offsets give 0. With End 1000, from 900
    // and to kHeaderSize + 50 it gives 150.
    size_t Distance(size_t from, size_t to) const {
        return to >= from ? to - from : End() - from + (to - kHeaderSize);
    }

private:
    // A failed read zero-fills the output and sets failed_, which is mutable so const readers can
    // flag it.
    void Fetch(size_t offset, uint8_t* out, size_t n) const {
        if (n > 0 && !source_.Read(offset, out, n)) {
            std::fill_n(out, n, 0);
            failed_ = true;
        }
    }

    const Source& source_;
    size_t end_;
    mutable bool failed_ = false;
};

// The four words at bytes 20 to 35: where the oldest record starts, where this record itself lies,
// the next record number and the oldest record number.
struct EofRecord {
    uint32_t begin = 0, end = 0, nextNumber = 0, oldestNumber = 0;
};

// Requires the length word at both ends (bytes 0 and 36) and the marks; fields are read through
// the ring, so a record split across the wrap point is still found.
std::optional<EofRecord> EofAt(const Ring& ring, size_t offset) {
    if (!ring.Contains(offset) || ring.Capacity() < kEofRecordSize) {
        return std::nullopt;
    }
    uint8_t b[kEofRecordSize];
    ring.Copy(offset, b, sizeof b);
    if (Get32(b) != kEofRecordSize || Get32(b + 36) != kEofRecordSize) {
        return std::nullopt;
    }
    for (size_t i = 0; i < kEofMarks.size(); ++i) {
        if (Get32(b + 4 + 4 * i) != kEofMarks[i]) {
            return std::nullopt;
        }
    }
    EofRecord eof{Get32(b + 20), Get32(b + 24), Get32(b + 28), Get32(b + 32)};
    // A copy left behind elsewhere does not name its own position.
    if (eof.end != offset || !ring.Contains(eof.begin)) {
        return std::nullopt;
    }
    return eof;
}

// Every valid end-of-file record in the ring, the one naming the highest next number first:
// old copies can survive in unused space, the newest one is the live one.
std::vector<EofRecord> ScanForEof(const Ring& ring) {
    std::vector<EofRecord> found;
    // Every byte offset is tried, not only aligned ones; the one-word length test filters cheaply
    // before the full check, and FileSource's window keeps these small reads from each reaching
    // the disk.
    for (size_t offset = kHeaderSize; offset < ring.End(); ++offset) {
        if (ring.U32(offset) != kEofRecordSize) {
            continue;
        }
        if (auto eof = EofAt(ring, offset)) {
            found.push_back(*eof);
        }
    }
    // A stable sort keeps file order among candidates that name the same next number.
    std::stable_sort(found.begin(), found.end(), [](const EofRecord& a, const EofRecord& b) {
        return a.nextNumber > b.nextNumber;
    });
    return found;
}

// Follows the records from eof.begin to the end-of-file record. A record whose framing
// (length, signature, trailing length) is broken ends the walk: nothing after it can be
// located. One that is framed but inconsistent inside is counted and skipped.
// `take` gets each framed record with its offset and tells whether its contents are sound.
using TakeRecord = std::function<bool(size_t offset, const std::vector<uint8_t>& bytes)>;
bool Walk(const Ring& ring, const EofRecord& eof, const TakeRecord& take, size_t& damaged,
          std::string& why) {
    // remaining counts the bytes from the oldest record up to the end-of-file record, so a begin
    // equal to end means no records.
    size_t offset = eof.begin;
    size_t remaining = ring.Distance(eof.begin, eof.end);
    std::vector<uint8_t> buf;
    while (remaining > 0) {
        // Fewer than four bytes left cannot hold a length, so 0 is used to force the failure
        // below.
        uint32_t length = remaining >= 4 ? ring.U32(offset) : 0;
        if (length < kMinRecordSize || length > remaining) {
            why = "bad record length at offset " + std::to_string(offset);
            return false;
        }
        buf.resize(length);
        ring.Copy(offset, buf.data(), length);
        // Checks the signature at byte 4 and the trailing length copy before handing the record
        // on.
        if (Get32(buf.data() + 4) != kSignature || Get32(buf.data() + length - 4) != length) {
            why = "damaged record at offset " + std::to_string(offset);
            return false;
        }
        // A record take rejects still has sound framing, so the walk can step over it to the next
        // one.
        if (!take(offset, buf)) {
            ++damaged;
        }
        offset = ring.Advance(offset, length);
        remaining -= length;
    }
    return true;
}

// Stores the reason only when the caller asked for one.
std::optional<Log> Fail(std::string* error, std::string why) {
    if (error) {
        *error = std::move(why);
    }
    return std::nullopt;
}

} // namespace

std::vector<uint8_t> EncodeRecord(const Record& record) {
    // The string count is stored in 16 bits at byte 26.
    if (record.strings.size() > std::numeric_limits<uint16_t>::max()) {
        throw std::length_error("event record: too many strings");
    }
    // The fixed part is written last, once the offsets of the variable parts are known.
    std::vector<uint8_t> out(kFixedSize, 0);
    AppendText(out, record.source);
    AppendText(out, record.computer);
    // Pads after the two names so the SID starts on a multiple of 4; the strings follow the SID
    // and the data follows the strings without padding.
    PadTo4(out);
    const size_t sidOffset = out.size();
    out.insert(out.end(), record.sid.begin(), record.sid.end());
    const size_t stringOffset = out.size();
    for (const auto& s : record.strings) {
        AppendText(out, s);
    }
    const size_t dataOffset = out.size();
    out.insert(out.end(), record.data.begin(), record.data.end());
    PadTo4(out);
    // The trailing length word must still fit in the 32-bit length.
    if (out.size() > std::numeric_limits<uint32_t>::max() - 4) {
        throw std::length_error("event record: too large");
    }
    // Source u"A" and computer u"B" with nothing else take 56 + 4 + 4 = 64 bytes, so all three
    // offsets are 64 and the length is 68, counting the trailing word.
    const auto length = static_cast<uint32_t>(out.size() + 4);
    Append32(out, length);

    uint8_t* p = out.data();
    Put32(p + 0, length);
    Put32(p + 4, kSignature);
    Put32(p + 8, record.number);
    Put32(p + 12, record.timeGenerated);
    Put32(p + 16, record.timeWritten);
    Put32(p + 20, record.eventId);
    Put16(p + 24, record.type);
    Put16(p + 26, static_cast<uint16_t>(record.strings.size()));
    Put16(p + 28, record.category);
    // Byte 30 is always written as zero; ParseRecord never reads it.
    Put16(p + 30, 0);
    Put32(p + 32, record.closingNumber);
    Put32(p + 36, static_cast<uint32_t>(stringOffset));
    Put32(p + 40, static_cast<uint32_t>(record.sid.size()));
    Put32(p + 44, static_cast<uint32_t>(sidOffset));
    Put32(p + 48, static_cast<uint32_t>(record.data.size()));
    Put32(p + 52, static_cast<uint32_t>(dataOffset));
    return out;
}

namespace {

// Checks a record's framing and inner layout; fills *out when given (checking alone
// allocates nothing).
bool ParseRecord(const uint8_t* p, size_t n, Record* out) {
    if (p == nullptr || n < kMinRecordSize) {
        return false;
    }
    // Bytes past length are ignored, so n may be larger than the record.
    const uint32_t length = Get32(p);
    if (length < kMinRecordSize || length > n || Get32(p + 4) != kSignature ||
        Get32(p + length - 4) != length) {
        return false;
    }
    const size_t limit = length - 4; // the variable part ends at the trailing length
    const uint16_t stringCount = Get16(p + 26);
    const uint32_t stringOffset = Get32(p + 36);
    const uint32_t sidLength = Get32(p + 40);
    const uint32_t sidOffset = Get32(p + 44);
    const uint32_t dataLength = Get32(p + 48);
    const uint32_t dataOffset = Get32(p + 52);

    std::u16string scratch;
    // Without out each string goes into scratch, cleared each time, so only termination before
    // limit is checked.
    auto text = [&](size_t& pos, std::u16string* into) {
        scratch.clear();
        if (!ReadText(p, pos, limit, into ? *into : scratch)) {
            return false;
        }
        return true;
    };
    // The source and computer names follow the fixed fields directly.
    size_t pos = kFixedSize;
    if (!text(pos, out ? &out->source : nullptr) || !text(pos, out ? &out->computer : nullptr)) {
        return false;
    }
    // Empty areas may carry any offset (kernel-written records leave the SID offset 0).
    if (sidLength > 0 && !Inside(sidOffset, sidLength, limit)) {
        return false;
    }
    // A zero length passed to Inside only checks that the first string starts in the variable
    // part; ReadText then bounds each string by limit.
    if (stringCount > 0) {
        if (!Inside(stringOffset, 0, limit)) {
            return false;
        }
        pos = stringOffset;
        if (out) {
            out->strings.resize(stringCount);
        }
        for (uint16_t i = 0; i < stringCount; ++i) {
            if (!text(pos, out ? &out->strings[i] : nullptr)) {
                return false;
            }
        }
    }
    if (dataLength > 0 && !Inside(dataOffset, dataLength, limit)) {
        return false;
    }
    // The fixed fields, SID and data are copied only once every check has passed.
    if (out) {
        out->number = Get32(p + 8);
        out->timeGenerated = Get32(p + 12);
        out->timeWritten = Get32(p + 16);
        out->eventId = Get32(p + 20);
        out->type = Get16(p + 24);
        out->category = Get16(p + 28);
        out->closingNumber = Get32(p + 32);
        if (sidLength > 0) {
            out->sid.assign(p + sidOffset, p + sidOffset + sidLength);
        }
        if (dataLength > 0) {
            out->data.assign(p + dataOffset, p + dataOffset + dataLength);
        }
    }
    return true;
}

// Same checks as DecodeRecord without building a Record.
bool IsSoundRecord(const uint8_t* p, size_t n) {
    return ParseRecord(p, n, nullptr);
}

} // namespace

// Nullopt on any framing or layout failure.
std::optional<Record> DecodeRecord(const uint8_t* p, size_t n) {
    Record r;
    if (!ParseRecord(p, n, &r)) {
        return std::nullopt;
    }
    return r;
}

namespace {

// Only the fields ReadRing keeps from a header.
struct Header {
    uint32_t majorVersion = 1, minorVersion = 1, flags = 0, maxSize = 0, retention = 0;
};

// Checks the header and walks the live records from the end-of-file record that holds,
// handing each to `take` (which may be called again from the start for another candidate
// after `restart`).
std::optional<EofRecord> ReadRing(const Source& source, Header& header, const TakeRecord& take,
                                  const std::function<void()>& restart, size_t& damaged,
                                  std::string& why) {
    // The file must hold at least a header and an end-of-file record.
    if (source.Size() < kHeaderSize + kEofRecordSize) {
        why = "file too short for a header and an end-of-file record";
        return std::nullopt;
    }
    uint8_t h[kHeaderSize];
    if (!source.Read(0, h, kHeaderSize)) {
        why = "cannot read the header";
        return std::nullopt;
    }
    // The header length appears at bytes 0 and 44, with the signature at byte 4.
    if (Get32(h) != kHeaderSize || Get32(h + 4) != kSignature || Get32(h + 44) != kHeaderSize) {
        why = "not an event log file (bad header)";
        return std::nullopt;
    }
    // Version at 8 and 12, maximum size at 32, flags at 36, retention at 40.
    header.majorVersion = Get32(h + 8);
    header.minorVersion = Get32(h + 12);
    header.maxSize = Get32(h + 32);
    header.flags = Get32(h + 36);
    header.retention = Get32(h + 40);
    if (header.majorVersion != 1) {
        why = "unsupported format version " + std::to_string(header.majorVersion);
        return std::nullopt;
    }
    // The file is created at its maximum size; less means it was cut short and the ring's
    // wrap point is lost.
    if (header.maxSize > source.Size()) {
        why = "file shorter than its maximum size (truncated)";
        return std::nullopt;
    }

    const Ring ring(source);
    std::vector<EofRecord> candidates;
    // A clean header is trusted for the end-of-file offset it stores at byte 20.
    if (!(header.flags & kFlagDirty)) {
        if (auto eof = EofAt(ring, Get32(h + 20))) {
            candidates.push_back(*eof);
        }
    }
    // A dirty header was not rewritten after the last records went in; its offsets and
    // numbers may be stale, the end-of-file record is not.
    if (candidates.empty()) {
        candidates = ScanForEof(ring);
    }
    // Failed scan reads turn into zeros, so this reports a read failure rather than a missing
    // end-of-file record.
    if (ring.Failed()) {
        why = "cannot read the file";
        return std::nullopt;
    }
    if (candidates.empty()) {
        why = "no end-of-file record";
        return std::nullopt;
    }
    // Each candidate starts over with no records and no damage; the first whose walk completes
    // wins, and if none does, why keeps the last walk's reason.
    for (const auto& eof : candidates) {
        restart();
        damaged = 0;
        bool walked = Walk(ring, eof, take, damaged, why);
        if (ring.Failed()) {
            why = "cannot read the file";
            return std::nullopt;
        }
        if (walked) {
            return eof;
        }
    }
    return std::nullopt;
}

} // namespace

// Records that are framed but fail to decode are left out and counted in damaged; restart drops
// records gathered for an abandoned candidate.
std::optional<Log> ReadLogFile(const std::vector<uint8_t>& bytes, std::string* error) {
    Log log;
    Header header;
    std::string why;
    BytesSource source(bytes);
    auto eof = ReadRing(
        source, header,
        [&](size_t, const std::vector<uint8_t>& buf) {
            auto record = DecodeRecord(buf.data(), buf.size());
            if (record) {
                log.records.push_back(std::move(*record));
            }
            return record.has_value();
        },
        [&] { log.records.clear(); }, log.damaged, why);
    if (!eof) {
        return Fail(error, why);
    }
    log.majorVersion = header.majorVersion;
    log.minorVersion = header.minorVersion;
    log.flags = header.flags;
    log.maxSize = header.maxSize;
    log.retention = header.retention;
    // The oldest and next numbers come from the end-of-file record, not the header.
    log.oldestNumber = eof->oldestNumber;
    log.nextNumber = eof->nextNumber;
    return log;
}

// Keeps each sound record's number (byte 8) and ring offset for later reads through ReadRecordAt.
std::optional<LogIndex> IndexLogFile(const Source& source, std::string* error) {
    LogIndex index;
    Header header;
    std::string why;
    auto eof = ReadRing(
        source, header,
        [&](size_t offset, const std::vector<uint8_t>& buf) {
            if (!IsSoundRecord(buf.data(), buf.size())) {
                return false;
            }
            index.records.push_back({Get32(buf.data() + 8), static_cast<uint32_t>(offset)});
            return true;
        },
        [&] { index.records.clear(); }, index.damaged, why);
    if (!eof) {
        if (error) {
            *error = why;
        }
        return std::nullopt;
    }
    index.majorVersion = header.majorVersion;
    index.minorVersion = header.minorVersion;
    index.flags = header.flags;
    index.maxSize = header.maxSize;
    index.retention = header.retention;
    index.oldestNumber = eof->oldestNumber;
    index.nextNumber = eof->nextNumber;
    return index;
}

// Works from the offset alone: reads the length, then copies the whole record through the ring,
// wrapping if needed.
std::optional<Record> ReadRecordAt(const Source& source, uint32_t offset) {
    const Ring ring(source);
    if (!ring.Contains(offset) || source.Size() <= kHeaderSize) {
        return std::nullopt;
    }
    uint32_t length = ring.U32(offset);
    // A failed read yields zeros, so the Failed check keeps a read error from being taken for a
    // record.
    if (length < kMinRecordSize || length > ring.Capacity() || ring.Failed()) {
        return std::nullopt;
    }
    std::vector<uint8_t> buf(length);
    ring.Copy(offset, buf.data(), length);
    if (ring.Failed()) {
        return std::nullopt;
    }
    return DecodeRecord(buf.data(), buf.size());
}

bool BytesSource::Read(size_t offset, uint8_t* out, size_t n) const {
    // Written as n > size - offset so that offset + n cannot overflow.
    if (offset > bytes_.size() || n > bytes_.size() - offset) {
        return false;
    }
    std::copy_n(bytes_.data() + offset, n, out);
    return true;
}

// Read-only and close-on-exec; only regular files pass, and the size is taken once here. A
// descriptor opened for a non-regular file stays set and is closed by the destructor.
bool FileSource::Open(const std::string& path) {
    fd_ = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
    struct stat st {};
    if (fd_ < 0 || ::fstat(fd_, &st) != 0 || !S_ISREG(st.st_mode)) {
        return false;
    }
    size_ = static_cast<size_t>(st.st_size);
    return true;
}

FileSource::~FileSource() {
    if (fd_ >= 0) {
        ::close(fd_);
    }
}

bool FileSource::Read(size_t offset, uint8_t* out, size_t n) const {
    // Requests larger than half the window go straight to pread; smaller ones come from a window
    // of up to 1 MiB beginning at the requested offset.
    constexpr size_t kWindow = 1 << 20;
    auto readAt = [this](size_t at, uint8_t* to, size_t count) {
        // pread may return fewer bytes, so it loops; 0 at end of file or an error fails the read.
        while (count > 0) {
            ssize_t got = ::pread(fd_, to, count, static_cast<off_t>(at));
            if (got <= 0) {
                return false;
            }
            to += got;
            at += static_cast<size_t>(got);
            count -= static_cast<size_t>(got);
        }
        return true;
    };
    if (fd_ < 0 || offset > size_ || n > size_ - offset) {
        return false;
    }
    if (n > kWindow / 2) {
        return readAt(offset, out, n);
    }
    if (offset < windowAt_ || offset + n > windowAt_ + window_.size()) {
        // The window shrinks near the end: with a 1.5 MiB file and offset 1 MiB it holds 0.5 MiB.
        window_.resize(std::min(kWindow, size_ - offset));
        windowAt_ = offset;
        if (!readAt(offset, window_.data(), window_.size())) {
            // An emptied window makes the next request refill rather than reuse bad bytes.
            window_.clear();
            return false;
        }
    }
    std::copy_n(window_.data() + (offset - windowAt_), n, out);
    return true;
}

// Records follow the header in order, then the end-of-file record, then zero padding up to size.
std::vector<uint8_t> WriteLogFile(const Log& log) {
    std::vector<uint8_t> out(kHeaderSize, 0);
    for (const auto& record : log.records) {
        auto bytes = EncodeRecord(record);
        out.insert(out.end(), bytes.begin(), bytes.end());
    }
    const size_t eofOffset = out.size();
    const size_t needed = eofOffset + kEofRecordSize;
    // The file grows in steps, as the service's own files do, but never past the log's
    // maximum size while the records fit in it.
    size_t size = (needed + kGrowth - 1) / kGrowth * kGrowth;
    // With 70000 bytes needed, a maximum of 100000 gives 100000 bytes, but a maximum of 65536 is
    // too small and the rounded 131072 stands.
    if (log.maxSize >= needed)
        size = std::min<size_t>(size, log.maxSize);

    // With records, next is one past the last record's number; an empty log keeps log.nextNumber
    // and an oldest of 0.
    uint32_t oldest = 0;
    uint32_t next = log.nextNumber;
    if (!log.records.empty()) {
        oldest = log.records.front().number;
        next = log.records.back().number + 1;
    }
    const uint32_t eofFields[] = {kEofRecordSize,
                                  kEofMarks[0],
                                  kEofMarks[1],
                                  kEofMarks[2],
                                  kEofMarks[3],
                                  kHeaderSize,
                                  static_cast<uint32_t>(eofOffset),
                                  next,
                                  oldest,
                                  kEofRecordSize};
    for (uint32_t v : eofFields) {
        Append32(out, v);
    }
    out.resize(size, 0);

    // The size field (byte 32) records this file's own size, not log.maxSize, so ReadRing's
    // truncation check passes; the dirty and wrapped flags are cleared since nothing wraps.
    const uint32_t headerFields[] = {kHeaderSize,
                                     kSignature,
                                     log.majorVersion,
                                     log.minorVersion,
                                     kHeaderSize,
                                     static_cast<uint32_t>(eofOffset),
                                     next,
                                     oldest,
                                     static_cast<uint32_t>(size),
                                     log.flags & ~(kFlagDirty | kFlagWrapped),
                                     log.retention,
                                     kHeaderSize};
    for (size_t i = 0; i < std::size(headerFields); ++i) {
        Put32(out.data() + 4 * i, headerFields[i]);
    }
    return out;
}

std::vector<uint8_t> WriteRingFile(const Log& log, size_t size, size_t start, bool staleDirty) {
    // Throws on a start outside the body or a size whose offsets would not fit in 32 bits.
    if (size < kHeaderSize + kEofRecordSize || start < kHeaderSize || start >= size ||
        size > std::numeric_limits<uint32_t>::max()) {
        throw std::length_error("event log ring: bad size or start");
    }
    std::vector<uint8_t> out(size, 0);
    size_t pos = start, used = 0;
    auto place = [&](const std::vector<uint8_t>& bytes) {
        used += bytes.size();
        // used counts every placed byte, the end-of-file record included, against the body's
        // capacity.
        if (used > size - kHeaderSize) {
            throw std::length_error("event log ring: records do not fit");
        }
        size_t first = std::min(bytes.size(), size - pos);
        std::copy_n(bytes.begin(), first, out.begin() + static_cast<std::ptrdiff_t>(pos));
        std::copy(bytes.begin() + static_cast<std::ptrdiff_t>(first), bytes.end(),
                  out.begin() + kHeaderSize);
        pos += bytes.size();
        // Wrapping subtracts the capacity, so reaching exactly size lands on kHeaderSize.
        if (pos >= size) {
            pos -= size - kHeaderSize;
        }
    };
    // Ends as the offset where the last record begins, or start when there are none.
    size_t lastOffset = start;
    for (const auto& record : log.records) {
        lastOffset = pos;
        place(EncodeRecord(record));
    }
    const auto end = static_cast<uint32_t>(pos);
    uint32_t oldest = 0;
    uint32_t next = log.nextNumber;
    if (!log.records.empty()) {
        oldest = log.records.front().number;
        next = log.records.back().number + 1;
    }
    std::vector<uint8_t> eof;
    for (uint32_t v : {kEofRecordSize, kEofMarks[0], kEofMarks[1], kEofMarks[2], kEofMarks[3],
                       static_cast<uint32_t>(start), end, next, oldest, kEofRecordSize}) {
        Append32(eof, v);
    }
    place(eof);
    // The wrapped flag is always set here; the dirty flag only when staleDirty asks for it.
    uint32_t flags = (log.flags & ~kFlagDirty) | kFlagWrapped;
    uint32_t headerEnd = end, headerNext = next;
    // The dirty header names the last record's start as the end and a next number one lower, as if
    // that record were not yet counted; ReadRing ignores such a header and scans for the
    // end-of-file record.
    if (staleDirty) {
        flags |= kFlagDirty;
        headerEnd = static_cast<uint32_t>(lastOffset);
        headerNext = log.records.empty() ? next : next - 1;
    }
    // Start at byte 16, end at 20, next at 24, oldest at 28, size at 32, flags at 36, retention at
    // 40.
    const uint32_t headerFields[] = {kHeaderSize,
                                     kSignature,
                                     log.majorVersion,
                                     log.minorVersion,
                                     static_cast<uint32_t>(start),
                                     headerEnd,
                                     headerNext,
                                     oldest,
                                     static_cast<uint32_t>(size),
                                     flags,
                                     log.retention,
                                     kHeaderSize};
    for (size_t i = 0; i < std::size(headerFields); ++i) {
        Put32(out.data() + 4 * i, headerFields[i]);
    }
    return out;
}

} // namespace w32s::evt
