// Raises a document's busy flag while long work runs under progress, and puts back what it held
// when the scope ends (so nested work leaves it raised). A null flag does nothing.
#pragma once

class CBusyFlagScope {
public:
    explicit CBusyFlagScope(bool* busy) : m_busy(busy), m_previous(busy && *busy)
    {
        if (m_busy) *m_busy = true;
    }
    ~CBusyFlagScope()
    {
        if (m_busy) *m_busy = m_previous;
    }
    CBusyFlagScope(const CBusyFlagScope&) = delete;
    CBusyFlagScope& operator=(const CBusyFlagScope&) = delete;

private:
    bool* m_busy;
    bool m_previous;
};
