// What each kind of user gets from the plugin, on the demo world changed to their
// situation: listing, columns, copy, properties, clear and adding a host, each read from
// wfxhost's output and the files it left. The README's "What works for whom" table is
// this test's table.
#include "shell_run.h"

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include <cctype>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <sys/wait.h>
#include <unistd.h>
#include <vector>

namespace {

namespace fs = std::filesystem;
using Json = nlohmann::json;

std::string ReadFile(const fs::path& path) {
    std::ifstream in(path, std::ios::binary);
    std::stringstream ss;
    ss << in.rdbuf();
    return ss.str();
}

// A text as a settings file may hold it: ANSI, or UTF-16LE after a byte order mark.
bool FileHolds(const fs::path& path, const std::string& ascii) {
    // Each ASCII byte is followed by a zero byte, e.g. "gamma" becomes "g\0a\0m\0m\0a\0", which
    // matches the UTF-16LE form of the text.
    std::string bytes = ReadFile(path);
    std::string wide;
    for (char c : ascii)
        wide += std::string{c, '\0'};
    return bytes.find(ascii) != std::string::npos || bytes.find(wide) != std::string::npos;
}

struct Scenario {
    const char* name;
    const char* patch;  // merged into the demo world (RFC 7386)
    const char* folder; // the folder the user works in
    // What the user gets, one text per operation (see the Summarise* functions).
    const char* listing;
    const char* columns;
    const char* copy;
    const char* properties;
    const char* clear;
    const char* addHost;
};

// The folder each scenario works in, given as a plugin path: the root for the local computer, or a
// host's folder ending in a backslash so that Log can append a log's name directly.
const char kLocal[] = "\\";
const char kBeta[] = "\\Build Box\\";
const char kOld[] = "\\Old Server\\";

// The demo world's figures: local logs, then BETA's.
const char kLocalLogs[] = "Application 2403, Security 3602, System 3003, Windows PowerShell -";
const char kLocalLogsNoSecurity[] =
    "Application 2403, Security -, System 3003, Windows PowerShell -";
const char kBetaLogs[] = "Application 1800, Security 2500, System 900, Windows PowerShell 240";
const char kBetaStandardLogs[] = "Application 1800, Security 2500, System 900";

// Each row is one situation. Its patch changes the demo world; "{}" leaves it as it is. Then come
// the six texts the Summarise functions must return for that situation. "unreachable" keeps the
// world unchanged and differs from "elevated administrator" only in its folder. "plugin folder not
// writable" denies writes to the plugin's folder, which moves the added host into the user's
// settings.
const Scenario kScenarios[] = {
    {"elevated administrator", "{}", kLocal, kLocalLogs, "records and settings", "service backup",
     "shown", "cleared", "saved beside the plugin"},
    {"standard user", R"({"computers": {"WKS042": {"userIsAdmin": false}}})", kLocal,
     kLocalLogsNoSecurity, "settings only", "own copy", "Cannot read Security log.",
     "refused: Cannot clear log.", "saved beside the plugin"},
    {"administrator, not elevated", R"({"elevated": false})", kLocal, kLocalLogsNoSecurity,
     "settings only", "own copy", "Cannot read Security log.", "refused: Cannot clear log.",
     "saved beside the plugin"},
    {"remote administrator", R"({"elevated": false})", kBeta, kBetaLogs, "records and settings",
     "service backup", "shown", "cleared", "saved beside the plugin"},
    {"remote Event Log Reader",
     R"({"elevated": false, "computers": {"BETA": {"userIsAdmin": false, "eventLogReaders": true}}})",
     kBeta, kBetaStandardLogs, "records only", "own copy", "Cannot connect to BETA.",
     "refused: Cannot clear log.", "saved beside the plugin"},
    {"remote, neither", R"({"elevated": false, "computers": {"BETA": {"userIsAdmin": false}}})",
     kBeta, "Application -, Security -, System -", "file error", "fails", "Cannot connect to BETA.",
     "refused: Cannot connect to the BETA.", "saved beside the plugin"},
    {"Remote Registry off",
     R"({"elevated": false, "computers": {"BETA": {"remoteRegistry": false}}})", kBeta,
     kBetaStandardLogs, "records only", "own copy", "Cannot connect to BETA.", "cleared",
     "saved beside the plugin"},
    {"event log service off",
     R"({"elevated": false, "computers": {"BETA": {"eventLogService": false}}})", kBeta,
     "refused: Cannot connect to BETA.", "settings only", "fails",
     "Cannot read Security log on BETA.", "refused: Cannot connect to the BETA.",
     "saved beside the plugin"},
    {"needs credentials", R"({"elevated": false, "computers": {"BETA": {"access": "prompt"}}})",
     kBeta, kBetaLogs, "records and settings", "service backup", "shown", "cleared",
     "saved beside the plugin"},
    {"unreachable", "{}", kOld, "refused: Cannot connect to OLDSRV.", "file error", "fails",
     "Cannot connect to OLDSRV.", "refused: Cannot connect to the OLDSRV.",
     "saved beside the plugin"},
    {"plugin folder not writable",
     R"({"elevated": false, "denyWrite": ["C:\\totalcmd\\plugins\\wfx\\Ledgerly"]})", kLocal,
     kLocalLogsNoSecurity, "settings only", "own copy", "Cannot read Security log.",
     "refused: Cannot clear log.", "saved in the user's settings"},
};

class WhoGetsWhatTest : public ::testing::TestWithParam<Scenario> {
protected:
    // Each parameterised test gets its own directory holding the patched world, named after the
    // process and the test so that concurrent runs stay apart.
    void SetUp() override {
        std::string name = ::testing::UnitTest::GetInstance()->current_test_info()->name();
        // The test name has the form "Test/scenario". Replacing '/' keeps the directory a single
        // path component.
        for (char& c : name)
            c = c == '/' ? '-' : c;
        m_dir =
            fs::temp_directory_path() / ("ledgerly-who-" + std::to_string(getpid()) + "-" + name);
        // This clears anything left by an earlier failed run, which TearDown keeps for inspection.
        fs::remove_all(m_dir);
        fs::create_directories(m_dir);
        // The directory is resolved after it exists, so that every path built from it and handed
        // to wfxhost is absolute and free of symlinks.
        m_dir = fs::canonical(m_dir);
        std::ifstream in(std::string(LEDGERLY_EXAMPLES_DIR) + "/demo-world.json");
        Json world = Json::parse(in);
        world.merge_patch(Json::parse(GetParam().patch));
        std::ofstream(m_dir / "world.json") << world.dump();
    }
    // The directory is kept on failure so that the world and state files can be examined.
    void TearDown() override {
        if (!HasFailure())
            fs::remove_all(m_dir);
    }

