// Two small helpers of the application layer: the scope guard that puts a saved flag back when a
// scope ends (by return or by exception), and the hand-over of a view to one of its member objects.
#pragma once

#include <type_traits>

// Writes the saved value back into its owner's field.
template <typename T>
void RestoreByte(T saved, T& field)
{
    static_assert(sizeof(T) == 1, "a byte-sized field");
    field = saved;
}

// Remembers a byte-sized field, sets it to a new value for the scope, and restores the remembered
// value when the scope ends, also when an exception leaves it.
template <typename T>
class CRestoreByte {
public:
    CRestoreByte(T& field, T during) : m_field(field), m_saved(field) { m_field = during; }
    ~CRestoreByte() { RestoreByte(m_saved, m_field); }
    CRestoreByte(const CRestoreByte&) = delete;
    CRestoreByte& operator=(const CRestoreByte&) = delete;

private:
    T& m_field;
    T m_saved;
};

// Stores the view in one of the view's member objects (a ruler, a band ...) that calls back its owner.
template <typename Member, typename View>
void SetOwnerView(Member& member, View* view)
{
    member.SetOwner(view);
}
