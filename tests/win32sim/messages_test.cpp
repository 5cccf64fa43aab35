// Message tables, FormatMessageW's inserts and escapes, account names and the locale's
// dates and times.
#include "sim_test.h"

#include <win32sim/sim_network.h>

#include <cstring>
#include <fstream>
#include <string>
#include <vector>

namespace {

// The world has a message DLL, a file that is not a module, and three computers: the local one,
// one that needs a connection and one that can't be reached.
class MessagesTest : public SimTest {
protected:
    // Message IDs are keyed in hex or decimal; BETA's systemRoot is where its ADMIN$ share leads.
    std::string WorldJson() const override {
        return R"({
          "localComputer": "WKS01",
          "files": {"C:\\Windows\\System32\\app.dll": {"messages": {
                        "0xC0000064": "Service %1 failed: %2.%n",
                        "1000": "Plain text"}},
                    "C:\\notes.txt": "not a module"},
          "computers": {
            "WKS01": {"accounts": {"S-1-5-21-1-2-3-1000": "WKS01\\alice"}},
            "BETA": {"needsConnection": true, "systemRoot": "D:\\WINNT",
                     "files": {"D:\\WINNT\\System32\\srv.dll": {"messages": {"7": "On BETA"}}},
                     "accounts": {"S-1-5-21-9-9-9-500": "BETA\\Administrator"}},
            "DOWN": {"reachable": false}
          }
        })";
    }
    // args is taken by value so its data stays valid for the call; on failure the result is
    // "<failed N>" with the last error, so a failure shows up in the comparison instead of as an
    // empty string.
    static std::u16string FromString(const std::u16string& format, std::vector<DWORD_PTR> args,
                                     DWORD extra = 0) {
        WCHAR buf[512];
        DWORD n =
            FormatMessageW(FORMAT_MESSAGE_FROM_STRING | FORMAT_MESSAGE_ARGUMENT_ARRAY | extra,
                           format.c_str(), 0, 0, buf, 512, reinterpret_cast<va_list*>(args.data()));
        // n counts the characters written without the terminator, so the string is built from n.
        return n ? std::u16string(buf, n)
                 : u"<failed " + U16(std::to_string(GetLastError())) + u">";
    }
};

// Packs a string pointer into an argument-array slot; the string must outlive the FormatMessageW
// call.
DWORD_PTR S(const char16_t* s) {
    return reinterpret_cast<DWORD_PTR>(s);
}

TEST_F(MessagesTest, InsertsAndEscapes) {
    struct Case {
        const char16_t* format;
        std::vector<DWORD_PTR> args;
        const char16_t* expected;
    };
    // Width and precision in !...! follow printf: "ab" padded right to 5, left to 4, cut to 1;
    // !*s! takes the width 4 from insert 1 and the string from the next slot; %10 is the tenth
    // argument, not %1 and a 0.
    const Case cases[] = {
        {u"%1 and %2", {S(u"a"), S(u"b")}, u"a and b"},
        {u"%2%1", {S(u"x"), S(u"y")}, u"yx"},
        {u"[%1!5s!][%1!-4s!][%1!.1s!]", {S(u"ab")}, u"[   ab][ab  ][a]"},
        {u"%1!d! %2!x! %3!04u! %4!X!", {DWORD_PTR(-5), 255, 7, 0xBEEF}, u"-5 ff 0007 BEEF"},
        {u"%1!*s!|", {4, S(u"z")}, u"   z|"},
        {u"100%% %%1 a%nb%tc%. d%!%0ignored", {}, u"100% %1 a\r\nb\tc. d!"},
        {u"%10|%1", {S(u"1"), 0, 0, 0, 0, 0, 0, 0, 0, S(u"ten")}, u"ten|1"},
    };
    // Each failure prints the format in UTF-8.
    for (const Case& c : cases)
        EXPECT_EQ(FromString(c.format, c.args), c.expected) << w32s::Utf8(c.format);
    // Ignored inserts pass through as written; the escapes still apply.
    EXPECT_EQ(FromString(u"%1 %2!d! %%%n", {}, FORMAT_MESSAGE_IGNORE_INSERTS), u"%1 %2!d! %\r\n");
    // A malformed insert fails rather than reading past the arguments.
    EXPECT_EQ(FromString(u"%1!q!", {S(u"a")}), u"<failed 87>");
}

