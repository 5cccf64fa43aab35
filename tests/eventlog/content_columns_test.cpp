// Content columns: the field table, the default view and the values of a path.
#include "plugin_fixture.h"
#include "small_world.h"

#include <cstring>

namespace {

class ContentTest : public PluginTest {
protected:
    // Adds a host EDGE whose logs hold settings at their limits. The host list in the world gains
    // a line that shows EDGE as the folder "edge".
    std::string WorldJson() const override {
        std::string w = SmallWorld(R"(, "EDGE": {"logs": {
            "Manual": {"values": {"Retention": 4294967295, "MaxSize": 1023}},
            "Short": {"values": {"Retention": 86399, "RestrictGuestAccess": 2}},
            "Odd": {"values": {"Retention": 4294967200}}}})");
        // 15 is the length of "OFFLINE=offline". The JSON-escaped line break is kept inside the
        // string, so EDGE follows on its own line.
        w.replace(w.find("OFFLINE=offline"), 15, "OFFLINE=offline\\r\\nEDGE=edge");
        return w;
    }
    // The path is copied because the plugin function takes a non-const pointer. Unit, buffer
    // length and flags default to the plain case.
    int Value(const std::u16string& path, int field, void* out, int unit = 0, int maxlen = 64) {
        std::u16string p = path;
        return FsContentGetValueW(p.data(), field, unit, out, maxlen, 0);
    }
};

TEST_F(ContentTest, FieldTable) {
    struct Case {
        int index;
        int type;
        const char* name;
        const char* units;
    } cases[] = {
        {0, ft_numeric_32, "Records", ""},
        {1, ft_datetime, "Newest", ""},
        {2, ft_datetime, "Oldest", ""},
        {3, ft_numeric_64, "MaxSize", "bytes|kbytes|Mbytes"},
        {4, ft_string, "Retention", ""},
        {5, ft_boolean, "Guests", ""},
        {6, ft_nomorefields, nullptr, nullptr},
        {-1, ft_nomorefields, nullptr, nullptr},
    };
    // Indexes 6 and -1 lie outside the table, so their texts are not checked, yet every index, in
    // range or not, reports the edit flag.
    for (const auto& c : cases) {
        char name[64] = "x", units[64] = "x";
        EXPECT_EQ(FsContentGetSupportedField(c.index, name, units, 64), c.type) << c.index;
        if (c.name) {
            EXPECT_STREQ(name, c.name);
            EXPECT_STREQ(units, c.units);
        }
        EXPECT_EQ(FsContentGetSupportedFieldFlags(c.index), contflags_edit);
    }
}

TEST_F(ContentTest, TextsNeverPassTheHostsBuffer) {
    char name[8], units[8];
    std::memset(units, 'z', sizeof units);
    // With a length of 5, four characters and the terminator fit, so "MaxSize" becomes "MaxS".
    // units[5] staying 'z' shows nothing was written past the given length.
    EXPECT_EQ(FsContentGetSupportedField(3, name, units, 5), ft_numeric_64);
    EXPECT_STREQ(name, "MaxS");
    EXPECT_STREQ(units, "byte");
    EXPECT_EQ(units[5], 'z');

    char contents[100], headers[100], widths[100], options[100];
    EXPECT_TRUE(FsContentGetDefaultView(contents, headers, widths, options, 100));
    EXPECT_STREQ(contents, "[=<fs>.Records]\\n[=<fs>.Newest]\\n[=<fs>.Oldest]");
    EXPECT_STREQ(headers, "Records\\nNewest\\nOldest");
    EXPECT_STREQ(widths, "80,30,-45,65,65");
    EXPECT_STREQ(options, "-1|0");
    char small[10];
    std::memset(small, 'z', sizeof small);
    // A length of 6 leaves five characters, "[=<fs", and byte 6 stays untouched.
    FsContentGetDefaultView(small, headers, widths, options, 6);
    EXPECT_STREQ(small, "[=<fs");
    EXPECT_EQ(small[6], 'z');

    char text[4];
    std::memset(text, 'z', sizeof text);
    // A length of 3 cuts the retention text "Every 7 day(s)" to "Ev" plus the terminator.
    EXPECT_EQ(Value(u"\\Application", 4, text, 0, 3), ft_string);
    EXPECT_STREQ(text, "Ev");
    EXPECT_EQ(text[3], 'z');
}

