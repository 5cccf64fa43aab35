// wfxhost on the demo world: what a user of the command-line host sees, read from its
// --json output and exit code.
#include "shell_run.h"

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include <algorithm>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <regex>
#include <sstream>
#include <string>
#include <sys/wait.h>
#include <unistd.h>
#include <vector>

namespace {

namespace fs = std::filesystem;
using Json = nlohmann::json;

// Copy tests compare record counts with this tool only when the file exists, so the suite also
// runs without it.
const char kEvtinfo[] = "/usr/bin/evtinfo";

// The number of records libevt finds in an EVT file (-1 when it cannot read it).
long EvtinfoRecords(const fs::path& file) {
    // The exit code is filled in by Capture, and stderr is merged into stdout, so error text
    // cannot be mistaken for a count.
    int exitCode = 0;
    std::string out =
        Capture(std::string(kEvtinfo) + " " + Quote(file.string()) + " 2>&1", &exitCode);
    std::smatch m;
    // A nonzero exit or output without a "Number of records : N" line gives -1. Otherwise the
    // first group of digits after the colon is converted by stol.
    if (exitCode != 0 || !std::regex_search(out, m, std::regex(R"(Number of records\s*:\s*(\d+))")))
        return -1;
    return std::stol(m[1]);
}

// exitCode stays -1 when the command did not exit normally, json is a discarded value when stdout
// was not JSON, and err holds everything the host wrote to stderr.
struct HostRun {
    int exitCode = -1;
    Json json;
    std::string err;
};

// The demo world's figures (examples/demo-world.json): every run shows the same.
struct Entry {
    std::string name;
    bool dir;
    uint64_t size;
    const char* time; // null: the no-time marker
};
// Shared by the root listing's System row and the Newest column of the columns test, so both must
// report the same time.
const char kSystemNewest[] = "2026-03-16T07:58:04Z";
// Folders are stamped with the current time in UTC.
const char kFolderTime[] = "2026-03-16T09:30:00Z";
// The listing is compared as one JSON array, so the order, the name, the kind, the size and the
// time of each of the eight rows must all match.
const std::vector<Entry> kRoot = {
    {"Application", false, 2403, "2026-03-16T08:12:44Z"},
    {"Security", false, 3602, "2026-03-16T07:58:02Z"},
    {"System", false, 3003, kSystemNewest},
    // Empty: no time, never the entry before's.
    {"Windows PowerShell", false, 0, nullptr},
    {"alpha", true, 0, kFolderTime},
    {"Build Box", true, 0, kFolderTime},
    {"Old Server", true, 0, kFolderTime},
    {"Add Connection", false, 0, nullptr},
};

// Builds rows with the same keys the host prints. A null time becomes JSON null, and the rows
// compare equal with nlohmann's ==, whatever the key order.
Json Entries(const std::vector<Entry>& entries) {
    Json list = Json::array();
    for (const auto& e : entries)
        list.push_back({{"name", e.name},
                        {"dir", e.dir},
                        {"size", e.size},
                        {"time", e.time ? Json(e.time) : Json(nullptr)}});
    return list;
}

class WfxhostTest : public ::testing::Test {
protected:
    // Each test gets a directory named after the process id and the test name, so concurrent runs
    // and different tests do not share state.
    void SetUp() override {
        const auto* info = ::testing::UnitTest::GetInstance()->current_test_info();
        m_dir = fs::temp_directory_path() /
                ("ledgerly-e2e-" + std::to_string(getpid()) + "-" + info->name());
        // Clears what a failed earlier run left behind; TearDown keeps the directory when a test
        // fails.
        fs::remove_all(m_dir);
        fs::create_directories(m_dir / "out");
        // canonical needs the path to exist, so it runs after create_directories. It resolves
        // symlinks, such as a linked temp directory, so that paths in the host's output compare
        // equal.
        m_dir = fs::canonical(m_dir); // the host sees the physical current directory
    }
    void TearDown() override {
        if (!HasFailure())
            fs::remove_all(m_dir);
    }

