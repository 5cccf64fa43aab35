#include "evt/evt_format.h"

#include <algorithm>
#include <array>
#include <limits>
#include <stdexcept>

namespace w32s::evt {
namespace {

constexpr size_t kFixedSize = 56;                 // record fields before the source name
constexpr size_t kMinRecordSize = kFixedSize + 4; // plus the trailing length
constexpr size_t kGrowth = 64 * 1024;             // files grow in 64 KiB steps
constexpr std::array<uint32_t, 4> kEofMarks = {0x11111111, 0x22222222, 0x33333333, 0x44444444};

uint16_t Get16(const uint8_t* p) {
    return static_cast<uint16_t>(p[0] | p[1] << 8);
}

uint32_t Get32(const uint8_t* p) {
    return uint32_t{p[0]} | uint32_t{p[1]} << 8 | uint32_t{p[2]} << 16 | uint32_t{p[3]} << 24;
}

void Put16(uint8_t* p, uint16_t v) {
    p[0] = static_cast<uint8_t>(v);
    p[1] = static_cast<uint8_t>(v >> 8);
}

void Put32(uint8_t* p, uint32_t v) {
    for (int i = 0; i < 4; ++i) {
        p[i] = static_cast<uint8_t>(v >> (8 * i));
    }
}

void Append32(std::vector<uint8_t>& out, uint32_t v) {
    out.resize(out.size() + 4);
    Put32(out.data() + out.size() - 4, v);
}

// Writes the text up to its first NUL, then the terminator, so decoding gives back the
// same number of strings.
void AppendText(std::vector<uint8_t>& out, const std::u16string& s) {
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

void PadTo4(std::vector<uint8_t>& out) {
    out.resize((out.size() + 3) / 4 * 4, 0);
}

// Reads a terminated UTF-16 string at pos, never touching bytes at or past limit.
bool ReadText(const uint8_t* p, size_t& pos, size_t limit, std::u16string& out) {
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
    return offset >= kFixedSize && offset <= limit && length <= limit - offset;
}

// The file body past the header, read as a ring: whatever runs off the end of the file
// continues at the first byte after the header.
class Ring {
public:
    explicit Ring(const std::vector<uint8_t>& bytes) : bytes_(bytes) {}

    size_t End() const { return bytes_.size(); }
    size_t Capacity() const { return bytes_.size() - kHeaderSize; }
    bool Contains(size_t offset) const { return offset >= kHeaderSize && offset < End(); }

    // offset must be inside the ring and n at most its capacity.
    void Copy(size_t offset, uint8_t* out, size_t n) const {
        size_t first = std::min(n, End() - offset);
        std::copy_n(bytes_.data() + offset, first, out);
        std::copy_n(bytes_.data() + kHeaderSize, n - first, out + first);
    }

    uint32_t U32(size_t offset) const {
        uint8_t b[4];
        Copy(offset, b, 4);
        return Get32(b);
    }

    size_t Advance(size_t offset, size_t n) const {
        size_t to = offset + n;
        return to >= End() ? to - Capacity() : to;
    }

    size_t Distance(size_t from, size_t to) const {
        return to >= from ? to - from : End() - from + (to - kHeaderSize);
    }

private:
    const std::vector<uint8_t>& bytes_;
};

struct EofRecord {
    uint32_t begin = 0, end = 0, nextNumber = 0, oldestNumber = 0;
};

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
    for (size_t offset = kHeaderSize; offset < ring.End(); ++offset) {
        if (ring.U32(offset) != kEofRecordSize) {
            continue;
        }
        if (auto eof = EofAt(ring, offset)) {
            found.push_back(*eof);
        }
    }
    std::stable_sort(found.begin(), found.end(), [](const EofRecord& a, const EofRecord& b) {
        return a.nextNumber > b.nextNumber;
    });
    return found;
}

// Follows the records from eof.begin to the end-of-file record. A record whose framing
// (length, signature, trailing length) is broken ends the walk: nothing after it can be
// located. One that is framed but inconsistent inside is counted and skipped.
bool Walk(const Ring& ring, const EofRecord& eof, Log& log, std::string& why) {
    size_t offset = eof.begin;
    size_t remaining = ring.Distance(eof.begin, eof.end);
    std::vector<uint8_t> buf;
    while (remaining > 0) {
        uint32_t length = remaining >= 4 ? ring.U32(offset) : 0;
        if (length < kMinRecordSize || length > remaining) {
            why = "bad record length at offset " + std::to_string(offset);
            return false;
        }
        buf.resize(length);
        ring.Copy(offset, buf.data(), length);
        if (Get32(buf.data() + 4) != kSignature || Get32(buf.data() + length - 4) != length) {
            why = "damaged record at offset " + std::to_string(offset);
            return false;
        }
        if (auto record = DecodeRecord(buf.data(), buf.size())) {
            log.records.push_back(std::move(*record));
        } else {
            ++log.damaged;
        }
        offset = ring.Advance(offset, length);
        remaining -= length;
    }
    return true;
}

std::optional<Log> Fail(std::string* error, std::string why) {
    if (error) {
        *error = std::move(why);
    }
    return std::nullopt;
}

} // namespace

std::vector<uint8_t> EncodeRecord(const Record& record) {
    if (record.strings.size() > std::numeric_limits<uint16_t>::max()) {
        throw std::length_error("event record: too many strings");
    }
    std::vector<uint8_t> out(kFixedSize, 0);
    AppendText(out, record.source);
    AppendText(out, record.computer);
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
    if (out.size() > std::numeric_limits<uint32_t>::max() - 4) {
        throw std::length_error("event record: too large");
    }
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
    Put16(p + 30, 0);
    Put32(p + 32, record.closingNumber);
    Put32(p + 36, static_cast<uint32_t>(stringOffset));
    Put32(p + 40, static_cast<uint32_t>(record.sid.size()));
    Put32(p + 44, static_cast<uint32_t>(sidOffset));
    Put32(p + 48, static_cast<uint32_t>(record.data.size()));
    Put32(p + 52, static_cast<uint32_t>(dataOffset));
    return out;
}

std::optional<Record> DecodeRecord(const uint8_t* p, size_t n) {
    if (p == nullptr || n < kMinRecordSize) {
        return std::nullopt;
    }
    const uint32_t length = Get32(p);
    if (length < kMinRecordSize || length > n || Get32(p + 4) != kSignature ||
        Get32(p + length - 4) != length) {
        return std::nullopt;
    }
    const size_t limit = length - 4; // the variable part ends at the trailing length

    Record r;
    r.number = Get32(p + 8);
    r.timeGenerated = Get32(p + 12);
    r.timeWritten = Get32(p + 16);
    r.eventId = Get32(p + 20);
    r.type = Get16(p + 24);
    const uint16_t stringCount = Get16(p + 26);
    r.category = Get16(p + 28);
    r.closingNumber = Get32(p + 32);
    const uint32_t stringOffset = Get32(p + 36);
    const uint32_t sidLength = Get32(p + 40);
    const uint32_t sidOffset = Get32(p + 44);
    const uint32_t dataLength = Get32(p + 48);
    const uint32_t dataOffset = Get32(p + 52);

    size_t pos = kFixedSize;
    if (!ReadText(p, pos, limit, r.source) || !ReadText(p, pos, limit, r.computer)) {
        return std::nullopt;
    }
    // Empty areas may carry any offset (kernel-written records leave the SID offset 0).
    if (sidLength > 0) {
        if (!Inside(sidOffset, sidLength, limit)) {
            return std::nullopt;
        }
        r.sid.assign(p + sidOffset, p + sidOffset + sidLength);
    }
    if (stringCount > 0) {
        if (!Inside(stringOffset, 0, limit)) {
            return std::nullopt;
        }
        pos = stringOffset;
        r.strings.resize(stringCount);
        for (auto& s : r.strings) {
            if (!ReadText(p, pos, limit, s)) {
                return std::nullopt;
            }
        }
    }
    if (dataLength > 0) {
        if (!Inside(dataOffset, dataLength, limit)) {
            return std::nullopt;
        }
        r.data.assign(p + dataOffset, p + dataOffset + dataLength);
    }
    return r;
}

std::optional<Log> ReadLogFile(const std::vector<uint8_t>& bytes, std::string* error) {
    if (bytes.size() < kHeaderSize + kEofRecordSize) {
        return Fail(error, "file too short for a header and an end-of-file record");
    }
    const uint8_t* h = bytes.data();
    if (Get32(h) != kHeaderSize || Get32(h + 4) != kSignature || Get32(h + 44) != kHeaderSize) {
        return Fail(error, "not an event log file (bad header)");
    }
    Log log;
    log.majorVersion = Get32(h + 8);
    log.minorVersion = Get32(h + 12);
    log.maxSize = Get32(h + 32);
    log.flags = Get32(h + 36);
    log.retention = Get32(h + 40);
    if (log.majorVersion != 1) {
        return Fail(error, "unsupported format version " + std::to_string(log.majorVersion));
    }
    // The file is created at its maximum size; less means it was cut short and the ring's
    // wrap point is lost.
    if (log.maxSize > bytes.size()) {
        return Fail(error, "file shorter than its maximum size (truncated)");
    }

    const Ring ring(bytes);
    std::vector<EofRecord> candidates;
    if (!(log.flags & kFlagDirty)) {
        if (auto eof = EofAt(ring, Get32(h + 20))) {
            candidates.push_back(*eof);
        }
    }
    // A dirty header was not rewritten after the last records went in; its offsets and
    // numbers may be stale, the end-of-file record is not.
    if (candidates.empty()) {
        candidates = ScanForEof(ring);
    }
    if (candidates.empty()) {
        return Fail(error, "no end-of-file record");
    }
    std::string why;
    for (const auto& eof : candidates) {
        log.records.clear();
        log.damaged = 0;
        if (Walk(ring, eof, log, why)) {
            log.oldestNumber = eof.oldestNumber;
            log.nextNumber = eof.nextNumber;
            return log;
        }
    }
    return Fail(error, why);
}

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
    if (log.maxSize >= needed)
        size = std::min<size_t>(size, log.maxSize);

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
    if (size < kHeaderSize + kEofRecordSize || start < kHeaderSize || start >= size ||
        size > std::numeric_limits<uint32_t>::max()) {
        throw std::length_error("event log ring: bad size or start");
    }
    std::vector<uint8_t> out(size, 0);
    size_t pos = start, used = 0;
    auto place = [&](const std::vector<uint8_t>& bytes) {
        used += bytes.size();
        if (used > size - kHeaderSize) {
            throw std::length_error("event log ring: records do not fit");
        }
        size_t first = std::min(bytes.size(), size - pos);
        std::copy_n(bytes.begin(), first, out.begin() + static_cast<std::ptrdiff_t>(pos));
        std::copy(bytes.begin() + static_cast<std::ptrdiff_t>(first), bytes.end(),
                  out.begin() + kHeaderSize);
        pos += bytes.size();
        if (pos >= size) {
            pos -= size - kHeaderSize;
        }
    };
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
    uint32_t flags = (log.flags & ~kFlagDirty) | kFlagWrapped;
    uint32_t headerEnd = end, headerNext = next;
    if (staleDirty) {
        flags |= kFlagDirty;
        headerEnd = static_cast<uint32_t>(lastOffset);
        headerNext = log.records.empty() ? next : next - 1;
    }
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
