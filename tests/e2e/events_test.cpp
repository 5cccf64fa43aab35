// wfxhost events: the viewer's reading code on the command line, checked against libevt's
// evtexport (an independent reader) on the shared fixture and on dirty, wrapped files, and
// through the plugin on the demo world.
#include "evt/evt_format.h"

#include "shell_run.h"

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include <cstdio>
#include <ctime>
#include <filesystem>
#include <fstream>
#include <iomanip>
#include <map>
#include <sstream>
#include <string>
#include <sys/wait.h>
#include <unistd.h>
#include <vector>

namespace {

namespace fs = std::filesystem;
namespace evt = w32s::evt;
using Json = nlohmann::json;

// Tests that compare against evtexport skip when this tool is absent.
const char kEvtexport[] = "/usr/bin/evtexport";
const std::string kFixture = std::string(LEDGERLY_FIXTURES_DIR) + "/evt/SysEvent.Evt";

// What evtexport says of one record.
struct Exported {
    std::string time, source;
    // The full event identifier, read from hex with its qualifier bits above bit 16; the
    // comparisons split it with & 0xFFFF and >> 16.
    unsigned id = 0;
    std::vector<std::string> strings;
};

// "Jul 27, 2011 06:41:47 UTC" as "2011-07-27T06:41:47Z".
std::string IsoFromLibevt(const std::string& text) {
    // A zeroed tm, so fields the format does not parse stay 0; the trailing " UTC" is not read.
    std::tm tm{};
    std::istringstream in(text);
    in >> std::get_time(&tm, "%b %d, %Y %H:%M:%S");
    char buf[32];
    std::strftime(buf, sizeof buf, "%Y-%m-%dT%H:%M:%SZ", &tm);
    return buf;
}

// evtexport's records by number. A string is printed as it is: one that holds a line
// break runs over several lines, up to the next string or the blank line before the next
// record.
std::map<unsigned, Exported> Evtexport(const std::string& file) {
    int exitCode = 0;
    std::string out =
        Capture(std::string(kEvtexport) + " " + Quote(file) + " 2>/dev/null", &exitCode);
    // All lines are held first, because a string may continue over the lines that follow it.
    std::vector<std::string> lines;
    std::istringstream in(out);
    for (std::string line; std::getline(in, line);)
        lines.push_back(line);
    // The text after the first "\t: ", or an empty string when the line has none.
    auto value = [](const std::string& l) {
        size_t at = l.find("\t: "); // the name, tabs, ": ", the value
        return at == std::string::npos ? std::string() : l.substr(at + 3);
    };
    // True past the last line, at a new "String: " line, or at a blank line that is last or
    // followed by "Event number". A blank line inside a string therefore stays in it: "String: a",
    // "", "b", "", "Event number" gives "a\n\nb".
    auto endsString = [&](size_t i) {
        return i >= lines.size() || lines[i].rfind("String: ", 0) == 0 ||
               (lines[i].empty() &&
                (i + 1 >= lines.size() || lines[i + 1].rfind("Event number", 0) == 0));
    };
    std::map<unsigned, Exported> records;
    Exported* cur = nullptr;
    for (size_t i = 0; i < lines.size(); ++i) {
        const std::string& line = lines[i];
        // operator[] creates the record's entry. Lines before the first record are skipped because
        // cur is still null.
        if (line.rfind("Event number", 0) == 0)
            cur = &records[unsigned(std::stoul(value(line)))];
        else if (!cur)
            continue;
        else if (line.rfind("Creation time", 0) == 0)
            cur->time = IsoFromLibevt(value(line));
        else if (line.rfind("Source name", 0) == 0)
            cur->source = value(line);
        else if (line.rfind("Event identifier", 0) == 0)
            cur->id = unsigned(std::stoul(value(line), nullptr, 16));
        else if (line.rfind("String: ", 0) == 0) {
            std::string s = value(line);
            // Lines are joined with "\n" and i is advanced past them, so the outer loop resumes
            // after the string.
            while (!endsString(i + 1))
                s += "\n" + lines[++i];
            cur->strings.push_back(s);
        }
    }
    return records;
}

// Each test works in its own temporary folder named from the process ID and the test name; it is
// kept when the test fails so its state and stderr can be looked at.
class EventsTest : public ::testing::Test {
protected:
    void SetUp() override {
        const auto* info = ::testing::UnitTest::GetInstance()->current_test_info();
        m_dir = fs::temp_directory_path() /
                ("ledgerly-events-" + std::to_string(getpid()) + "-" + info->name());
        fs::remove_all(m_dir);
        fs::create_directories(m_dir);
    }
    void TearDown() override {
        if (!HasFailure())
            fs::remove_all(m_dir);
    }