TEST_F(ContentTest, DelayedRequestsDoNoWork) {
    // With CONTENT_DELAYIFSLOW, each of the six fields is deferred before any gathering, which the
    // empty journal confirms.
    for (int field = 0; field < 6; ++field) {
        char buf[64];
        std::u16string p = u"\\Application";
        EXPECT_EQ(FsContentGetValueW(p.data(), field, 0, buf, 64, CONTENT_DELAYIFSLOW), ft_delayed);
    }
    EXPECT_TRUE(w32s::Journal().empty()) << "not one platform call";
    char buf[64];
    std::u16string p = u"\\Application";
    // An unknown field is refused even when a delay was asked for.
    EXPECT_EQ(FsContentGetValueW(p.data(), 6, 0, buf, 64, CONTENT_DELAYIFSLOW), ft_nosuchfield);
}

TEST_F(ContentTest, SixFieldsOfOneLogCostOneGathering) {
    int records = 0, guests = 0;
    FILETIME newest{}, oldest{};
    int64_t size = 0;
    char retention[64];
    EXPECT_EQ(Value(u"\\Application", 0, &records), ft_numeric_32);
    EXPECT_EQ(Value(u"\\APPLICATION", 1, &newest), ft_datetime) << "letter case is ignored";
    EXPECT_EQ(Value(u"\\Application", 2, &oldest), ft_datetime);
    // Unit 1 selects kbytes from "bytes|kbytes|Mbytes", so the size reads 512.
    EXPECT_EQ(Value(u"\\Application", 3, &size, 1), ft_numeric_64);
    EXPECT_EQ(Value(u"\\Application", 4, retention), ft_string);
    EXPECT_EQ(Value(u"\\Application", 5, &guests), ft_boolean);
    EXPECT_EQ(records, 3);
    EXPECT_EQ(newest, FileTimeOf(1767721510)); // 2026-01-06 17:45:10 UTC
    EXPECT_EQ(oldest, FileTimeOf(1767600000)); // 2026-01-05 08:00:00 UTC
    EXPECT_EQ(size, 512);
    EXPECT_STREQ(retention, "Every 7 day(s)");
    EXPECT_EQ(guests, 1);
    // Six fields, including one asked with different letter case, cost one log open, one registry
    // key and one attribute check, so the gathering is cached per log regardless of case.
    EXPECT_EQ(w32s::CallCount("OpenEventLogW"), 1u);
    EXPECT_EQ(w32s::CallCount("RegOpenKeyExW"), 1u);
    EXPECT_EQ(w32s::CallCount("GetFileAttributesW"), 1u) << "a cached path costs no I/O";
}

TEST_F(ContentTest, ValuesOfSettings) {
    struct Case {
        const char16_t* path;
        int unit;
        int64_t size;
        const char* retention;
        int guests;
    } cases[] = {
        {u"\\Security", 0, 131072, "As needed", 0}, {u"\\System", 2, 0, "N/A", 1},
        {u"\\edge\\Manual", 0, 1023, "Manual", 1},  {u"\\edge\\Short", 1, 512, "Every 0 day(s)", 0},
        {u"\\edge\\Odd", 0, 524288, "N/A", 1}, // below -2: no meaning of its own
    };
    // Retention 4294967295 is -1 as a signed 32-bit value and reads "Manual". 86399 seconds
    // divided by 86400 truncates to "Every 0 day(s)". 4294967200 is -96, which reads "N/A".
    // System's size in unit 2, Mbytes, reads 0.
    for (const auto& c : cases) {
        int64_t size = -1;
        char retention[64] = {};
        int guests = -1;
        EXPECT_EQ(Value(c.path, 3, &size, c.unit), ft_numeric_64);
        EXPECT_EQ(size, c.size);
        EXPECT_EQ(Value(c.path, 4, retention), ft_string);
        EXPECT_STREQ(retention, c.retention);
        EXPECT_EQ(Value(c.path, 5, &guests), ft_boolean);
        EXPECT_EQ(guests, c.guests);
    }
}

