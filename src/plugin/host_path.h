// Plugin paths as the host writes them. The plugin works on backslash-separated paths;
// a host on Linux (Double Commander) separates them with slashes. This is the one place
// that converts, at the export boundary, both ways; local file names are never touched.
#pragma once
#include "plugin/convert.h"

class CHostPath {
public:
    // Copies and converts a plugin path the host passed (null stays null).
    explicit CHostPath(const WCHAR* pszHostPath);
    WCHAR* Get() { return m_bNull ? nullptr : m_szPath; }
    // The host separates with slashes: Double Commander on Linux, whose other buffers are
    // only as long as the names it passes in.
    bool Slashed() const { return m_bSlashed; }
    // Writes a plugin path back into the host's buffer of MAX_PATH characters in the
    // host's own form.
    void WriteBack(const WCHAR* pszPath, WCHAR* pszHostBuffer) const;

private:
    WCHAR m_szPath[kPathCapacity + 1];
    bool m_bNull = false;
    bool m_bSlashed = false;
};

// Converts a plugin path in a slashed host's form in place (a content request's name,
// once it is known not to be a local file).
void ToPluginPath(WString& strPath);