TEST_F(MessagesTest, DataFileMessagesWithArgumentArrayAndAllocatedBuffer) {
    // Only LOAD_LIBRARY_AS_DATAFILE loads; flags 0 is refused, as the next test shows.
    HMODULE h =
        LoadLibraryExW(u"C:\\Windows\\System32\\app.dll", nullptr, LOAD_LIBRARY_AS_DATAFILE);
    ASSERT_TRUE(h) << GetLastError();
    // All 99 slots hold an empty string, so any insert from %1 to %99 reads a valid pointer; only
    // %1 and %2 carry text.
    DWORD_PTR args[99];
    for (auto& a : args)
        a = S(u"");
    args[0] = S(u"Spooler");
    // Insert text is copied as it is, so the "%2" inside it is not expanded again.
    args[1] = S(u"%2 stays text");
    WCHAR* text = nullptr;
    // With ALLOCATE_BUFFER the buffer argument is the address of a pointer that receives a
    // LocalAlloc'd buffer, and the size 0 is a minimum.
    DWORD n = FormatMessageW(FORMAT_MESSAGE_FROM_HMODULE | FORMAT_MESSAGE_ARGUMENT_ARRAY |
                                 FORMAT_MESSAGE_ALLOCATE_BUFFER,
                             h, 0xC0000064, 0, reinterpret_cast<WCHAR*>(&text), 0,
                             reinterpret_cast<va_list*>(args));
    ASSERT_EQ(std::u16string(text, n), u"Service Spooler failed: %2 stays text.\r\n");
    EXPECT_EQ(w32s::OpenHandles().size(), 2u) << "the module and the buffer";
    // LocalFree returns null on success, and after it only the module stays open.
    EXPECT_EQ(LocalFree(text), nullptr);

    WCHAR buf[8];
    // 0x64 is only the low part of 0xC0000064, so no message matches.
    EXPECT_EQ(FormatMessageW(FORMAT_MESSAGE_FROM_HMODULE | FORMAT_MESSAGE_IGNORE_INSERTS, h, 0x64,
                             0, buf, 8, nullptr),
              0u)
        << "the full 32-bit ID names the message";
    EXPECT_EQ(GetLastError(), DWORD(ERROR_MR_MID_NOT_FOUND));
    // "Plain text" needs 11 characters with its terminator; 5 is too few, so the call fails and
    // writes no truncated text.
    EXPECT_EQ(FormatMessageW(FORMAT_MESSAGE_FROM_HMODULE | FORMAT_MESSAGE_IGNORE_INSERTS, h, 1000,
                             0, buf, 5, nullptr),
              0u);
    EXPECT_EQ(GetLastError(), DWORD(ERROR_INSUFFICIENT_BUFFER));
    EXPECT_TRUE(FreeLibrary(h));
}

TEST_F(MessagesTest, LoadingDataFilesFailsAsWindowsDoes) {
    struct Case {
        const char16_t* path;
        DWORD flags;
        DWORD error;
    };
    const Case cases[] = {
        {u"C:\\Windows\\System32\\missing.dll", LOAD_LIBRARY_AS_DATAFILE, ERROR_MOD_NOT_FOUND},
        {u"C:\\NoFolder\\x.dll", LOAD_LIBRARY_AS_DATAFILE, ERROR_PATH_NOT_FOUND},
        {u"C:\\notes.txt", LOAD_LIBRARY_AS_DATAFILE, ERROR_BAD_EXE_FORMAT},
        {u"C:\\Windows\\System32\\app.dll", 0, ERROR_INVALID_PARAMETER},
        // Administrative shares want a connection first on this computer.
        {u"\\\\BETA\\ADMIN$\\System32\\srv.dll", LOAD_LIBRARY_AS_DATAFILE, ERROR_ACCESS_DENIED},
        {u"\\\\DOWN\\ADMIN$\\System32\\srv.dll", LOAD_LIBRARY_AS_DATAFILE, ERROR_BAD_NETPATH},
    };
    for (const Case& c : cases) {
        // Clearing the error first keeps a stale code from satisfying the check.
        SetLastError(0);
        EXPECT_EQ(LoadLibraryExW(c.path, nullptr, c.flags), nullptr) << w32s::Utf8(c.path);
        EXPECT_EQ(GetLastError(), c.error) << w32s::Utf8(c.path);
    }
    // Only the remote name is set; connecting to BETA's IPC$ is what lets its ADMIN$ path load.
    NETRESOURCEW res{};
    std::u16string ipc = u"\\\\BETA\\IPC$";
    res.lpRemoteName = ipc.data();
    ASSERT_EQ(WNetAddConnection3W(nullptr, &res, nullptr, nullptr, 0), DWORD(NO_ERROR));
    HMODULE h =
        LoadLibraryExW(u"\\\\BETA\\ADMIN$\\System32\\srv.dll", nullptr, LOAD_LIBRARY_AS_DATAFILE);
    ASSERT_TRUE(h) << GetLastError();
    WCHAR buf[32];
    EXPECT_EQ(FormatMessageW(FORMAT_MESSAGE_FROM_HMODULE | FORMAT_MESSAGE_IGNORE_INSERTS, h, 7, 0,
                             buf, 32, nullptr),
              7u);
    EXPECT_EQ(std::u16string(buf), u"On BETA");
    FreeLibrary(h);
    WNetCancelConnection2W(ipc.c_str(), 0, TRUE);
}