    // One run on the demo world; the output as text (CSV, or JSON when asked).
    std::string Run(const std::vector<std::string>& args, int* exitCode) {
        // Module, demo world and the test's own state folder come first, then "events" and the
        // quoted arguments. Stderr goes to a file that Stderr() reads back.
        std::string cmd = Quote(WFXHOST_PATH) + " --module " + Quote(LEDGERLY_MODULE_PATH) +
                          " --world " +
                          Quote(std::string(LEDGERLY_EXAMPLES_DIR) + "/demo-world.json") +
                          " --state " + Quote((m_dir / "state").string()) + " events";
        for (const auto& a : args)
            cmd += " " + Quote(a);
        return Capture(cmd + " 2>" + Quote((m_dir / "stderr").string()), exitCode);
    }
    Json Events(std::vector<std::string> args, int expectExit = 0) {
        args.push_back("--json");
        int exitCode = -1;
        std::string out = Run(args, &exitCode);
        EXPECT_EQ(exitCode, expectExit) << Stderr();
        // The parse does not throw; a discarded value flags bad output, and it is still returned,
        // so the caller's checks fail instead of aborting.
        Json j = Json::parse(out, nullptr, false);
        EXPECT_FALSE(j.is_discarded()) << out;
        return j;
    }
    std::string Stderr() {
        std::ifstream in(m_dir / "stderr");
        std::stringstream ss;
        ss << in.rdbuf();
        return ss.str();
    }
    std::string WriteFile(const std::string& name, const std::vector<uint8_t>& bytes) {
        fs::path p = m_dir / name;
        std::ofstream(p, std::ios::binary)
            .write(reinterpret_cast<const char*>(bytes.data()), std::streamsize(bytes.size()));
        return p.string();
    }

    // Every record wfxhost lists agrees with evtexport's: number, time, source, ID, inserts;
    // the list runs from the highest number down.
    void ExpectAgreesWithEvtexport(const std::string& file, size_t expected) {
        // GTEST_SKIP marks the test skipped and returns from this helper only.
        if (!fs::exists(kEvtexport))
            GTEST_SKIP() << "libevt-utils is not installed";
        auto exported = Evtexport(file);
        ASSERT_EQ(exported.size(), expected);
        Json j = Events({file});
        EXPECT_EQ(j["total"], expected);
        EXPECT_EQ(j["matched"], expected);
        ASSERT_EQ(j["records"].size(), expected);
        // Starting at UINT32_MAX lets the first number pass; the strict less-than then requires
        // descending numbers with no repeats.
        unsigned previous = UINT32_MAX;
        for (const Json& r : j["records"]) {
            unsigned number = r["number"];
            EXPECT_LT(number, previous);
            previous = number;
            auto it = exported.find(number);
            ASSERT_NE(it, exported.end()) << number;
            SCOPED_TRACE("record " + std::to_string(number));
            EXPECT_EQ(r["time"], it->second.time);
            EXPECT_EQ(r["source"], it->second.source);
            // For example, identifier 0x40001B6C must show as id 7020 and qualifiers 0x4000.
            EXPECT_EQ(r["id"], it->second.id & 0xFFFF);
            EXPECT_EQ(r["qualifiers"], it->second.id >> 16);
            EXPECT_EQ(r["strings"], Json(it->second.strings));
        }
    }

