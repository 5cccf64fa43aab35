#include "hosts/favor_list.h"

#include "framework/text.h"

#include <memory>

namespace {
constexpr DWORD kKeyBufferChars = 8192;
const WCHAR kSection[] = W("Hosts");
} // namespace

CFavorList::~CFavorList() {
    RemoveAll();
}

void CFavorList::SetIniPath(const WCHAR* pszPath) {
    m_strIniPath = pszPath ? pszPath : W("");
}

int CFavorList::Load() {
    RemoveAll();
    auto keys = std::make_unique<WCHAR[]>(kKeyBufferChars);
    DWORD n = GetPrivateProfileStringW(kSection, nullptr, W(""), keys.get(), kKeyBufferChars,
                                       m_strIniPath.c_str());
    if (n == 0 || keys[0] == 0)
        return 0;
    for (WCHAR* pszKey = keys.get(); *pszKey; pszKey += TextLength(pszKey) + 1) {
        auto* pHost = new KnownHost{};
        CPtrArray::Add(pHost);
        UpperAscii(pszKey);
        CopyText(pHost->szComputerName, 16, pszKey);
        GetPrivateProfileStringW(kSection, pszKey, W(""), pHost->szDisplayName, 15,
                                 m_strIniPath.c_str());
    }
    return static_cast<int>(GetSize());
}

BOOL CFavorList::Add(const WCHAR* pszComputerName, const WCHAR* pszDisplayName) {
    BOOL bWritten = WritePrivateProfileStringW(kSection, pszComputerName,
                                               pszDisplayName ? pszDisplayName : pszComputerName,
                                               m_strIniPath.c_str());
    Load();
    return bWritten;
}

KnownHost* CFavorList::Find(const WCHAR* pszText, bool bComputerName) const {
    if (!pszText)
        return nullptr;
    for (INT_PTR i = GetSize() - 1; i >= 0; --i) {
        KnownHost* pHost = GetAt(i);
        if (EqualsNoCase(pszText, bComputerName ? pHost->szComputerName : pHost->szDisplayName))
            return pHost;
    }
    return nullptr;
}

void CFavorList::RemoveAll() {
    for (INT_PTR i = GetSize() - 1; i >= 0; --i)
        delete GetAt(i);
    CPtrArray::RemoveAll();
}