    // One wfxhost run on the demo world in this test's state directory; relative local
    // names are relative to the test's directory.
    HostRun Host(const std::vector<std::string>& args) {
        // The host runs from the test's directory, so relative names like "out/System" resolve
        // there. Every part is quoted with Quote, so paths with spaces or quotes pass as single
        // words.
        std::string cmd = "cd " + Quote(m_dir.string()) + " && " + Quote(WFXHOST_PATH) +
                          " --module " + Quote(LEDGERLY_MODULE_PATH) + " --world " +
                          Quote(std::string(LEDGERLY_EXAMPLES_DIR) + "/demo-world.json") +
                          " --state " + Quote((m_dir / "state").string()) + " --json";
        for (const auto& a : args)
            cmd += " " + Quote(a);
        // stderr goes to a file, so stdout holds only the JSON that is parsed below.
        cmd += " 2>" + Quote((m_dir / "stderr").string());
        HostRun r;
        std::string out = Capture(cmd, &r.exitCode);
        // Parsing without exceptions turns bad output into a discarded value. The failure is
        // reported, and the run is still returned so the caller's own checks show what else went
        // wrong.
        r.json = Json::parse(out, nullptr, false);
        EXPECT_FALSE(r.json.is_discarded()) << cmd << "\n" << out;
        std::ifstream err(m_dir / "stderr");
        std::stringstream ss;
        ss << err.rdbuf();
        r.err = ss.str();
        return r;
    }

