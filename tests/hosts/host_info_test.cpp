// Facts about a computer for the host information panel.
#include "sim_test.h"

#include "hosts/add_host_dlg.h"

namespace {

// Each computer reports its server facts, and some report their domain or workgroup membership.
// FAR cannot be reached.
class HostInfoTest : public SimTest {
protected:
    std::string WorldJson() const override {
        // OLDNT reports version 3.51 and UNIX a platformId of 600; the second test expects both to
        // be turned away as unsupported platforms.
        return R"({"localComputer": "WKS01", "computers": {
          "SRV": {"server": {"major": 5, "minor": 2, "type": 819200, "comment": "Files"},
                  "join": {"status": 3, "name": "CORP"}},
          "PDC": {"server": {"major": 4, "minor": 0, "type": 16777224}},
          "BDC": {"server": {"major": 6, "minor": 0, "type": 67633168},
                  "join": {"status": 2, "name": "WG"}},
          "WKS": {"server": {"major": 10, "minor": 0, "type": 33554949},
                  "workstation": {"langroup": "WORKGROUP"}},
          "OLDNT": {"server": {"major": 3, "minor": 51, "type": 4097}},
          "UNIX": {"server": {"platformId": 600, "major": 4, "type": 3}},
          "FAR": {"reachable": false}}})";
    }
};

// The version is the major number, a dot and a two-digit minor: 5 and 2 give "5.02", and 10 and 0
// give "10.00".
TEST_F(HostInfoTest, PanelTextsFromTheServersFacts) {
    struct Case {
        const char16_t* computer;
        const char16_t* type;
        const char16_t* version;
        const char16_t* browser;
        const char16_t* cluster;
        const char16_t* terminal;
        const char16_t* print;
        const char16_t* sql;
        const char16_t* membership;
        const char16_t* comment;
    } cases[] = {
        // server NT, master browser and domain master (0x8000 | 0x40000 | 0x80000)
        {u"SRV", u"Server", u"5.02", u"Master", u"No", u"No", u"No", u"No", u"Domain: CORP",
         u"Files"},
        // a domain controller in a cluster (0x8 | 0x1000000)
        {u"PDC", u"Server (PDC)", u"4.00", u"No", u"Member", u"No", u"No", u"No", u"", u""},
        {u"BDC", u"Server (BDC)", u"6.00", u"Domain", u"Virtual Name", u"No", u"No", u"No",
         u"Workgroup: WG", u""},
        // a workstation that is a terminal, print and SQL server (0x1 | 0x2000000 | 0x200 | 0x4)
        {u"WKS", u"Workstation", u"10.00", u"No", u"No", u"Yes", u"Yes", u"Yes",
         u"Belong to: WORKGROUP", u""},
    };
    for (const auto& c : cases) {
        // A fresh dialog for each case, so no text is carried over from the previous computer.
        CAddHostDlg dlg(nullptr);
        dlg.QueryHostInfo(c.computer);
        EXPECT_EQ(dlg.m_strOSType, c.type);
        EXPECT_EQ(dlg.m_strOSVersion, c.version);
        EXPECT_EQ(dlg.m_strBrowser, c.browser);
        EXPECT_EQ(dlg.m_strCluster, c.cluster);
        EXPECT_EQ(dlg.m_strTerminalServer, c.terminal);
        EXPECT_EQ(dlg.m_strPrintServer, c.print);
        EXPECT_EQ(dlg.m_strSQLServer, c.sql);
        // Membership comes from the join facts, "Domain: CORP" for status 3 and "Workgroup: WG"
        // for status 2. Without them it comes from the workstation's langroup ("Belong to:
        // WORKGROUP"), and with neither it is empty.
        EXPECT_EQ(dlg.m_strMembership, c.membership);
        EXPECT_EQ(dlg.m_strComment, c.comment);
    }
    auto calls = w32s::Calls("NetServerGetInfo");
    ASSERT_FALSE(calls.empty());
    // The server is named in UNC form, with two leading backslashes.
    EXPECT_EQ(calls[0].Arg("server"), "\\\\SRV");
}

// On a failed query only the comment text is set, so the values stored before the query must
// survive it.
TEST_F(HostInfoTest, FailuresLeaveTheOtherTextsAsTheyWere) {
    struct Case {
        const char16_t* computer;
        const char16_t* comment;
    } cases[] = {
        {u"OLDNT", u"Unsupported platform"},
        {u"UNIX", u"Unsupported platform"},
        {u"FAR", u"Cannot retrieve information about host"},
    };
    for (const auto& c : cases) {
        CAddHostDlg dlg(nullptr);
        dlg.m_strOSType = u"before";
        dlg.m_strMembership = u"kept";
        dlg.QueryHostInfo(c.computer);
        EXPECT_EQ(dlg.m_strComment, c.comment);
        EXPECT_EQ(dlg.m_strOSType, u"before");
        EXPECT_EQ(dlg.m_strMembership, u"kept");
    }
}

} // namespace
