/*
 * Gives each test its own state directory in the temp folder, named by process id, suite and test
 * name, and loads the class's WorldJson there before the test body runs. LoadWorld can swap the
 * world mid-test and resets the simulator session after each successful load. TearDown fails the
 * test for every handle still open and lists them, then drops them and resets the session; the
 * state directory is deleted only when the test passed, so a failing test's files remain. The
 * host-file helpers reach the Linux files behind local Windows paths through the simulator's
 * mapping.
 */
#include "sim_test.h"

#include <filesystem>
#include <fstream>
#include <sstream>
#include <unistd.h>

namespace fs = std::filesystem;

std::string SimTest::WorldJson() const {
    return R"({
      "localComputer": "WKS01",
      "hostWindows": [{"class": "TTOTAL_CMD", "title": "Total Commander"}],
      "computers": {"WKS01": {"logs": {"Application": {}}}}
    })";
}

void SimTest::SetUp() {
    const auto* info = ::testing::UnitTest::GetInstance()->current_test_info();
    m_stateDir = (fs::temp_directory_path() / ("ledgerly-test-" + std::to_string(getpid()) + "-" +
                                               info->test_suite_name() + "-" + info->name()))
                     .string();
    LoadWorld(WorldJson());
}

void SimTest::TearDown() {
    auto open = w32s::OpenHandles();
    std::string list;
    for (auto& h : open)
        list += "  " + h + "\n";
    EXPECT_TRUE(open.empty()) << "handles left open:\n" << list;
    w32s::DropHandles();
    w32s::ResetSession();
    std::error_code ec;
    // The error code absorbs any removal failure instead of throwing.
    if (!HasFailure())
        fs::remove_all(m_stateDir, ec);
}

void SimTest::LoadWorld(const std::string& json) {
    std::string error;
    ASSERT_TRUE(w32s::LoadWorldJson(json, m_stateDir, &error)) << error;
    w32s::ResetSession();
}

std::string SimTest::HostPath(const std::u16string& windowsPath) const {
    return w32s::HostPath(windowsPath);
}

std::string SimTest::ReadHostFile(const std::u16string& windowsPath) const {
    std::ifstream f(HostPath(windowsPath), std::ios::binary);
    std::stringstream ss;
    ss << f.rdbuf();
    return ss.str();
}

void SimTest::WriteHostFile(const std::u16string& windowsPath, const std::string& bytes) const {
    fs::path p = HostPath(windowsPath);
    fs::create_directories(p.parent_path());
    std::ofstream(p, std::ios::binary) << bytes;
}

bool SimTest::HostFileExists(const std::u16string& windowsPath) const {
    return fs::exists(HostPath(windowsPath));
}

std::string FixturePath(const std::string& relative) {
    return std::string(LEDGERLY_FIXTURES_DIR) + "/" + relative;
}

std::u16string U16(const std::string& s) {
    return w32s::Utf16(s);
}
