// A bitmap object that owns its bitmap once loaded.
#pragma once
#include "platform/win32.h"

// Owns at most one bitmap handle and frees it on destruction or before a new load; copying is
// disabled so the handle has a single owner.
class CBitmap {
public:
    CBitmap() = default;
    ~CBitmap() { DeleteObject(); }
    CBitmap(const CBitmap&) = delete;
    CBitmap& operator=(const CBitmap&) = delete;

    BOOL LoadBitmap(HINSTANCE hInstance, UINT nIDResource) {
        DeleteObject();
        m_hBitmap = static_cast<HBITMAP>(LoadImageW(hInstance, MAKEINTRESOURCEW(nIDResource),
                                                    IMAGE_BITMAP, 0, 0, LR_DEFAULTCOLOR));
        return m_hBitmap != nullptr;
    }
    void DeleteObject() {
        if (m_hBitmap)
            ::DeleteObject(m_hBitmap);
        m_hBitmap = nullptr;
    }
    SIZE GetSize() const {
        BITMAP bm{};
        if (m_hBitmap)
            GetObjectW(m_hBitmap, sizeof bm, &bm);
        // With no bitmap, or when GetObjectW fails, the zeroed BITMAP gives a size of 0 by 0.
        return SIZE{bm.bmWidth, bm.bmHeight};
    }

    HBITMAP m_hBitmap = nullptr;
};
