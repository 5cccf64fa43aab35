// The base of tests that run on win32sim: a fresh world in a fresh state directory,
// a clean journal, and a failure for every handle a test leaves open.
#pragma once
#include <win32sim/sim.h>
#include <win32sim/windows.h>

#include <gtest/gtest.h>

#include <string>

class SimTest : public ::testing::Test {
protected:
    // The world every test of the class starts with; override to change it.
    virtual std::string WorldJson() const;
    void SetUp() override;
    void TearDown() override;
    // Replaces the world (JSON text) in a fresh state directory.
    void LoadWorld(const std::string& json);
    // The Linux path behind a Windows path of the local computer.
    std::string HostPath(const std::u16string& windowsPath) const;
    std::string ReadHostFile(const std::u16string& windowsPath) const;
    void WriteHostFile(const std::u16string& windowsPath, const std::string& bytes) const;
    bool HostFileExists(const std::u16string& windowsPath) const;

    std::string m_stateDir;
};

// UTF-16 of a UTF-8 text (paths and names in tests).
std::u16string U16(const std::string& utf8);
// The Linux fixtures folder of the repository.
std::string FixturePath(const std::string& relative);
