// Network management: the server, workstation and join facts of the world's computers,
// in buffers that NetApiBufferFree frees and that count as handles until it does.
#include "world.h"

#include <chrono>
#include <cstdlib>
#include <map>

namespace w32s {
namespace {

// A handle-table entry for one allocated buffer; Describe names what the buffer holds, so an
// unfreed buffer shows up by its contents.
struct NetBuffer : Object {
    std::string what;
    std::string Describe() const override { return "netapi buffer " + what; }
};

// Maps the base address handed to the caller to its handle-table entry. The map is allocated once
// and never destroyed, so it outlives static destruction; the code here touches it only with Mutex
// held.
std::map<void*, void*>& Buffers() { // buffer to its handle
    static auto* buffers = new std::map<void*, void*>;
    return *buffers;
}

// One allocation: the record first, then its strings.
class BufferBuilder {
public:
    // Sizes the block for the record plus every string with its terminator, and calloc zeroes it,
    // so record fields left unset read as zero. A SERVER_INFO_101 named "PC1" with an empty
    // comment takes sizeof(SERVER_INFO_101) + 4*2 + 1*2 bytes. Place may be called only for the
    // strings listed here, or the block has no room.
    BufferBuilder(size_t recordSize, const std::vector<std::u16string>& strings)
        : m_at(recordSize) {
        size_t size = recordSize;
        for (auto& s : strings)
            size += (s.size() + 1) * sizeof(WCHAR);
        m_base = static_cast<uint8_t*>(std::calloc(1, size));
    }
    uint8_t* Base() const { return m_base; }
    // Copies s with its terminator at the next free offset, which starts right after the record,
    // and returns that address for a record field.
    LPWSTR Place(const std::u16string& s) {
        auto* p = reinterpret_cast<WCHAR*>(m_base + m_at);
        std::copy(s.begin(), s.end(), p);
        p[s.size()] = 0;
        m_at += (s.size() + 1) * sizeof(WCHAR);
        return p;
    }
    // Registers the block as a handle and records it under its base address; that base is the one
    // pointer NetApiBufferFree accepts.
    LPBYTE Finish(std::string what) {
        auto buffer = std::make_shared<NetBuffer>();
        buffer->what = std::move(what);
        Guard g(Mutex());
        Buffers()[m_base] = AddHandle(Kind::Other, buffer);
        return m_base;
    }

private:
    uint8_t* m_base;
    size_t m_at;
};

// The computer a server name (\\NAME or NAME; null or empty for the local one) reaches.
// Calls to a remote computer that accepts only other credentials than the user's need a
// connection made first, as its registry and logs do.
const Computer* Reach(LPCWSTR server, NET_API_STATUS* status, int* latency) {
    // A null or empty name returns the local computer at once and leaves *status and *latency
    // untouched, so callers initialise both.
    World& w = TheWorld();
    if (!server || !*server)
        return &w.Local();
    const Computer* c = w.FindComputer(server);
    *latency = DelayOf(c);
    if (!c || !c->reachable) {
        *status = ERROR_BAD_NETPATH;
        return nullptr;
    }
    // A remote computer whose access is other than Current, or that needs a connection, is reached
    // only while some WNet connection to it exists, to any share.
    if (!c->local && (c->needsConnection || c->access != Access::Current) && !IsConnected(*c)) {
        *status = ERROR_ACCESS_DENIED;
        return nullptr;
    }
    return c;
}

} // namespace
} // namespace w32s

using namespace w32s;

WIN32SIM_API NET_API_STATUS WINAPI NetServerGetInfo(LPWSTR servername, DWORD level,
                                                    LPBYTE* bufptr) {
    auto call = Enter("NetServerGetInfo", {{"server", Utf8(servername)}, {"level", Dec(level)}},
                      IsRemoteServer(servername));
    if (call.failed)
        return call.error;
    // The failure from Enter comes first, then the buffer pointer, then the level; *bufptr is
    // nulled before any later failure, so a caller never reads a stale pointer.
    if (!bufptr)
        return ERROR_INVALID_PARAMETER;
    *bufptr = nullptr;
    if (level != 101)
        return ERROR_INVALID_LEVEL;
    NET_API_STATUS status = NERR_Success;
    int latency = 0;
    std::optional<ServerFacts> facts;
    std::u16string name;
    {
        Guard g(Mutex());
        const Computer* c = Reach(servername, &status, &latency);
        if (c) {
            facts = c->server;
            name = c->name;
        }
    }
    SleepLatency(latency);
    if (status != NERR_Success)
        return status;
    if (!facts)
        return NERR_ServerNotStarted;
    // Name and comment are given to the constructor so the block has room for both; the record's
    // string fields point into the same block, so one NetApiBufferFree releases everything.
    BufferBuilder b(sizeof(SERVER_INFO_101), {name, facts->comment});
    auto* info = reinterpret_cast<SERVER_INFO_101*>(b.Base());
    info->sv101_platform_id = facts->platformId;
    info->sv101_name = b.Place(name);
    info->sv101_version_major = facts->versionMajor;
    info->sv101_version_minor = facts->versionMinor;
    info->sv101_type = facts->type;
    info->sv101_comment = b.Place(facts->comment);
    *bufptr = b.Finish("SERVER_INFO_101 " + Utf8(name));
    return NERR_Success;
}

