// A class check for the casts of a load, where one class is far more common than the others:
// an object of exactly that class is converted at once, anything else goes through dynamic_cast.
#pragma once

#include <typeinfo>

template <class Base, class Likely, class Object>
Base* KindCast(Object* object)
{
    if (!object) return nullptr;
    if (typeid(*object) == typeid(Likely)) return static_cast<Likely*>(object);
    return dynamic_cast<Base*>(object);
}

// The same where the class asked for is the likely one (T may be const).
template <class T, class Object>
T* ExactCast(Object* object)
{
    return KindCast<T, T>(object);
}

// Whether the object is of exactly class T (a derived class answers false); null answers false.
template <class T, class Object>
bool IsExactly(const Object* object)
{
    return object && typeid(*object) == typeid(T);
}
