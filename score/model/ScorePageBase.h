// What the score keeps of a page in its flat list of the pages of every part: the page's index in
// that list and the relayout of its lines that the view asks for. The layout's page class derives
// from this; each part owns its pages.
#pragma once

class CScorePageBase {
public:
    virtual ~CScorePageBase() = default;

    int GetIndex() const { return m_index; }
    void SetIndex(int index) { m_index = index; }
    // Lays every line of the page out again.
    virtual void RelayoutLines() = 0;

private:
    int m_index = -1;
};
