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