    // Runs wfxhost once in the test directory against the patched world and a state directory
    // shared by every call in the test, so effects such as a cleared log or an added host carry
    // over to later calls. stderr is dropped, so only stdout must be JSON.
    Json Host(const std::vector<std::string>& args, int* pExit = nullptr) {
        std::string cmd = "cd " + Quote(m_dir.string()) + " && " + Quote(WFXHOST_PATH) +
                          " --module " + Quote(LEDGERLY_MODULE_PATH) + " --world " +
                          Quote((m_dir / "world.json").string()) + " --state " +
                          Quote((m_dir / "state").string()) + " --json";
        for (const auto& a : args)
            cmd += " " + Quote(a);
        cmd += " 2>/dev/null";
        int nExit = 0;
        std::string out = Capture(cmd, &nExit);
        if (pExit)
            *pExit = nExit;
        // Parsing without exceptions turns bad output into a discarded value. The expectation then
        // reports the command and its output, and the value is still returned.
        Json json = Json::parse(out, nullptr, false);
        EXPECT_FALSE(json.is_discarded()) << cmd << "\n" << out;
        return json;
    }

    // Returns the text of the last message, or an empty string when there are none.
    static std::string LastMessage(const Json& json) {
        const Json& messages = json.value("messages", Json::array());
        return messages.empty() ? "" : messages.back().value("text", "");
    }

    // The folder's logs as "Name size", "-" for a log shown with neither size nor time.
    std::string SummariseListing() {
        // With no entries, the folder was refused, and the last message says why, e.g. "refused:
        // Cannot connect to BETA.".
        Json json = Host({"ls", GetParam().folder});
        if (!json.contains("entries") || json["entries"].empty())
            return "refused: " + LastMessage(json);
        std::string text;
        for (const auto& e : json["entries"]) {
            // Subfolders and the "Add Connection" item are not logs, so they are left out of the
            // summary.
            if (e["dir"].get<bool>() || e["name"] == "Add Connection")
                continue;
            // A size of 0 alone is not blank: a log is "-" only if its time is also null, as for
            // "Windows PowerShell -".
            bool bBlank = e["size"].get<uint64_t>() == 0 && e["time"].is_null();
            text += (text.empty() ? "" : ", ") + e["name"].get<std::string>() + " " +
                    (bBlank ? "-" : std::to_string(e["size"].get<uint64_t>()));
        }
        return text;
    }

    // The Security log's columns: its record figures, its registry settings.
    std::string SummariseColumns() {
        // Only the first result is read. A null field means the plugin could not gather that part,
        // so records and settings are judged independently.
        Json json = Host({"columns", Log("Security")});
        const Json& entry = json.at(0);
        if (entry.value("fileError", false))
            return "file error";
        bool bRecords = !entry["fields"]["Records"].is_null();
        bool bSettings = !entry["fields"]["MaxSize"].is_null();
        return bRecords && bSettings ? "records and settings"
               : bRecords            ? "records only"
               : bSettings           ? "settings only"
                                     : "nothing";
    }

