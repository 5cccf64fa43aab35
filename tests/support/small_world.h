// A small network for the plugin's tests: the local computer WKS01, the known hosts
// ALPHA (shown as alpha) and BETA (shown as Build Box), and OFFLINE, which is known but
// cannot be reached.
#pragma once
#include <string>

// extraComputers is spliced as raw text right after OFFLINE's entry inside the computers object,
// so a non-empty value must begin with a comma and hold whole name-object pairs.
inline std::string SmallWorld(const std::string& extraComputers = "") {
    // The module's settings file maps computer names to display names, and hosts are listed in the
    // order of its lines; WKS01's System log has a 1200-byte record that outgrows a 1000-byte
    // first read, and BETA's two System records give remote listings their count and newest time.
    return R"({
  "localComputer": "WKS01",
  "now": "2026-03-14T10:00:00Z",
  "timeZone": {"bias": -60},
  "module": "C:\\Plugins\\Ledgerly\\ledgerly.wfx",
  "hostWindows": [{"class": "TTOTAL_CMD", "title": "Total Commander"}],
  "files": {"C:\\Plugins\\Ledgerly\\TCLedgerly.ini":
            "[Hosts]\r\nALPHA=alpha\r\nBETA=Build Box\r\nOFFLINE=offline\r\n"},
  "computers": {
    "WKS01": {"logs": {
      "Application": {"records": [
        {"time": "2026-01-05T08:00:00Z", "source": "MsiInstaller", "id": 1033},
        {"time": "2026-01-05T09:30:00Z", "source": "Winlogon", "id": 4101},
        {"time": "2026-01-06T17:45:10Z", "source": "MsiInstaller", "id": 1040}],
        "values": {"File": "%SystemRoot%\\system32\\config\\AppEvent.Evt",
                   "MaxSize": 524288, "Retention": 604800}},
      "Security": {"values": {"MaxSize": 131072, "Retention": 0, "RestrictGuestAccess": 1}},
      "System": {"records": [
        {"time": "2026-02-01T00:00:00Z", "source": "EventLog", "id": 6005},
        {"time": "2026-02-02T12:00:00Z", "source": "Srv", "id": 2013, "dataSize": 1200}]}
    }},
    "ALPHA": {"logs": {"Application": {"records": [
        {"time": "2025-12-24T18:00:00Z", "source": "Alpha App", "id": 1}]}}},
    "BETA": {"server": {"platformId": 500, "major": 5, "minor": 2, "type": 32771},
      "logs": {
      "Application": {"records": [{"time": "2026-03-01T06:00:00Z", "source": "Build", "id": 7}]},
      "System": {"records": [
        {"time": "2026-03-02T06:00:00Z", "source": "Service Control Manager", "id": 7036},
        {"time": "2026-03-03T07:00:00Z", "source": "Service Control Manager", "id": 7036}]}
    }},
    "OFFLINE": {"reachable": false}
    )" + extraComputers +
           R"(
  }
})";
}