// A binary resource file with one RT_MESSAGETABLE, as windres writes one from an .mc's
// compiled table: blocks of ids, entries of length, flags (1: UTF-16) and text.
std::vector<uint8_t> MessageTableRes() {
    // One block covers IDs 0x40000010 to 0x40000011, and its entries start at offset 16, after the
    // 4-byte block count and the 12-byte block.
    std::vector<uint8_t> table;
    // Little-endian writers, the byte order of the resource file.
    auto put32 = [](std::vector<uint8_t>& v, uint32_t x) {
        for (int i = 0; i < 4; ++i)
            v.push_back(uint8_t(x >> (8 * i)));
    };
    auto put16 = [](std::vector<uint8_t>& v, uint16_t x) {
        v.push_back(uint8_t(x));
        v.push_back(uint8_t(x >> 8));
    };
    const std::u16string texts[] = {u"First %1\r\n", u"Second\r\n"};
    put32(table, 1);
    put32(table, 0x40000010);
    put32(table, 0x40000011);
    put32(table, 16);
    for (const auto& t : texts) {
        // An entry's length covers its 4 bytes of length and flags plus the UTF-16 text and
        // terminator: "Second\r\n" has 8 characters, so 4 + 2 x 9 = 22.
        put16(table, uint16_t(4 + 2 * (t.size() + 1)));
        put16(table, 1);
        for (char16_t c : t)
            put16(table, c);
        put16(table, 0);
    }
    // Byte 4 holds the header size 32, the same value the real entry's header gives below.
    std::vector<uint8_t> res(32, 0); // the empty first entry
    res[4] = 32;
    res[8] = 0xFF, res[9] = 0xFF, res[12] = 0xFF, res[13] = 0xFF;
    // The real entry's header: data size, header size 32, type and name as ordinals, data version,
    // memory flags, language 0x409 (US English), version and characteristics.
    put32(res, uint32_t(table.size()));
    put32(res, 32);
    put16(res, 0xFFFF), put16(res, 11); // RT_MESSAGETABLE
    put16(res, 0xFFFF), put16(res, 1);
    put32(res, 0);
    put16(res, 0x30), put16(res, 0x409);
    put32(res, 0);
    put32(res, 0);
    res.insert(res.end(), table.begin(), table.end());
    // Pads the file to a multiple of 4 bytes.
    while (res.size() % 4)
        res.push_back(0);
    return res;
}

TEST_F(MessagesTest, RealMessageTableResource) {
    auto res = MessageTableRes();
    // Written as a host file, so LoadLibraryExW parses these bytes as a resource file.
    WriteHostFile(u"C:\\Windows\\System32\\real.dll",
                  std::string(reinterpret_cast<const char*>(res.data()), res.size()));
    HMODULE h =
        LoadLibraryExW(u"C:\\Windows\\System32\\real.dll", nullptr, LOAD_LIBRARY_AS_DATAFILE);
    ASSERT_TRUE(h) << GetLastError();
    DWORD_PTR args[1] = {S(u"one")};
    WCHAR buf[64];
    // The IDs are the block's, 0x40000010 and 0x40000011.
    DWORD n = FormatMessageW(FORMAT_MESSAGE_FROM_HMODULE | FORMAT_MESSAGE_ARGUMENT_ARRAY, h,
                             0x40000010, 0, buf, 64, reinterpret_cast<va_list*>(args));
    EXPECT_EQ(std::u16string(buf, n), u"First one\r\n");
    n = FormatMessageW(FORMAT_MESSAGE_FROM_HMODULE | FORMAT_MESSAGE_IGNORE_INSERTS, h, 0x40000011,
                       0, buf, 64, nullptr);
    EXPECT_EQ(std::u16string(buf, n), u"Second\r\n");
    FreeLibrary(h);
}

