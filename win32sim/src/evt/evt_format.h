// The legacy event log file (.evt): single records as ReadEventLogW hands them out, and
// whole files, which are rings of records behind a 48-byte header closed by an
// end-of-file record. Standard library only, so tools and tests can use it directly.
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace w32s::evt {

inline constexpr uint32_t kSignature = 0x654c664c; // "LfLe"
inline constexpr uint32_t kHeaderSize = 48;
inline constexpr uint32_t kEofRecordSize = 40;

// Header flags.
inline constexpr uint32_t kFlagDirty = 0x1;
inline constexpr uint32_t kFlagWrapped = 0x2;
inline constexpr uint32_t kFlagLogFull = 0x4;
inline constexpr uint32_t kFlagArchive = 0x8;

struct Record {
    uint32_t number = 0;
    uint32_t timeGenerated = 0; // seconds since 1970, UTC
    uint32_t timeWritten = 0;
    uint32_t eventId = 0;
    uint16_t type = 0; // 1 error, 2 warning, 4 information, 8 audit success, 16 audit failure
    uint16_t category = 0;
    uint32_t closingNumber = 0;
    std::u16string source;
    std::u16string computer;
    std::vector<uint8_t> sid;
    std::vector<std::u16string> strings; // text after an embedded NUL is not stored
    std::vector<uint8_t> data;

    bool operator==(const Record&) const = default;
};

// The record's bytes: fixed part, names, SID aligned to 4, strings, data, padding to a
// multiple of 4, length. Throws std::length_error for more than 65535 strings.
std::vector<uint8_t> EncodeRecord(const Record& record);

// Decodes the record at p; n is how many bytes may be read there (the record may be
// shorter). nullopt when the record is damaged: bad length or signature, a name or string
// without its terminator, or a SID, string or data area outside the record.
std::optional<Record> DecodeRecord(const uint8_t* p, size_t n);

struct Log {
    uint32_t majorVersion = 1, minorVersion = 1, flags = 0, maxSize = 0, retention = 0;
    uint32_t oldestNumber = 0, nextNumber = 1;
    std::vector<Record> records; // oldest first
    size_t damaged = 0;          // well-framed records left out because their contents were bad
};

// The bytes of a file, read where they lie.
class Source {
public:
    virtual ~Source() = default;
    virtual size_t Size() const = 0;
    // Copies n bytes at offset (within Size()); false when they cannot be read.
    virtual bool Read(size_t offset, uint8_t* out, size_t n) const = 0;
};

// Bytes held in memory (the caller keeps them alive).
class BytesSource : public Source {
public:
    explicit BytesSource(const std::vector<uint8_t>& bytes) : bytes_(bytes) {}
    size_t Size() const override { return bytes_.size(); }
    bool Read(size_t offset, uint8_t* out, size_t n) const override;

private:
    const std::vector<uint8_t>& bytes_;
};

// A file on disk, read through a window that follows the reader, so that walking it
// from end to end costs few reads and little memory.
class FileSource : public Source {
public:
    // False when the file cannot be opened.
    bool Open(const std::string& path);
    ~FileSource() override;
    size_t Size() const override { return size_; }
    bool Read(size_t offset, uint8_t* out, size_t n) const override;

private:
    int fd_ = -1;
    size_t size_ = 0;
    mutable std::vector<uint8_t> window_;
    mutable size_t windowAt_ = 0;
};

// Where one record lies: its number and its offset in the file.
struct RecordSpot {
    uint32_t number = 0;
    uint32_t offset = 0;
};

// A file's header and where its records lie, oldest first, without their contents.
struct LogIndex {
    uint32_t majorVersion = 1, minorVersion = 1, flags = 0, maxSize = 0, retention = 0;
    uint32_t oldestNumber = 0, nextNumber = 1;
    std::vector<RecordSpot> records;
    size_t damaged = 0;
};

// Reads a file in place as ReadLogFile does, keeping only where each sound record lies.
std::optional<LogIndex> IndexLogFile(const Source& source, std::string* error);
// The record at a spot of an indexed file (it may run across the end of the ring).
std::optional<Record> ReadRecordAt(const Source& source, uint32_t offset);

// Reads a whole file. Wrapped rings are followed across the end of the file; a dirty
// header (or a clean one whose end offset misses) yields to the end-of-file record found
// by scanning. Records outside the live range (recovered ones) are not read. nullopt, with
// the reason in *error when given, if the header or the chain of records is broken.
std::optional<Log> ReadLogFile(const std::vector<uint8_t>& bytes, std::string* error);

// A clean, unwrapped file: header, records from offset 48, end-of-file record, zeros up to
// the needed size rounded up to 64 KiB, or to log.maxSize when that is smaller and the
// records fit in it. The header's maximum size is the file's size, as in the files the
// service grows. The oldest and next numbers follow from the first and last records; an empty log
// has oldest 0 and keeps log.nextNumber. Dirty and wrapped flags are cleared.
std::vector<uint8_t> WriteLogFile(const Log& log);

// The same log as a long-running service leaves it: a ring of `size` bytes whose records
// start at `start` and run round the end of the file (a record may be split there), with
// the header's wrapped flag set. With staleDirty the header is marked dirty and lags
// behind (its end offset is the newest record's, its next number that record's own), so
// only the end-of-file record tells the truth. The rest of the ring holds zeros. Throws
// std::length_error when the records and the end-of-file record do not fit.
std::vector<uint8_t> WriteRingFile(const Log& log, size_t size, size_t start, bool staleDirty);

} // namespace w32s::evt
