// The records in which the score structure dialog hands its result to the structure engine: one
// document, its score parts, their parts and their voices, each level in a list that copies its
// elements deeply. They live only while the score structure command runs and are never stored.
#pragma once

#include "platform/core/CString.h"

#include <cstddef>
#include <list>
#include <vector>

// A list that copies deeply: the copy starts empty and appends a copy of every element of the
// source in order; assignment empties the list first. (Block size 10, as the framework's lists
// take it, has no meaning for a node list and is not kept.)
template <class T>
class CMyList {
public:
    CMyList() = default;
    CMyList(const CMyList& other)
    {
        for (const T& item : other.m_items)
            AddTail(item);
    }
    CMyList& operator=(const CMyList& other)
    {
        if (this != &other) {
            RemoveAll();
            for (const T& item : other.m_items)
                AddTail(item);
        }
        return *this;
    }
    CMyList(CMyList&&) noexcept = default;
    CMyList& operator=(CMyList&&) noexcept = default;
    ~CMyList() = default;

    T& AddTail(const T& item) { return m_items.emplace_back(item); }
    void RemoveAll() { m_items.clear(); }
    std::size_t GetCount() const { return m_items.size(); }
    bool IsEmpty() const { return m_items.empty(); }
    T& GetHead() { return m_items.front(); }
    const T& GetHead() const { return m_items.front(); }
    T& GetTail() { return m_items.back(); }
    const T& GetTail() const { return m_items.back(); }

    auto begin() { return m_items.begin(); }
    auto end() { return m_items.end(); }
    auto begin() const { return m_items.begin(); }
    auto end() const { return m_items.end(); }

private:
    std::list<T> m_items;
};

// The numbers of every record are filled and read by the structure editor; -1 is "none".

// One voice of a part.
struct CScrStrucVoice {
    int m_nValue1 = -1;
    int m_nValue2 = -1;
    int m_nValue3 = -1;
    int m_nValue4 = -1;
    const void* m_pSource = nullptr;  // not owned
    int m_nValue5 = -1;
};

// A part (a main staff) and, per segment, where its material comes from.
struct CScrStrucPart {
    int m_nIndex = -1;
    std::vector<int> m_list1;
    std::vector<int> m_list2;
    std::vector<int> m_list3;
    int m_nValue = -1;
    CMyList<CScrStrucVoice> m_voices;
    CString m_strName;
};

// A score part and, per segment, where its material comes from.
struct CScrStrucScorePart {
    int m_nIndex = -1;
    std::vector<int> m_list1;
    std::vector<int> m_list2;
    CMyList<CScrStrucPart> m_parts;
    CString m_strName;
};

// A document to create.
struct CScrStrucDoc {
    int m_nIndex = -1;
    const void* m_pSourceDocument = nullptr;  // not owned; set by the structure editor
    CMyList<CScrStrucScorePart> m_scoreParts;
    CString m_strName;
};
