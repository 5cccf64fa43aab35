// The profile functions: lists, cutting rules, matching, and writes that keep every
// other line of the file as it was.
#include "sim_test.h"

#include <filesystem>
#include <string>
#include <vector>

namespace {

namespace fs = std::filesystem;

using namespace std::string_literals;

// Paths in the simulated Windows namespace; HostPath turns them into real files, which the
// permission test below changes directly.
const std::u16string kIni = u"C:\\Data\\test.ini";
const std::u16string kNewIni = u"C:\\Windows\\new.ini"; // in a folder that exists

// For traces: names in these tests are ASCII.
std::string Utf8Of(const char16_t* s) {
    // Each code unit is narrowed to one char, which is enough for the ASCII names traced here; a
    // null pointer shows as "(null)" as in the journal.
    return s ? std::string(s, s + std::char_traits<char16_t>::length(s)) : "(null)";
}

class ProfileTest : public SimTest {
protected:
    // Reads into a buffer of `size` characters preceded and followed by guard marks, and
    // checks that nothing was written outside it.
    std::u16string Get(const WCHAR* section, const WCHAR* key, const WCHAR* def, DWORD size,
                       DWORD* result, const std::u16string& file = kIni) {
        // Two '#' guards sit on each side of the size characters the function may use, and the
        // call gets a pointer past the first two; with size 0 the guard checked after the call
        // sits where the first character would have been, so writing even a terminator fails the
        // test.
        std::vector<WCHAR> buf(size + 4, u'#');
        *result = GetPrivateProfileStringW(section, key, def, buf.data() + 2, size, file.c_str());
        EXPECT_EQ(buf[0], u'#');
        EXPECT_EQ(buf[1], u'#');
        EXPECT_EQ(buf[size + 2], u'#') << "written past the buffer";
        // Returns all size characters, unused ones still '#', so callers compare only a prefix.
        return std::u16string(buf.data() + 2, size);
    }
    std::u16string GetValue(const WCHAR* section, const WCHAR* key, const WCHAR* def = u"dflt",
                            const std::u16string& file = kIni) {
        DWORD n = 0;
        std::u16string s = Get(section, key, def, 64, &n, file);
        // A 64-character buffer is large enough for every value read here; the result is cut to
        // the count returned.
        return s.substr(0, n);
    }
};

// Two sections with CRLF endings and a blank line closing the first one; the list and value tests
// below count their sizes in characters from it.
const std::string kSample = "[First]\r\n"
                            "alpha=1\r\n"
                            "beta=22\r\n"
                            "\r\n"
                            "[Second]\r\n"
                            "gamma=333\r\n";

// What a list read leaves at the start of the buffer.
struct ListCase {
    const char16_t* section; // null: the section names
    DWORD size;
    DWORD result;
    std::u16string content;
};

// A list that does not fit is cut so the count is size minus two and the buffer still ends in two
// zeros: the full section list "First\0Second\0\0" needs 14 characters and reports 13, so size 13
// gives "First\0Secon\0\0" with 11, and size 2 gives only the two zeros with 0.
TEST_F(ProfileTest, ListsAreCutAndDoubleTerminatedWithSizeMinusTwo) {
    WriteHostFile(kIni, kSample);
    const ListCase cases[] = {
        {nullptr, 64, 13, u"First\0Second\0\0"s},
        {nullptr, 14, 13, u"First\0Second\0\0"s}, // exactly fits
        {nullptr, 13, 11, u"First\0Secon\0\0"s},
        {nullptr, 8, 6, u"First\0\0\0"s}, // cut right after a terminator
        {nullptr, 7, 5, u"First\0\0"s},
        {nullptr, 3, 1, u"F\0\0"s},
        {nullptr, 2, 0, u"\0\0"s},
        {u"First", 64, 11, u"alpha\0beta\0\0"s},
        {u"First", 12, 11, u"alpha\0beta\0\0"s},
        {u"First", 11, 9, u"alpha\0bet\0\0"s},
        {u"First", 4, 2, u"al\0\0"s},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(Utf8Of(c.section) + " size " + std::to_string(c.size));
        DWORD n = 0;
        // A null section asks for section names and a null key asks for the keys of a section.
        std::u16string buf = Get(c.section, nullptr, u"", c.size, &n);
        EXPECT_EQ(n, c.result);
        EXPECT_EQ(buf.substr(0, c.content.size()), c.content);
    }
}

struct ValueCase {
    const char16_t* key;
    const char16_t* def;
    DWORD size;
    DWORD result;
    std::u16string content; // result + 1 characters
    DWORD error;
};

// A value that does not fit is cut to size minus one and ends in one zero with ERROR_MORE_DATA:
// "22" in size 2 gives "2" and 1. A missing key gives the default with ERROR_FILE_NOT_FOUND when
// it fits, but ERROR_MORE_DATA when it is cut.
TEST_F(ProfileTest, ValuesAreCutAndTerminatedWithSizeMinusOne) {
    WriteHostFile(kIni, kSample);
    const ValueCase cases[] = {
        {u"beta", u"", 64, 2, u"22\0"s, ERROR_SUCCESS},
        {u"beta", u"", 3, 2, u"22\0"s, ERROR_SUCCESS},
        {u"beta", u"", 2, 1, u"2\0"s, ERROR_MORE_DATA},
        {u"beta", u"", 1, 0, u"\0"s, ERROR_MORE_DATA},
        {u"none", u"default", 8, 7, u"default\0"s, ERROR_FILE_NOT_FOUND},
        {u"none", u"default", 5, 4, u"defa\0"s, ERROR_MORE_DATA},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(Utf8Of(c.key) + " size " + std::to_string(c.size));
        DWORD n = 0;
        std::u16string buf = Get(u"First", c.key, c.def, c.size, &n);
        EXPECT_EQ(GetLastError(), c.error);
        EXPECT_EQ(n, c.result);
        EXPECT_EQ(buf.substr(0, c.result + 1), c.content);
    }
}

TEST_F(ProfileTest, ZeroSizeWritesNothing) {
    WriteHostFile(kIni, kSample);
    // Starting from 7 proves that a zero count was written, and Get's guard checks prove no
    // terminator was.
    DWORD n = 7;
    Get(u"First", u"alpha", u"", 0, &n);
    EXPECT_EQ(n, 0u);
    Get(nullptr, nullptr, u"", 0, &n);
    EXPECT_EQ(n, 0u);
}

TEST_F(ProfileTest, NamesMatchWithoutRegardToCase) {
    // Section and key are stored as ANSI bytes and looked up with the opposite case, so case
    // folding covers accented letters as well as ASCII.
    WriteHostFile(kIni, "[Hosts]\r\nServer01=Main\r\n[\xC9t\xE9]\r\nCl\xE9=v\r\n");
    EXPECT_EQ(GetValue(u"HOSTS", u"server01"), u"Main");
    EXPECT_EQ(GetValue(u"hosts", u"SERVER01"), u"Main");
    EXPECT_EQ(GetValue(u"\u00E9T\u00C9", u"CL\u00C9"), u"v");
    DWORD n = 0;
    // The list gives the names as they are stored.
    EXPECT_EQ(Get(u"hOsTs", nullptr, u"", 32, &n).substr(0, n + 1), u"Server01\0\0"s);
}

TEST_F(ProfileTest, KeysAndValuesAreTrimmedAndLoseMatchingQuotes) {
    // Spaces and tabs are trimmed from both ends of keys and values, and a value wrapped in
    // matching double or single quotes loses them while keeping the spaces inside; mismatched
    // quotes and a lone quote stay, and a line without '=' is a key with an empty value.
    WriteHostFile(kIni, "[S]\r\n"
                        "  spaced  =   some value \t\r\n"
                        "dq=\"double\"\r\n"
                        "sq='single'\r\n"
                        "mixed=\"mixed'\r\n"
                        "inner=\"  kept  \"\r\n"
                        "empty=\r\n"
                        "quotes=\"\"\r\n"
                        "lone=\"\r\n"
                        "noequals\r\n");
    const std::pair<const char16_t*, std::u16string> cases[] = {
        {u"spaced", u"some value"}, {u"dq", u"double"},      {u"sq", u"single"},
        {u"mixed", u"\"mixed'"},    {u"inner", u"  kept  "}, {u"empty", u""},
        {u"quotes", u""},           {u"lone", u"\""},        {u"noequals", u""},
    };
    for (const auto& [key, value] : cases)
        EXPECT_EQ(GetValue(u"S", key), value) << Utf8Of(key);
    DWORD n = 0;
    // The key list holds the trimmed names in file order, the line without '=' included.
    EXPECT_EQ(Get(u"S", nullptr, u"", 128, &n).substr(0, n + 1),
              u"spaced\0dq\0sq\0mixed\0inner\0empty\0quotes\0lone\0noequals\0\0"s);
}

TEST_F(ProfileTest, CommentLinesAreNotKeys) {
    // A line whose first non-blank character is ';' is skipped both before and inside a section,
    // so even asking for ";hidden" by name gets the default.
    WriteHostFile(kIni, "; leading comment\r\n"
                        "[S]\r\n"
                        ";hidden=1\r\n"
                        "  ; indented=2\r\n"
                        "shown=3\r\n");
    DWORD n = 0;
    EXPECT_EQ(Get(u"S", nullptr, u"", 64, &n).substr(0, n + 1), u"shown\0\0"s);
    EXPECT_EQ(GetValue(u"S", u";hidden"), u"dflt");
    EXPECT_EQ(Get(nullptr, nullptr, u"", 64, &n).substr(0, n + 1), u"S\0\0"s);
}

TEST_F(ProfileTest, MissingFileSectionOrKeyGivesTheDefault) {
    WriteHostFile(kIni, kSample);
    const std::u16string missing = u"C:\\Data\\missing.ini";
    DWORD n = 0;
    // Blanks at the end of the default are trimmed but leading ones are kept: "dflt \t " gives
    // "dflt" and " dflt " gives " dflt"; a null default gives an empty value. A missing file also
    // sets ERROR_FILE_NOT_FOUND.
    EXPECT_EQ(Get(u"First", u"alpha", u"dflt  ", 16, &n, missing).substr(0, n + 1), u"dflt\0"s);
    EXPECT_EQ(GetLastError(), DWORD(ERROR_FILE_NOT_FOUND));
    EXPECT_EQ(GetValue(u"Nowhere", u"alpha", u"dflt \t "), u"dflt");
    EXPECT_EQ(GetValue(u"First", u"nothing", u" dflt "), u" dflt");
    EXPECT_EQ(GetValue(u"First", u"nothing", nullptr), u"");
    // A key list of a missing section is the default, still ending as a list.
    EXPECT_EQ(Get(u"Nowhere", nullptr, u"dflt", 16, &n).substr(0, n + 2), u"dflt\0\0"s);
    // No sections at all: an empty list.
    EXPECT_EQ(Get(nullptr, nullptr, u"dflt", 16, &n, missing).substr(0, 1), u"\0"s);
    EXPECT_EQ(n, 0u);
}

TEST_F(ProfileTest, FileNameWithoutFolderLivesInTheWindowsDirectory) {
    // A bare file name resolves to C:\Windows for both reading and writing, and the new key lands
    // after the last existing one.
    WriteHostFile(u"C:\\Windows\\plain.ini", "[S]\r\nk=windir\r\n");
    DWORD n = 0;
    EXPECT_EQ(Get(u"S", u"k", u"", 16, &n, u"plain.ini").substr(0, n), u"windir");
    ASSERT_TRUE(WritePrivateProfileStringW(u"S", u"k2", u"new", u"plain.ini"));
    EXPECT_EQ(ReadHostFile(u"C:\\Windows\\plain.ini"), "[S]\r\nk=windir\r\nk2=new\r\n");
}

TEST_F(ProfileTest, ReadsAnsiAndUtf16Files) {
    // 0xE9 is é and 0x80 is the euro sign in code page 1252.
    WriteHostFile(kIni, "[S]\r\nname=Caf\xE9 \x80\r\n");
    EXPECT_EQ(GetValue(u"S", u"name"), u"Caf\u00E9 \u20AC");

    // Builds UTF-16 little-endian bytes after an FF FE byte order mark, low byte first.
    std::string utf16 = "\xFF\xFE";
    for (char16_t c : std::u16string(u"[S]\r\nname=\u0416\u20AC\r\n")) {
        utf16 += char(c & 0xFF);
        utf16 += char(c >> 8);
    }
    WriteHostFile(kIni, utf16);
    EXPECT_EQ(GetValue(u"S", u"name"), u"\u0416\u20AC");
    // Written back as UTF-16: characters outside the ANSI code page survive.
    ASSERT_TRUE(WritePrivateProfileStringW(u"S", u"more", u"\u0416", kIni.c_str()));
    EXPECT_EQ(GetValue(u"S", u"more"), u"\u0416");
    EXPECT_EQ(ReadHostFile(kIni).substr(0, 2), "\xFF\xFE");
}

TEST_F(ProfileTest, LineEndingsOfEveryKindSeparateLines) {
    // LF, CR and CRLF each end a line, and a last line without an ending is still read.
    WriteHostFile(kIni, "[S]\na=1\rb=2\r\nc=3");
    EXPECT_EQ(GetValue(u"S", u"a"), u"1");
    EXPECT_EQ(GetValue(u"S", u"b"), u"2");
    EXPECT_EQ(GetValue(u"S", u"c"), u"3");
}

TEST_F(ProfileTest, JournalRecordsTheArguments) {
    DWORD n = 0;
    // The null key is journalled as "(null)", the size in decimal and the file name as passed.
    Get(u"Hosts", nullptr, u"", 10, &n);
    auto calls = w32s::Calls("GetPrivateProfileStringW");
    ASSERT_EQ(calls.size(), 1u);
    EXPECT_EQ(calls[0].Arg("section"), "Hosts");
    EXPECT_EQ(calls[0].Arg("key"), "(null)");
    EXPECT_EQ(calls[0].Arg("size"), "10");
    EXPECT_EQ(calls[0].Arg("file"), "C:\\Data\\test.ini");
}

// ---- Writing ----

TEST_F(ProfileTest, NewFileIsWrittenInTheAnsiCodePage) {
    // A file that does not exist yet is written in the ANSI code page: a character outside it
    // becomes '?' and the euro sign becomes 0x80, so only the é value reads back unchanged.
    ASSERT_TRUE(WritePrivateProfileStringW(u"Hosts", u"SRV", u"Caf\u00E9", kNewIni.c_str()));
    ASSERT_TRUE(WritePrivateProfileStringW(u"Hosts", u"RU", u"\u0416x\u20AC", kNewIni.c_str()));
    EXPECT_EQ(ReadHostFile(kNewIni), "[Hosts]\r\nSRV=Caf\xE9\r\nRU=?x\x80\r\n");
    EXPECT_EQ(GetValue(u"Hosts", u"SRV", u"", kNewIni), u"Caf\u00E9");
}

TEST_F(ProfileTest, ReplacingAValueKeepsEveryOtherLineByteForByte) {
    const std::string before = "; settings\r\n"
                               "[Hosts]\r\n"
                               "  Server01 =  old  \r\n"
                               "other = x\n"
                               "\r\n"
                               "[Tail]\r\n"
                               "server01=untouched\r\n";
    WriteHostFile(kIni, before);
    // Only the matched line is rewritten, as key=value with no blanks and the key spelled as in
    // the file, not as passed; the LF-only line, the comment and the same key in another section
    // keep their bytes, and the last error is ERROR_SUCCESS.
    ASSERT_TRUE(WritePrivateProfileStringW(u"HOSTS", u"SERVER01", u"new", kIni.c_str()));
    EXPECT_EQ(ReadHostFile(kIni), "; settings\r\n"
                                  "[Hosts]\r\n"
                                  "Server01=new\r\n"
                                  "other = x\n"
                                  "\r\n"
                                  "[Tail]\r\n"
                                  "server01=untouched\r\n");
    EXPECT_EQ(GetLastError(), DWORD(ERROR_SUCCESS));
}

TEST_F(ProfileTest, NewKeyGoesAfterTheLastNonBlankLineOfItsSection) {
    // A new key goes after the last non-blank line of its section, comment lines included, and
    // before its trailing blank lines; the section is found without regard to case, and in the
    // final section the key simply goes at the end.
    WriteHostFile(kIni, "[A]\r\na=1\r\n; note\r\n\r\n\r\n[B]\r\nb=2\r\n");
    ASSERT_TRUE(WritePrivateProfileStringW(u"a", u"new", u"v", kIni.c_str()));
    ASSERT_TRUE(WritePrivateProfileStringW(u"B", u"last", u"w", kIni.c_str()));
    EXPECT_EQ(ReadHostFile(kIni),
              "[A]\r\na=1\r\n; note\r\nnew=v\r\n\r\n\r\n[B]\r\nb=2\r\nlast=w\r\n");
}

TEST_F(ProfileTest, NewSectionIsAppendedAtTheEnd) {
    // The last line has no ending: it gets one before the new section.
    WriteHostFile(kIni, "[A]\na=1");
    ASSERT_TRUE(WritePrivateProfileStringW(u"B", u"b", u"2", kIni.c_str()));
    EXPECT_EQ(ReadHostFile(kIni), "[A]\na=1\r\n[B]\r\nb=2\r\n");
    // An empty section gets its first key right after the header.
    WriteHostFile(kIni, "[A]\r\n\r\n[B]\r\n");
    ASSERT_TRUE(WritePrivateProfileStringW(u"A", u"k", u"v", kIni.c_str()));
    EXPECT_EQ(ReadHostFile(kIni), "[A]\r\nk=v\r\n\r\n[B]\r\n");
}

TEST_F(ProfileTest, NullValueDeletesTheKeyAndNullKeyTheSection) {
    // A null value removes the key's line, whatever its case; a null key removes the header and
    // every line up to the next header, comments included.
    WriteHostFile(kIni, "[A]\r\na=1\r\nb=2\r\n[B]\r\nc=3\r\n; c\r\n[C]\r\nd=4\r\n");
    ASSERT_TRUE(WritePrivateProfileStringW(u"A", u"A", nullptr, kIni.c_str()));
    EXPECT_EQ(ReadHostFile(kIni), "[A]\r\nb=2\r\n[B]\r\nc=3\r\n; c\r\n[C]\r\nd=4\r\n");
    ASSERT_TRUE(WritePrivateProfileStringW(u"b", nullptr, nullptr, kIni.c_str()));
    EXPECT_EQ(ReadHostFile(kIni), "[A]\r\nb=2\r\n[C]\r\nd=4\r\n");
    // Deleting what is not there succeeds and creates nothing.
    const std::u16string missing = u"C:\\Data\\none.ini";
    // Deleting a missing key or a section of a missing file succeeds and leaves the file as it was
    // or still absent.
    EXPECT_TRUE(WritePrivateProfileStringW(u"A", u"zz", nullptr, kIni.c_str()));
    EXPECT_TRUE(WritePrivateProfileStringW(u"Z", nullptr, nullptr, missing.c_str()));
    EXPECT_FALSE(HostFileExists(missing));
    EXPECT_EQ(ReadHostFile(kIni), "[A]\r\nb=2\r\n[C]\r\nd=4\r\n");
}

TEST_F(ProfileTest, WriteFailuresReportTheError) {
    // A missing folder fails with ERROR_PATH_NOT_FOUND and is not created along the way.
    EXPECT_FALSE(WritePrivateProfileStringW(u"S", u"k", u"v", u"C:\\NoSuchDir\\x.ini"));
    EXPECT_EQ(GetLastError(), DWORD(ERROR_PATH_NOT_FOUND));
    EXPECT_FALSE(HostFileExists(u"C:\\NoSuchDir"));

    // Writing a file inside folder.ini makes it a directory, so writing the profile there is
    // denied.
    WriteHostFile(u"C:\\Data\\folder.ini\\inside", "");
    EXPECT_FALSE(WritePrivateProfileStringW(u"S", u"k", u"v", u"C:\\Data\\folder.ini"));
    EXPECT_EQ(GetLastError(), DWORD(ERROR_ACCESS_DENIED));

    WriteHostFile(kIni, kSample);
    // The host file is made read-only and then writable again, so that the failure after it can
    // come only from the injected fault.
    fs::permissions(HostPath(kIni), fs::perms::owner_write, fs::perm_options::remove);
    EXPECT_FALSE(WritePrivateProfileStringW(u"First", u"alpha", u"9", kIni.c_str()));
    EXPECT_EQ(GetLastError(), DWORD(ERROR_ACCESS_DENIED));
    fs::permissions(HostPath(kIni), fs::perms::owner_write, fs::perm_options::add);

    w32s::FailCall("WritePrivateProfileStringW", 1, ERROR_WRITE_FAULT);
    EXPECT_FALSE(WritePrivateProfileStringW(u"First", u"alpha", u"9", kIni.c_str()));
    EXPECT_EQ(GetLastError(), DWORD(ERROR_WRITE_FAULT));
    // The faulted write leaves the file's bytes unchanged.
    EXPECT_EQ(ReadHostFile(kIni), kSample);
}

TEST_F(ProfileTest, AFailedReadGivesTheDefault) {
    WriteHostFile(kIni, kSample);
    // The injected fault makes the read give the default and set the error; the read after it is
    // not affected.
    w32s::FailCall("GetPrivateProfileStringW", 1, ERROR_ACCESS_DENIED);
    EXPECT_EQ(GetValue(u"First", u"alpha", u"dflt"), u"dflt");
    EXPECT_EQ(GetLastError(), DWORD(ERROR_ACCESS_DENIED));
    EXPECT_EQ(GetValue(u"First", u"alpha", u"dflt"), u"1");
}

TEST_F(ProfileTest, ValuesWrittenReadBack) {
    ASSERT_TRUE(WritePrivateProfileStringW(u"Hosts", u"A", u"one", kNewIni.c_str()));
    ASSERT_TRUE(WritePrivateProfileStringW(u"Hosts", u"B", u"two", kNewIni.c_str()));
    // A later write with another case replaces the value but keeps the first spelling "A" and the
    // key's place.
    ASSERT_TRUE(WritePrivateProfileStringW(u"hosts", u"a", u"uno", kNewIni.c_str()));
    DWORD n = 0;
    EXPECT_EQ(Get(u"Hosts", nullptr, u"", 32, &n, kNewIni).substr(0, n + 1), u"A\0B\0\0"s);
    EXPECT_EQ(GetValue(u"Hosts", u"A", u"", kNewIni), u"uno");
    EXPECT_EQ(ReadHostFile(kNewIni), "[Hosts]\r\nA=uno\r\nB=two\r\n");
}

// A world's text file is ANSI unless it begins with a byte order mark; the profile
// functions keep each file's encoding when they write it.
TEST_F(ProfileTest, WorldFilesAndWritesKeepTheirEncoding) {
    // World files are ANSI unless they start with a byte order mark: the marked one is stored as
    // UTF-16 little-endian, and in the other the character outside the code page becomes '?'.
    LoadWorld(R"({"files": {
        "C:\\Data\\unicode.ini": "\uFEFF[Hosts]\r\nRU=\u0416\r\n",
        "C:\\Data\\ansi.ini": "[Hosts]\r\nRU=\u0416\u20AC\u00E9\r\n"}})");
    std::string unicode = "\xFF\xFE";
    for (char16_t c : std::u16string(u"[Hosts]\r\nRU=\u0416\r\n")) {
        unicode += char(c & 0xFF);
        unicode += char(c >> 8);
    }
    struct Case {
        std::u16string file;
        std::string bytes;    // as the world wrote it
        std::u16string ru;    // what the profile reads
        std::u16string omega; // U+03A9 written, then read back
        std::string tail;     // how the file ends after the write
    };
    // Each row reads RU, writes U+03A9 and reads it back: the UTF-16 file keeps it and ends with
    // that line in little-endian bytes, while the ANSI file stores '?' for it.
    const Case cases[] = {
        {u"C:\\Data\\unicode.ini", unicode, u"\u0416", u"\u03A9", "O\0=\0\xA9\x03\r\0\n\0"s},
        {u"C:\\Data\\ansi.ini", "[Hosts]\r\nRU=?\x80\xE9\r\n", u"?\u20AC\u00E9", u"?", "O=?\r\n"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(w32s::Utf8(c.file));
        EXPECT_EQ(ReadHostFile(c.file), c.bytes);
        EXPECT_EQ(GetValue(u"Hosts", u"RU", u"", c.file), c.ru);
        ASSERT_TRUE(WritePrivateProfileStringW(u"Hosts", u"O", u"\u03A9", c.file.c_str()));
        EXPECT_EQ(GetValue(u"Hosts", u"O", u"", c.file), c.omega);
        std::string now = ReadHostFile(c.file);
        // The new key is appended, so the file's old bytes must still be its prefix.
        EXPECT_EQ(now.substr(0, c.bytes.size()), c.bytes) << "the lines before are kept";
        // The min keeps substr in range if the file came out shorter than the expected tail.
        EXPECT_EQ(now.substr(now.size() - std::min(now.size(), c.tail.size())), c.tail);
    }
}

} // namespace
