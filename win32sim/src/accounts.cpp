// Account names of SIDs. Each computer knows the well-known accounts and those its world
// lists under `accounts`; a remote computer answers as its event log service does.
#include "world.h"

#include <win32sim/accounts.h>

namespace w32s {
namespace {

struct WellKnown {
    const char16_t* sid;
    const char16_t* domain;
    const char16_t* name;
    SID_NAME_USE use;
};
// Searched by exact SID text before a computer's own accounts, so these names win on every
// reachable computer. Everyone has an empty domain.
const WellKnown kWellKnown[] = {
    {u"S-1-1-0", u"", u"Everyone", SidTypeWellKnownGroup},
    {u"S-1-5-18", u"NT AUTHORITY", u"SYSTEM", SidTypeWellKnownGroup},
    {u"S-1-5-19", u"NT AUTHORITY", u"LOCAL SERVICE", SidTypeWellKnownGroup},
    {u"S-1-5-20", u"NT AUTHORITY", u"NETWORK SERVICE", SidTypeWellKnownGroup},
    {u"S-1-5-32-544", u"BUILTIN", u"Administrators", SidTypeAlias},
};

// The SID's length when it is well-formed (revision 1, at most 15 sub-authorities).
size_t SidLength(const void* sid) {
    // Layout read here: byte 0 is the revision, byte 1 the sub-authority count, bytes 2 to 7 the
    // authority, then four bytes per sub-authority. A count of 2 gives 8 + 4 * 2 = 16 bytes. A
    // null pointer, a revision other than 1 or a count above 15 gives 0.
    auto* p = static_cast<const uint8_t*>(sid);
    if (!p || p[0] != 1 || p[1] > 15)
        return 0;
    return 8 + 4 * size_t(p[1]);
}

// Requires a SID that SidLength accepts. The authority is read big-endian and each sub-authority
// little-endian, so the bytes 01 01 00 00 00 00 00 05 12 00 00 00 give S-1-5-18.
std::u16string SidText(const void* sid) {
    auto* p = static_cast<const uint8_t*>(sid);
    uint64_t authority = 0;
    for (int i = 2; i < 8; ++i)
        authority = authority << 8 | p[i];
    std::string s = "S-1-" + std::to_string(authority);
    for (int i = 0; i < p[1]; ++i) {
        const uint8_t* a = p + 8 + 4 * i;
        s += "-" + std::to_string(uint32_t(a[0]) | uint32_t(a[1]) << 8 | uint32_t(a[2]) << 16 |
                                  uint32_t(a[3]) << 24);
    }
    return Utf16(s);
}

} // namespace
} // namespace w32s

using namespace w32s;

WIN32SIM_API BOOL WINAPI IsValidSid(PSID pSid) {
    Enter("IsValidSid");
    return SidLength(pSid) != 0;
}

WIN32SIM_API DWORD WINAPI GetLengthSid(PSID pSid) {
    Enter("GetLengthSid");
    return DWORD(SidLength(pSid));
}

WIN32SIM_API BOOL WINAPI LookupAccountSidW(LPCWSTR lpSystemName, PSID Sid, LPWSTR Name,
                                           LPDWORD cchName, LPWSTR ReferencedDomainName,
                                           LPDWORD cchReferencedDomainName, PSID_NAME_USE peUse) {
    // Formatted before Enter so that the journal records the SID text; an unreadable SID is logged
    // as (invalid).
    std::u16string sidText = SidLength(Sid) ? SidText(Sid) : u"(invalid)";
    auto call =
        Enter("LookupAccountSidW", {{"system", Utf8(lpSystemName)}, {"sid", Utf8(sidText)}});
    auto fail = [](DWORD error) {
        SetLastError(error);
        return FALSE;
    };
    if (call.failed)
        return fail(call.error);
    if (!cchName || !cchReferencedDomainName || !peUse)
        return fail(ERROR_INVALID_PARAMETER);
    if (!SidLength(Sid))
        return fail(ERROR_INVALID_SID);
    // Stays zero for the local computer. For a remote one, its destructor waits out that
    // computer's latency when the function returns, on every path after it is set, failures
    // included.
    Latency latency;
    std::u16string domain, name;
    SID_NAME_USE use = SidTypeUser;
    {
        Guard g(Mutex());
        World& w = TheWorld();
        std::u16string server = Str(lpSystemName);
        // Leading backslashes are dropped, so \\HOST and HOST name the same computer; an empty or
        // null name means the local one.
        while (!server.empty() && server[0] == u'\\')
            server.erase(0, 1);
        Computer* c = server.empty() ? &w.Local() : w.FindComputer(server);
        // The lookup goes over the computer's RPC interface: a computer that answers only
        // over a connection refuses it until one is open.
        if (!c || !c->reachable)
            return fail(RPC_S_SERVER_UNAVAILABLE);
        if (!c->local) {
            latency.ms = c->latencyMs;
            if (c->access == Access::Refuse ||
                ((c->needsConnection || c->access == Access::Prompt) && !IsConnected(*c)))
                return fail(ERROR_ACCESS_DENIED);
        }
        bool found = false;
        // Matches by exact text. On a remote computer the well-known entries are checked only
        // after the access checks have passed.
        for (const auto& k : kWellKnown)
            if (sidText == k.sid) {
                domain = k.domain;
                name = k.name;
                use = k.use;
                found = true;
            }
        if (!found) {
            auto it = c->accounts.find(Upper(sidText));
            if (it == c->accounts.end())
                return fail(ERROR_NONE_MAPPED);
            size_t slash = it->second.find(u'\\');
            domain = slash == std::u16string::npos ? c->name : it->second.substr(0, slash);
            name = slash == std::u16string::npos ? it->second : it->second.substr(slash + 1);
        }
    }
    // Both sizes are reported when either buffer is too small, terminators counted.
    if (*cchName < name.size() + 1 || *cchReferencedDomainName < domain.size() + 1 || !Name ||
        !ReferencedDomainName) {
        *cchName = DWORD(name.size() + 1);
        *cchReferencedDomainName = DWORD(domain.size() + 1);
        return fail(ERROR_INSUFFICIENT_BUFFER);
    }
    // On success the counts are rewritten without terminators. For SYSTEM in NT AUTHORITY they
    // become 6 and 12, while a buffer that is too small gets the needed sizes 7 and 13.
    CopyOut(name, Name, *cchName);
    CopyOut(domain, ReferencedDomainName, *cchReferencedDomainName);
    *cchName = DWORD(name.size());
    *cchReferencedDomainName = DWORD(domain.size());
    *peUse = use;
    return TRUE;
}