TEST_F(MessagesTest, AccountNamesOnTheLogsComputer) {
    // The SID the first and last checks expect to resolve as NT AUTHORITY\SYSTEM.
    const std::vector<BYTE> system = {1, 1, 0, 0, 0, 0, 0, 5, 18, 0, 0, 0};
    // Builds revision 1, the sub-authority count, a 6-byte authority ending in 5, then each
    // sub-authority as 4 little-endian bytes.
    auto sid = [](std::vector<uint32_t> subs) {
        std::vector<BYTE> s = {1, BYTE(subs.size()), 0, 0, 0, 0, 0, 5};
        for (uint32_t v : subs)
            for (int i = 0; i < 4; ++i)
                s.push_back(BYTE(v >> (8 * i)));
        return s;
    };
    struct Case {
        const char16_t* computer;
        std::vector<BYTE> sid;
        const char16_t* account; // null: fails with error
        DWORD error;
    };
    // Local SIDs resolve from the world's accounts; BETA's administrator is unknown locally, and
    // asking BETA itself without a connection is denied.
    const Case cases[] = {
        {nullptr, system, u"NT AUTHORITY\\SYSTEM", 0},
        {nullptr, sid({21, 1, 2, 3, 1000}), u"WKS01\\alice", 0},
        {nullptr, sid({21, 9, 9, 9, 500}), nullptr, ERROR_NONE_MAPPED},
        {u"BETA", sid({21, 9, 9, 9, 500}), nullptr, ERROR_ACCESS_DENIED},
        {u"DOWN", system, nullptr, RPC_S_SERVER_UNAVAILABLE},
        {nullptr, {2, 1, 0}, nullptr, ERROR_INVALID_SID},
    };
    for (const Case& c : cases) {
        // LookupAccountSidW takes a non-const SID pointer, so each case works on a copy.
        std::vector<BYTE> s = c.sid;
        WCHAR name[64], domain[64];
        DWORD nName = 64, nDomain = 64;
        SID_NAME_USE use;
        BOOL ok = LookupAccountSidW(c.computer, s.data(), name, &nName, domain, &nDomain, &use);
        // Stops at the first case whose success disagrees and prints the error.
        ASSERT_EQ(ok != FALSE, c.account != nullptr) << GetLastError();
        if (c.account)
            EXPECT_EQ(std::u16string(domain) + u"\\" + name, c.account);
        else
            EXPECT_EQ(GetLastError(), c.error);
    }
    std::vector<BYTE> s = system;
    WCHAR name[3], domain[64];
    DWORD nName = 3, nDomain = 64;
    SID_NAME_USE use;
    // "SYSTEM" needs 7 characters and "NT AUTHORITY" 13, terminators included; both sizes are
    // reported, even the domain's whose buffer was big enough.
    EXPECT_FALSE(LookupAccountSidW(nullptr, s.data(), name, &nName, domain, &nDomain, &use));
    EXPECT_EQ(GetLastError(), DWORD(ERROR_INSUFFICIENT_BUFFER));
    EXPECT_EQ(nName, 7u);
    EXPECT_EQ(nDomain, 13u);
}

TEST_F(MessagesTest, DatesAndTimesOfTheUsersLocale) {
    // April 7, 2012 at 16:05:09; wDayOfWeek is 0, yet the long date says Saturday, so the weekday
    // comes from the date.
    SYSTEMTIME st{2012, 4, 0, 7, 16, 5, 9, 0};
    struct Case {
        bool date;
        DWORD flags;
        const char16_t* picture;
        const char16_t* expected;
    };
    const Case cases[] = {
        {true, DATE_SHORTDATE, nullptr, u"4/7/2012"},
        {true, DATE_LONGDATE, nullptr, u"Saturday, April 7, 2012"},
        {true, 0, u"yyyy-MM-dd 'of' ddd MMM yy", u"2012-04-07 of Sat Apr 12"},
        {false, 0, nullptr, u"4:05:09 PM"},
        {false, TIME_NOSECONDS, nullptr, u"4:05 PM"},
        {false, TIME_FORCE24HOURFORMAT, nullptr, u"16:05:09"},
        {false, 0, u"HH'h'mm", u"16h05"},
    };
    for (const Case& c : cases) {
        WCHAR buf[64];
        int n = c.date ? GetDateFormatW(LOCALE_USER_DEFAULT, c.flags, &st, c.picture, buf, 64)
                       : GetTimeFormatW(LOCALE_USER_DEFAULT, c.flags, &st, c.picture, buf, 64);
        ASSERT_GT(n, 0) << GetLastError();
        EXPECT_EQ(std::u16string(buf), c.expected);
        // The count includes the terminator: "4/7/2012" returns 9.
        EXPECT_EQ(size_t(n), std::u16string(c.expected).size() + 1);
    }
    WCHAR small[4];
    // The short date needs 9 characters, so 4 fails; with no buffer the call returns that size.
    EXPECT_EQ(GetDateFormatW(LOCALE_USER_DEFAULT, 0, &st, nullptr, small, 4), 0);
    EXPECT_EQ(GetLastError(), DWORD(ERROR_INSUFFICIENT_BUFFER));
    EXPECT_EQ(GetDateFormatW(LOCALE_USER_DEFAULT, 0, &st, nullptr, nullptr, 0), 9);
    SYSTEMTIME bad = st;
    // February 30 doesn't exist, so the date is refused.
    bad.wMonth = 2, bad.wDay = 30;
    EXPECT_EQ(GetDateFormatW(LOCALE_USER_DEFAULT, 0, &bad, nullptr, small, 4), 0);
    EXPECT_EQ(GetLastError(), DWORD(ERROR_INVALID_PARAMETER));
}

} // namespace
