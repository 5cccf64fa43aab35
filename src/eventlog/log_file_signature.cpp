/*
 * Reads the first eight bytes of a file and compares them with the two known event log headers. A
 * file that cannot be opened, or that is shorter than eight bytes, does not match.
 */
#include "eventlog/log_file_signature.h"

#include <algorithm>

bool IsEventLogFile(const WCHAR* pszPath) {
    HANDLE hFile = CreateFileW(pszPath, GENERIC_READ, FILE_SHARE_READ, nullptr, OPEN_EXISTING,
                               FILE_ATTRIBUTE_NORMAL, nullptr);
    if (hFile == INVALID_HANDLE_VALUE)
        return false;
    BYTE head[8] = {};
    DWORD nRead = 0;
    bool bRead = ReadFile(hFile, head, sizeof head, &nRead, nullptr) && nRead == sizeof head;
    CloseHandle(hFile);
    if (!bRead)
        return false;
    static const BYTE kLegacy[8] = {0x30, 0, 0, 0, 'L', 'f', 'L', 'e'};
    static const BYTE kNewer[8] = {'E', 'l', 'f', 'F', 'i', 'l', 'e', 0};
    return std::equal(head, head + 8, kLegacy) || std::equal(head, head + 8, kNewer);
}