TEST_F(ContentTest, EmptyLogHasNoTimes) {
    int records = -1;
    FILETIME ft{};
    EXPECT_EQ(Value(u"\\Security", 0, &records), ft_numeric_32);
    EXPECT_EQ(records, 0);
    // A log with no records has no newest or oldest time, so both fields are empty, not zero
    // times.
    EXPECT_EQ(Value(u"\\Security", 1, &ft), ft_fieldempty);
    EXPECT_EQ(Value(u"\\Security", 2, &ft), ft_fieldempty);
}

TEST_F(ContentTest, AFailedGatheringIsAFileErrorOnceThenEmpty) {
    int value;
    // A host folder, the "Add Connection" item and a log on an offline host all fail to gather.
    // The error is reported once, and later requests for any field, on the same or another field,
    // come back empty.
    for (const char16_t* path : {u"\\Build Box", u"\\Add Connection", u"\\offline\\System"}) {
        EXPECT_EQ(Value(path, 0, &value), ft_fileerror);
        EXPECT_EQ(Value(path, 0, &value), ft_fieldempty);
        EXPECT_EQ(Value(path, 5, &value), ft_fieldempty);
    }
}

// What was reached answers, the rest is empty: an unreadable log keeps its settings, a
// host without remote registry its records.
TEST_F(ContentTest, PartlyReachedLogsAnswerWhatWasReached) {
    struct Case {
        const char* fn;
        DWORD error;
        const char16_t* path;
        bool records;
        bool settings;
    } cases[] = {
        {"OpenEventLogW", ERROR_ACCESS_DENIED, u"\\Application", false, true},
        {"RegConnectRegistryW", ERROR_BAD_NETPATH, u"\\Build Box\\System", true, false},
    };
    for (const auto& c : cases) {
        // Makes the named platform call fail with the given error. Records come from the event
        // log, settings from the registry, so each failure empties only one half.
        w32s::FailCall(c.fn, 1, c.error);
        int records = -1;
        FILETIME newest{};
        int64_t size = -1;
        int guests = -1;
        EXPECT_EQ(Value(c.path, 0, &records), c.records ? ft_numeric_32 : ft_fieldempty) << c.fn;
        EXPECT_EQ(Value(c.path, 1, &newest), c.records ? ft_datetime : ft_fieldempty) << c.fn;
        EXPECT_EQ(Value(c.path, 3, &size), c.settings ? ft_numeric_64 : ft_fieldempty) << c.fn;
        EXPECT_EQ(Value(c.path, 5, &guests), c.settings ? ft_boolean : ft_fieldempty) << c.fn;
        if (c.records) {
            EXPECT_EQ(records, 2);
        }
        if (c.settings) {
            EXPECT_EQ(size, 524288);
        }
    }
}

TEST_F(ContentTest, BackupFilesOnTheLocalDiskGiveRecordsOnly) {
    // A backup file given by a disk path has records and times but no registry settings, so fields
    // 3 to 5 are empty.
    std::u16string path = U16(FixturePath("evt/SysEvent.Evt"));
    int records = 0;
    FILETIME oldest{}, newest{};
    int64_t size;
    EXPECT_EQ(Value(path, 0, &records), ft_numeric_32);
    EXPECT_EQ(records, 6063);
    EXPECT_EQ(Value(path, 2, &oldest), ft_datetime);
    EXPECT_EQ(oldest, FileTimeOf(1311748907));
    EXPECT_EQ(Value(path, 1, &newest), ft_datetime);
    EXPECT_EQ(newest, FileTimeOf(1333774681));
    EXPECT_EQ(Value(path, 3, &size), ft_fieldempty);
    EXPECT_EQ(Value(path, 4, &size), ft_fieldempty);
    EXPECT_EQ(Value(path, 5, &size), ft_fieldempty);
}

TEST_F(ContentTest, NarrowRequestsAnswerTheSame) {
    int records = 0;
    char path[] = "\\Build Box\\System";
    // The ANSI entry point gives the same count as the wide one. A length of 4 is exactly one int,
    // and the delay flag is honoured there too.
    EXPECT_EQ(FsContentGetValue(path, 0, 0, &records, 4, 0), ft_numeric_32);
    EXPECT_EQ(records, 2);
    EXPECT_EQ(FsContentGetValue(path, 0, 0, &records, 4, CONTENT_DELAYIFSLOW), ft_delayed);
}

} // namespace
