// A growable array of untyped pointers with a count, as the class library's CPtrArray.
#pragma once
#include "platform/win32.h"

#include <stdexcept>
#include <vector>

// Thrown for an index outside the array.
class CInvalidArgException : public std::invalid_argument {
public:
    CInvalidArgException() : std::invalid_argument("invalid argument") {}
};

class CPtrArray {
public:
    virtual ~CPtrArray() = default;
    INT_PTR GetSize() const { return static_cast<INT_PTR>(m_data.size()); }
    void* GetAt(INT_PTR nIndex) const {
        if (nIndex < 0 || nIndex >= GetSize())
            throw CInvalidArgException();
        return m_data[static_cast<size_t>(nIndex)];
    }
    INT_PTR Add(void* p) {
        m_data.push_back(p);
        return GetSize() - 1;
    }
    void RemoveAll() {
        m_data.clear();
        m_data.shrink_to_fit();
    }

private:
    std::vector<void*> m_data;
};