WIN32SIM_API NET_API_STATUS WINAPI NetWkstaGetInfo(LPWSTR servername, DWORD level, LPBYTE* bufptr) {
    auto call = Enter("NetWkstaGetInfo", {{"server", Utf8(servername)}, {"level", Dec(level)}},
                      IsRemoteServer(servername));
    if (call.failed)
        return call.error;
    if (!bufptr)
        return ERROR_INVALID_PARAMETER;
    *bufptr = nullptr;
    if (level != 101)
        return ERROR_INVALID_LEVEL;
    NET_API_STATUS status = NERR_Success;
    int latency = 0;
    std::optional<std::u16string> lanGroup;
    ServerFacts version;
    std::u16string name;
    {
        Guard g(Mutex());
        const Computer* c = Reach(servername, &status, &latency);
        if (c) {
            lanGroup = c->lanGroup;
            // A computer without server facts still answers with a zeroed platform and version;
            // only a missing LAN group fails the call.
            version = c->server.value_or(ServerFacts{});
            name = c->name;
        }
    }
    SleepLatency(latency);
    if (status != NERR_Success)
        return status;
    if (!lanGroup)
        return NERR_WkstaNotStarted;
    // The empty string reserves room for the lanroot terminator placed below.
    BufferBuilder b(sizeof(WKSTA_INFO_101), {name, *lanGroup, u""});
    auto* info = reinterpret_cast<WKSTA_INFO_101*>(b.Base());
    info->wki101_platform_id = version.platformId;
    info->wki101_computername = b.Place(name);
    info->wki101_langroup = b.Place(*lanGroup);
    info->wki101_ver_major = version.versionMajor;
    info->wki101_ver_minor = version.versionMinor;
    info->wki101_lanroot = b.Place(u"");
    *bufptr = b.Finish("WKSTA_INFO_101 " + Utf8(name));
    return NERR_Success;
}

WIN32SIM_API NET_API_STATUS WINAPI NetGetJoinInformation(LPCWSTR lpServer, LPWSTR* lpNameBuffer,
                                                         PNETSETUP_JOIN_STATUS BufferType) {
    auto call =
        Enter("NetGetJoinInformation", {{"server", Utf8(lpServer)}}, IsRemoteServer(lpServer));
    if (call.failed)
        return call.error;
    if (!lpNameBuffer || !BufferType)
        return ERROR_INVALID_PARAMETER;
    *lpNameBuffer = nullptr;
    NET_API_STATUS status = NERR_Success;
    int latency = 0;
    std::optional<JoinFacts> facts;
    {
        Guard g(Mutex());
        if (const Computer* c = Reach(lpServer, &status, &latency))
            facts = c->join;
    }
    SleepLatency(latency);
    if (status != NERR_Success)
        return status;
    // Systems before Windows 2000 do not answer this query.
    if (!facts)
        return ERROR_NOT_SUPPORTED;
    // A zero record size makes the name the start of the block, so the name pointer handed out is
    // the buffer's base.
    BufferBuilder b(0, {facts->name});
    *lpNameBuffer = b.Place(facts->name);
    *BufferType = NETSETUP_JOIN_STATUS(facts->status);
    b.Finish("join name " + Utf8(facts->name));
    return NERR_Success;
}

WIN32SIM_API NET_API_STATUS WINAPI NetApiBufferFree(LPVOID Buffer) {
    Enter("NetApiBufferFree", {{"buffer", Ptr(Buffer)}});
    // A null buffer succeeds without effect. Any pointer that is not a block's base, such as one
    // already freed or a string inside a SERVER_INFO_101, gives ERROR_INVALID_PARAMETER and frees
    // nothing.
    if (!Buffer)
        return NERR_Success;
    Guard g(Mutex());
    auto it = Buffers().find(Buffer);
    if (it == Buffers().end())
        return ERROR_INVALID_PARAMETER;
    RemoveHandle(it->second, Kind::Other);
    Buffers().erase(it);
    std::free(Buffer);
    return NERR_Success;
}