    fs::path m_dir;
};

TEST_F(WfxhostTest, RootNameAndRefusalWithoutTheHostWindow) {
    HostRun ok = Host({"rootname"});
    EXPECT_EQ(ok.exitCode, 0) << ok.err;
    EXPECT_EQ(ok.json, Json({{"rootname", "Ledgerly"}}));

    HostRun refused = Host({"--no-host-window", "rootname"});
    EXPECT_NE(refused.exitCode, 0);
    // value() falls back to 0 when the key is absent, so a missing lastError fails the comparison
    // instead of throwing.
    EXPECT_EQ(refused.json.value("lastError", 0), 1114);
    EXPECT_NE(refused.err.find("1114"), std::string::npos) << refused.err;
}

// Beyond the rows, a clean listing has a null lastError and an empty messages array.
TEST_F(WfxhostTest, RootListsLocalLogsThenKnownHostsThenAddConnection) {
    HostRun r = Host({"ls", "\\"});
    EXPECT_EQ(r.exitCode, 0) << r.err;
    EXPECT_EQ(r.json["path"], "\\");
    EXPECT_EQ(r.json["entries"], Entries(kRoot));
    EXPECT_TRUE(r.json["lastError"].is_null());
    EXPECT_EQ(r.json["messages"], Json::array());
}

TEST_F(WfxhostTest, HostFolders) {
    // Each host log is a file with a time, and its size equals its record count, as compared
    // below.
    HostRun beta = Host({"ls", "\\Build Box\\"});
    EXPECT_EQ(beta.exitCode, 0) << beta.err;
    std::vector<std::pair<std::string, uint64_t>> logs;
    for (const auto& e : beta.json["entries"]) {
        EXPECT_FALSE(e["dir"].get<bool>());
        EXPECT_TRUE(e["time"].is_string());
        logs.emplace_back(e["name"], e["size"]);
    }
    EXPECT_EQ(logs, (decltype(logs){{"Application", 1800},
                                    {"Security", 2500},
                                    {"System", 900},
                                    {"Windows PowerShell", 240}}));

    // An unknown host gives a nonzero exit, no entries, lastError 5, exactly one message and one
    // line on stderr.
    HostRun nobody = Host({"ls", "\\Nobody\\"});
    EXPECT_NE(nobody.exitCode, 0);
    EXPECT_EQ(nobody.json["entries"], Json::array());
    EXPECT_EQ(nobody.json["lastError"], 5);
    EXPECT_EQ(nobody.json["messages"],
              Json::parse(R"([{"caption": "ledgerly", "text": "Cannot connect to Nobody."}])"));
    EXPECT_EQ(std::count(nobody.err.begin(), nobody.err.end(), '\n'), 1) << nobody.err;
}

TEST_F(WfxhostTest, CopyOfALocalLogThenExistsThenOverwrite) {
    // The host appends ".Local.evt" to the given name "out/System", so all three steps write to
    // this one file.
    const fs::path target = m_dir / "out" / "System.Local.evt";
    struct Step {
        std::vector<std::string> args;
        int result;
        Json progress;
    } steps[] = {
        // A relative local name is made absolute, as the file manager passes full names.
        {{"get", "\\System", "out/System"}, 0, Json::array({0, 100})},
        {{"get", "\\System", "out/System"}, 1, Json::array({0})},
        // The first call reports 0 and finds the file; the second, with
        // FS_COPYFLAGS_OVERWRITE, copies.
        {{"get", "--overwrite", "\\System", "out/System"}, 0, Json::array({0, 0, 100})},
    };
    for (const auto& s : steps) {
        SCOPED_TRACE(s.args[1]);
        // A missing file starts at the minimum time, so the first step's copy counts as a change.
        fs::file_time_type before =
            fs::exists(target) ? fs::last_write_time(target) : fs::file_time_type::min();
        HostRun r = Host(s.args);
        // Result 0 and exit code 0 must go together, and a nonzero result must fail the run.
        EXPECT_EQ(r.exitCode == 0, s.result == 0) << r.err;
        EXPECT_EQ(r.json["result"], s.result);
        EXPECT_EQ(r.json["local"], target.string());
        EXPECT_EQ(r.json["progress"], s.progress);
        ASSERT_TRUE(fs::exists(target));
        // The file's time moves only when a copy happened. In the second step the file already
        // exists, result 1 is reported, and the file is left untouched.
        EXPECT_EQ(fs::last_write_time(target) != before, s.result == 0);
        if (fs::exists(kEvtinfo)) {
            EXPECT_EQ(EvtinfoRecords(target), 3003);
        }
    }
}

// The copy of a known host's log is named after the computer, BETA, and not after the folder name
// "Build Box".
TEST_F(WfxhostTest, CopyOfAKnownHostsLogIsNamedAfterItsComputer) {
    HostRun r = Host({"get", "\\Build Box\\Application", (m_dir / "out" / "Application").string()});
    EXPECT_EQ(r.exitCode, 0) << r.err;
    EXPECT_EQ(r.json["result"], 0);
    const fs::path target = m_dir / "out" / "Application.BETA.evt";
    EXPECT_EQ(r.json["local"], target.string());
    ASSERT_TRUE(fs::exists(target));
    if (fs::exists(kEvtinfo)) {
        EXPECT_EQ(EvtinfoRecords(target), 1800);
    }
}

TEST_F(WfxhostTest, ColumnsAgreeWithTheListingAndReadBackupFiles) {
    HostRun fields = Host({"fields"});
    EXPECT_EQ(fields.exitCode, 0) << fields.err;
    // Six fields are expected; index 3 is checked whole, including its type number and its unit
    // list.
    ASSERT_EQ(fields.json["fields"].size(), 6u);
    EXPECT_EQ(
        fields.json["fields"][3],
        Json({{"index", 3}, {"name", "MaxSize"}, {"type", 2}, {"units", "bytes|kbytes|Mbytes"}}));
    EXPECT_EQ(fields.json["view"]["widths"], "80,30,-45,65,65");

    // Four paths: a local log, a remote log, a saved EVT file given by its real path, and a log of
    // an unknown host. Results come back in the same order.
    HostRun r = Host({"columns", "\\System", "\\Build Box\\Application",
                      std::string(LEDGERLY_FIXTURES_DIR) + "/evt/SysEvent.Evt", "\\Nobody"});
    EXPECT_EQ(r.exitCode, 0) << r.err;
    ASSERT_EQ(r.json.size(), 4u);
    EXPECT_EQ(r.json[0]["fields"]["Records"], 3003);
    EXPECT_EQ(r.json[0]["fields"]["Newest"], kSystemNewest);
    EXPECT_EQ(r.json[1]["fields"]["Records"], 1800);
    // For a saved file only the record count and the times are read; the three log settings are
    // null.
    EXPECT_EQ(r.json[2]["fields"], Json({{"Records", 6063},
                                         {"Newest", "2012-04-07T04:58:01Z"},
                                         {"Oldest", "2011-07-27T06:41:47Z"},
                                         {"MaxSize", nullptr},
                                         {"Retention", nullptr},
                                         {"Guests", nullptr}}));
    // Only the unknown host's entry is marked as a file error; the local log is not.
    EXPECT_TRUE(r.json[3]["fileError"]);
    EXPECT_FALSE(r.json[0]["fileError"]);
}

// A folder shown with the plugin's columns: the listing, then every file's six fields; with
// --calls the platform calls of the run and of each entry's fields, those that went to
// another computer apart.
TEST_F(WfxhostTest, ListingWithColumnsCountsTheCallsOfEachEntry) {
    // With --calls each entry gets its own local and remote call counts, and the run as a whole
    // gets totals.
    HostRun beta = Host({"--calls", "ls", "\\Build Box\\", "--columns"});
    EXPECT_EQ(beta.exitCode, 0) << beta.err;
    ASSERT_EQ(beta.json["entries"].size(), 4u);
    uint64_t entriesRemote = 0, entriesTotal = 0;
    for (const auto& e : beta.json["entries"]) {
        SCOPED_TRACE(e["name"].get<std::string>());
        ASSERT_EQ(e["fields"].size(), 6u);
        // A host log's Records field equals its listed size, and Newest equals its listed time.
        EXPECT_EQ(e["fields"]["Records"], e["size"]);
        EXPECT_EQ(e["fields"]["Newest"], e["time"]);
        EXPECT_TRUE(e["fields"]["Oldest"].is_string());
        EXPECT_FALSE(e["fileError"].get<bool>());
        uint64_t remote = e["calls"]["remote"], total = e["calls"]["total"];
        EXPECT_GT(remote, 0u) << "a remote log's fields are read from its computer";
        EXPECT_LE(remote, total);
        entriesRemote += remote;
        entriesTotal += total;
    }
    const Json& calls = beta.json["calls"];
    ASSERT_TRUE(calls.is_object()) << beta.json.dump();
    // The run also lists the folder, which asks the computer too.
    EXPECT_GT(calls["remote"].get<uint64_t>(), entriesRemote);
    EXPECT_GT(calls["total"].get<uint64_t>(), entriesTotal);

    // The local logs cost no remote call; the host folders get no fields.
    HostRun root = Host({"--calls", "ls", "\\", "--columns"});
    EXPECT_EQ(root.exitCode, 0) << root.err;
    for (const auto& e : root.json["entries"]) {
        SCOPED_TRACE(e["name"].get<std::string>());
        // Only files get fields; host folders do not.
        EXPECT_EQ(e.contains("fields"), !e["dir"].get<bool>());
        // Add Connection is a file and so has fields, but it is not a log, so its counts are not
        // checked.
        if (e["dir"].get<bool>() || e["name"] == "Add Connection")
            continue;
        EXPECT_EQ(e["fields"]["Records"], e["size"]);
        EXPECT_EQ(e["calls"]["remote"], 0);
        EXPECT_GT(e["calls"]["total"].get<uint64_t>(), 0u);
    }

    // Without --calls nothing is counted; columns' list goes into "results" with them.
    HostRun plain = Host({"ls", "\\Build Box\\", "--columns"});
    EXPECT_FALSE(plain.json.contains("calls"));
    EXPECT_FALSE(plain.json["entries"][0].contains("calls"));
    // Counting calls must not change the field values: the plain run matches the run with --calls.
    EXPECT_EQ(plain.json["entries"][0]["fields"], beta.json["entries"][0]["fields"]);
    HostRun columns = Host({"--calls", "columns", "\\Build Box\\System", "\\System"});
    EXPECT_EQ(columns.exitCode, 0) << columns.err;
    // Without ls, the per-path results of columns sit under "results" next to the run's "calls"
    // totals.
    ASSERT_EQ(columns.json["results"].size(), 2u);
    EXPECT_EQ(columns.json["results"][0]["fields"]["Records"], 900);
    EXPECT_GT(columns.json["results"][0]["calls"]["remote"].get<uint64_t>(), 0u);
    EXPECT_EQ(columns.json["results"][1]["calls"]["remote"], 0);
    EXPECT_GE(columns.json["calls"]["remote"], columns.json["results"][0]["calls"]["remote"]);
}

TEST_F(WfxhostTest, AddingAComputerAndClearingALog) {
    // The --ui script runs its steps, separated by semicolons, against the dialog that the command
    // opens.
    HostRun add = Host({"exec", "\\Add Connection", "open", "--ui", "type 1006 gamma; click 1"});
    EXPECT_EQ(add.exitCode, 0) << add.err;
    EXPECT_EQ(add.json["result"], -2);
    EXPECT_EQ(add.json["remoteName"], "\\");
    HostRun root = Host({"ls", "\\"});
    bool found = false;
    for (const auto& e : root.json["entries"])
        found |= e["name"] == "gamma" && e["dir"] == true;
    EXPECT_TRUE(found) << root.json.dump();

    // Adding a computer that is already known shows one message and gives result 0.
    HostRun exists = Host({"exec", "\\Add Connection", "open", "--ui", "type 1006 beta; click 1"});
    ASSERT_EQ(exists.json["messages"].size(), 1u);
    EXPECT_EQ(exists.json["messages"][0]["text"], "Connection to BETA(Build Box) already exists.");
    EXPECT_EQ(exists.json["result"], 0);

    HostRun props = Host({"exec", "\\Build Box\\System", "properties"});
    ASSERT_EQ(props.json["dialogs"].size(), 1u);
    EXPECT_EQ(props.json["dialogs"][0]["title"], "System log properties");
    EXPECT_EQ(props.json["dialogs"][0]["controls"]["1008"], "Build Box(BETA)");
    EXPECT_EQ(props.json["dialogs"][0]["controls"]["1006"], "900");

    HostRun no = Host({"exec", "\\System", "open", "--ui", "click 20; answer no; click 1"});
    EXPECT_EQ(no.exitCode, 0) << no.err;
    // Index 2 is System in the root order of kRoot. Answering no leaves its 3003 records in place,
    // and answering yes empties it.
    EXPECT_EQ(Host({"ls", "\\"}).json["entries"][2]["size"], 3003);
    HostRun yes = Host({"exec", "\\System", "open", "--ui", "click 20; answer yes; click 1"});
    EXPECT_EQ(yes.exitCode, 0) << yes.err;
    EXPECT_EQ(Host({"ls", "\\"}).json["entries"][2]["size"], 0);

    // A script step that cannot be done makes the whole run fail.
    HostRun bad = Host({"exec", "\\System", "open", "--ui", "click 4242"});
    EXPECT_NE(bad.exitCode, 0) << "a step that cannot be done fails the run";
}

TEST_F(WfxhostTest, IconsComeFromTheModulesResources) {
    struct Case {
        const char* path;
        bool small;
        Json expected;
    } cases[] = {
        {"\\", false, {{"result", 0}, {"resource", nullptr}, {"width", 0}, {"height", 0}}},
        {"\\Add Connection",
         false,
         {{"result", 1}, {"resource", 2002}, {"width", 32}, {"height", 32}}},
        {"\\Build Box\\", true, {{"result", 1}, {"resource", 2001}, {"width", 16}, {"height", 16}}},
    };
    // Each case runs one icon request, adding --small where the case asks for it, and compares the
    // whole JSON, including the resource id and the size.
    for (const auto& c : cases) {
        std::vector<std::string> args{"icon", c.path};
        if (c.small)
            args.push_back("--small");
        HostRun r = Host(args);
        EXPECT_EQ(r.exitCode, 0) << r.err;
        EXPECT_EQ(r.json, c.expected) << c.path;
    }
}

// The heap-checked round runs every request on win32sim too; the heaps are the sanitizer
// build's to check there.
TEST_F(WfxhostTest, HeapCheckRunsTheRoundThenUnloads) {
    // One run covers the root, a host folder, fields, icons, a copy to out/System and the
    // properties dialog, and then unloads the module.
    HostRun r = Host({"heapcheck", "--host", "\\Build Box\\", "\\System", "out/System"});
    EXPECT_EQ(r.exitCode, 0) << r.err;
    Json steps = r.json["steps"];
    // The root step must report as many entries as kRoot has rows, currently eight.
    EXPECT_EQ(steps["root"], kRoot.size());
    EXPECT_GT(steps["host"], 0);
    // The six field steps report these counts in this order.
    EXPECT_EQ(steps["fields"], Json::array({1, 10, 10, 2, 8, 6}));
    EXPECT_EQ(steps["icons"], Json::array({1, 1}));
    EXPECT_EQ(steps["copy"], 0);
    EXPECT_EQ(steps["properties"], 0);
    EXPECT_EQ(steps["dialogs"], 1);
    // On win32sim no heap report is given; heaps stays null.
    EXPECT_TRUE(r.json["heaps"].is_null());
    // The copy step must have written its file under the name with the ".Local.evt" suffix.
    EXPECT_TRUE(fs::exists(m_dir / "out" / "System.Local.evt"));
}

} // namespace