    // Copying System: the service's backup (progress 0 and 100 only), the plugin's own copy
    // from the records (progress that follows them), or a failure that leaves no file.
    std::string SummariseCopy() {
        // The copy's destination comes back as "local". A missing "result" counts as failure via
        // the default of -1.
        Json json = Host({"get", Log("System"), "copy"});
        fs::path local = json.value("local", "");
        if (json.value("result", -1) != 0)
            return fs::exists(local) ? "failed, a file left behind" : "fails";
        std::string bytes = ReadFile(local);
        // A log file carries the signature "LfLe" at bytes 4 to 7, so anything shorter than 8
        // bytes or without it is rejected before the progress is judged.
        if (bytes.size() < 8 || bytes.compare(4, 4, "LfLe") != 0)
            return "not an event log file";
        return json["progress"].size() > 2 ? "own copy" : "service backup";
    }

    std::string SummariseProperties() {
        // An empty message list with a dialog means the properties opened without complaint.
        // Otherwise, the last message is the complaint, e.g. "Cannot read Security log.".
        Json json = Host({"exec", Log("Security"), "properties"});
        if (json.value("dialogs", Json::array()).empty())
            return "no dialog";
        std::string message = LastMessage(json);
        return message.empty() ? "shown" : message;
    }

    // Clears System from its properties, answering every box as the user would: first the
    // boxes the dialog shows as it opens, then the question, then what follows.
    std::string SummariseClear() {
        // The record count is taken before clearing. Records returns -1 when it cannot read the
        // count, so only a drop from a non-zero count to 0 counts as cleared.
        int nBefore = Records("System");
        // This first run only counts the boxes shown as the dialog opens, so the real run can
        // answer each with ok before reaching control 20.
        Json opened = Host({"exec", Log("System"), "properties"});
        std::string script;
        for (size_t i = 0; i < opened.value("messages", Json::array()).size(); ++i)
            script += "answer ok; ";
        Json json = Host({"exec", Log("System"), "properties", "--ui",
                          script + "click 20; answer yes; answer ok; click 1"});
        if (Records("System") == 0 && nBefore != 0)
            return "cleared";
        std::string message;
        for (const auto& m : json.value("messages", Json::array()))
            if (m.value("text", "").rfind("Do You really", 0) != 0)
                message = m.value("text", "");
        return "refused: " + message;
    }

    std::string SummariseAddHost() {
        // The name is typed into control 1006 and control 1 is clicked. The root listing
        // afterwards shows whether the host was kept at all.
        Json json = Host({"exec", "\\Add Connection", "open", "--ui", "type 1006 gamma; click 1"});
        Json root = Host({"ls", "\\"});
        bool bListed = false;
        for (const auto& e : root.value("entries", Json::array()))
            bListed = bListed || e.value("name", "") == "gamma";
        if (!bListed)
            return "lost: " + LastMessage(json);
        // The emulated C: drive of WKS042 in the state directory, where wfxhost leaves the files
        // the plugin wrote.
        fs::path state = m_dir / "state" / "computers" / "WKS042" / "C";
        // The file beside the plugin is checked first, so a host written to both places reports as
        // saved beside the plugin.
        if (FileHolds(state / "totalcmd/plugins/wfx/Ledgerly/TCLedgerly.ini", "gamma"))
            return "saved beside the plugin";
        // Any .ini below Users counts as the user's settings. FileHolds accepts ANSI or UTF-16LE
        // text.
        for (const auto& f : fs::recursive_directory_iterator(state / "Users"))
            if (f.is_regular_file() && f.path().extension() == ".ini" && FileHolds(f, "gamma"))
                return "saved in the user's settings";
        return "kept for the session only: " + LastMessage(json);
    }

private:
    // E.g. "\\Build Box\\" + "System" gives "\\Build Box\\System", and "\\" + "System" gives
    // "\\System".
    std::string Log(const char* name) const { return std::string(GetParam().folder) + name; }
    int Records(const char* name) {
        Json json = Host({"columns", Log(name)});
        const Json& records = json.at(0)["fields"]["Records"];
        return records.is_null() ? -1 : records.get<int>();
    }

    fs::path m_dir;
};

// All six operations share one directory and state, so they run in this order. The clear comes
// after the listing, columns, copy and properties that read the same logs.
TEST_P(WhoGetsWhatTest, EachOperationGivesWhatTheTableSays) {
    const Scenario& s = GetParam();
    EXPECT_EQ(SummariseListing(), s.listing);
    EXPECT_EQ(SummariseColumns(), s.columns);
    EXPECT_EQ(SummariseCopy(), s.copy);
    EXPECT_EQ(SummariseProperties(), s.properties);
    EXPECT_EQ(SummariseClear(), s.clear);
    EXPECT_EQ(SummariseAddHost(), s.addHost);
}

// gtest accepts only letters, digits and underscores in parameter names, so every other character
// becomes '_', e.g. "remote, neither" gives "remote__neither".
std::string ScenarioName(const ::testing::TestParamInfo<Scenario>& info) {
    std::string name;
    for (const char* p = info.param.name; *p; ++p)
        name += std::isalnum(static_cast<unsigned char>(*p)) ? *p : '_';
    return name;
}

INSTANTIATE_TEST_SUITE_P(Scenarios, WhoGetsWhatTest, ::testing::ValuesIn(kScenarios), ScenarioName);

} // namespace