    fs::path m_dir;
};

TEST_F(EventsTest, SharedFixtureAgreesWithEvtexport) {
    ExpectAgreesWithEvtexport(kFixture, 6063);
}

// Numbers first..first+count-1 with varied fields. Every third number gets the 0xC0000000 bits and
// type 1; sources alternate; n % 4 inserts and n % 9 data bytes, so empty lists occur. For n =
// 501: 0xC0000000 | 7006, type 1, Service Control Manager, one insert with five x's, six data
// bytes.
evt::Log GeneratedLog(uint32_t first, uint32_t count) {
    evt::Log log;
    for (uint32_t n = first; n < first + count; ++n) {
        evt::Record r;
        r.number = n;
        r.timeGenerated = 1700000000 + n * 61;
        r.timeWritten = r.timeGenerated + 1;
        r.eventId = (n % 3 ? 0x40000000u : 0xC0000000u) | (7000 + n % 11);
        r.type = n % 3 ? 4 : 1;
        r.source = n % 2 ? u"Service Control Manager" : u"Tcpip";
        r.computer = u"WKS01";
        for (uint32_t i = 0; i < n % 4; ++i)
            r.strings.push_back(u"insert " + std::u16string(1, u'a' + i) + u" of " +
                                std::u16string(n % 7 + 1, u'x'));
        r.data.assign(n % 9, uint8_t(n));
        log.records.push_back(r);
    }
    log.nextNumber = first + count;
    return log;
}

TEST_F(EventsTest, DirtyAndWrappedFilesAgreeWithEvtexport) {
    const evt::Log log = GeneratedLog(500, 300);
    // The 40-byte end record plus every encoded record; the header's 48 and 4096 spare bytes are
    // then added for the file size.
    size_t used = 40;
    for (const auto& r : log.records)
        used += evt::EncodeRecord(r).size();
    const size_t size = 48 + used + 4096;
    // The records run round the file's end, split at it, behind a stale dirty header.
    ExpectAgreesWithEvtexport(
        WriteFile("dirty.evt", evt::WriteRingFile(log, size, size - 5000, true)), 300);
    ExpectAgreesWithEvtexport(
        WriteFile("wrapped.evt", evt::WriteRingFile(log, size, size / 2, false)), 300);
}

TEST_F(EventsTest, CountAndFiltersKeepTheViewersOrder) {
    // Figures of the fixture, counted independently from evtexport's records.
    if (!fs::exists(kEvtexport))
        GTEST_SKIP() << "libevt-utils is not installed";
    auto exported = Evtexport(kFixture);
    // Counts exported records that match pred, giving each filter's expected total independently
    // of wfxhost.
    auto countIf = [&](auto pred) {
        size_t n = 0;
        for (auto& [number, r] : exported)
            n += pred(number, r);
        return n;
    };
    // Without filters, --count 3 gives the three highest numbers while total and matched stay at
    // the full count.
    Json first = Events({kFixture, "--count", "3"});
    EXPECT_EQ(first["total"], 6063);
    EXPECT_EQ(first["matched"], 6063);
    ASSERT_EQ(first["records"].size(), 3u);
    EXPECT_EQ(first["records"][0]["number"], 7454);
    EXPECT_EQ(first["records"][2]["number"], 7452);

    struct Case {
        std::vector<std::string> args;
        size_t matched;
    };
    // The lower-case source must still match the exact-case name, the ID compares the low 16 bits,
    // and the date range is counted by the month prefix of the time. The last case expects 2.
    const Case cases[] = {
        {{"--source", "service control manager"}, countIf([](unsigned, const Exported& r) {
             return r.source == "Service Control Manager";
         })},
        {{"--id", "7036"},
         countIf([](unsigned, const Exported& r) { return (r.id & 0xFFFF) == 7036; })},
        {{"--since", "2012-01-01", "--until", "2012-01-31"},
         countIf([](unsigned, const Exported& r) { return r.time.rfind("2012-01-", 0) == 0; })},
        {{"--id", "7036", "--since", "2012-04-07T04:58:00Z"}, 2},
    };
    for (const Case& c : cases) {
        std::vector<std::string> args = {kFixture, "--count", "5"};
        args.insert(args.end(), c.args.begin(), c.args.end());
        Json j = Events(args);
        // args[3] is the first filter flag, after the file, "--count" and "5".
        SCOPED_TRACE(args[3]);
        EXPECT_GT(c.matched, 0u);
        EXPECT_EQ(j["total"], 6063);
        EXPECT_EQ(j["matched"], c.matched);
        // The records list is capped by --count 5 while matched keeps the full figure.
        EXPECT_EQ(j["records"].size(), std::min<size_t>(5, c.matched));
    }
    // A comma list of types; every record returned must be one of them. With no --count, all
    // matched records are returned.
    Json errors = Events({kFixture, "--type", "error,warning"});
    size_t nErrors = 0;
    for (const Json& r : errors["records"])
        nErrors += r["type"] == "Error" || r["type"] == "Warning";
    EXPECT_EQ(nErrors, errors["records"].size());
    EXPECT_EQ(errors["matched"], errors["records"].size());

    // Each invalid value must end with a non-zero exit and a message prefixed "wfxhost:".
    for (const auto& bad : std::vector<std::vector<std::string>>{
             {"--type", "fatal"}, {"--since", "yesterday"}, {"--id", "70000"}, {"--count", "-1"}}) {
        int exitCode = 0;
        std::vector<std::string> args = {kFixture};
        args.insert(args.end(), bad.begin(), bad.end());
        Run(args, &exitCode);
        EXPECT_NE(exitCode, 0) << bad[0];
        EXPECT_NE(Stderr().find("wfxhost:"), std::string::npos) << bad[0];
    }
}

TEST_F(EventsTest, CsvHasAHeaderAndQuotesWhatNeedsIt) {
    int exitCode = -1;
    std::string csv = Run({kFixture, "--count", "2", "--source", "DCOM", "--csv"}, &exitCode);
    ASSERT_EQ(exitCode, 0) << Stderr();
    ASSERT_EQ(csv.rfind("number,time,written,type,source,id,qualifiers,category,user,computer,"
                        "message,strings,data\r\n",
                        0),
              0u)
        << csv;
    // The second row starts after the first row's closing CR LF: quoted line breaks are
    // inside fields.
    size_t rows = 0;
    bool quoted = false;
    // Counts CR LF only outside quotes. A doubled quote toggles twice and leaves the state
    // unchanged, so the header plus two rows gives 3.
    for (size_t i = 0; i < csv.size(); ++i) {
        if (csv[i] == '"')
            quoted = !quoted;
        else if (!quoted && csv.compare(i, 2, "\r\n") == 0)
            ++rows;
    }
    EXPECT_EQ(rows, 3u) << csv;
    EXPECT_NE(csv.find("\"\"DCOM\"\""), std::string::npos) << "quotes doubled inside a field";
}

TEST_F(EventsTest, NotALogFails) {
    // A file that begins with these signature bytes and a missing path must both exit with 1, an
    // "error" member and "cannot open".
    std::string newer = WriteFile("newer.evt", {'E', 'l', 'f', 'F', 'i', 'l', 'e', 0, 1, 2, 3});
    for (const std::string& path : {newer, (m_dir / "missing.evt").string()}) {
        Json j = Events({path}, 1);
        EXPECT_TRUE(j.contains("error")) << j;
        EXPECT_NE(Stderr().find("cannot open"), std::string::npos);
    }
}

// A plugin path is read as F3 reads it: the plugin copies a reference file into the
// temporary folder, and the live log it names is read, with its real messages.
TEST_F(EventsTest, PluginPathsReadTheLiveLog) {
    Json system = Events({"\\System", "--count", "2"});
    EXPECT_EQ(system["path"], "\\System");
    EXPECT_EQ(system["total"], 3003);
    ASSERT_EQ(system["records"].size(), 2u);
    EXPECT_EQ(system["records"][0]["number"], 3003);
    EXPECT_EQ(system["records"][0]["message"],
              "User Logon Notification for Customer Experience Improvement Program");
    EXPECT_EQ(system["records"][1]["message"],
              "Microsoft (R) Windows (R) 10.00. 19045 Multiprocessor Free 0.");
    // The copy fetched into the simulated local computer's temporary folder must be gone
    // afterwards.
    EXPECT_TRUE(fs::is_empty(m_dir / "state" / "computers" / "WKS042" / "C" / "Users" / "jmorgan" /
                             "AppData" / "Local" / "Temp"))
        << "what F3 fetched is gone";

    Json remote = Events({"\\Build Box\\System", "--type", "information", "--count", "1"});
    EXPECT_EQ(remote["total"], 900);
    ASSERT_EQ(remote["records"].size(), 1u);
    EXPECT_EQ(remote["records"][0]["computer"], "BETA");

    // The unreachable host must exit with 1 and report lastError 1722.
    Json down = Events({"\\Old Server\\System"}, 1);
    EXPECT_EQ(down["lastError"], 1722);
    EXPECT_NE(Stderr().find("the computer does not answer"), std::string::npos) << Stderr();

    // A reference file given as a local file opens the same live log.
    std::u16string ref = u"BETA";
    // Computer name, NUL, log name, NUL. The NULs are appended one by one because a literal would
    // stop at the first one; ref.size() * 2 gives the UTF-16 byte count.
    ref += u'\0';
    ref += u"System";
    ref += u'\0';
    std::string path = WriteFile(
        "BETA.System.evt",
        std::vector<uint8_t>(reinterpret_cast<const uint8_t*>(ref.data()),
                             reinterpret_cast<const uint8_t*>(ref.data()) + ref.size() * 2));
    Json byFile = Events({path, "--count", "1"});
    EXPECT_EQ(byFile["total"], 900);
    // The record read through the file must equal the one read through the plugin path.
    EXPECT_EQ(byFile["records"][0], remote["records"][0]);
}

} // namespace
