// A class check for the casts of a load, where one class is far more common than the others:
// an object of exactly that class is converted at once, anything else goes through dynamic_cast.
#pragma once

#include <cstddef>
#include <type_traits>
#include <typeinfo>

// dynamic_cast that remembers its last answer: an object of the same class, met through the same
// part of it, converts at the same offset (or not at all). A load meets long runs of one class
// at one cast, and the full class search costs hundreds of instructions per object.
// Out of line, so that KindCast's test of the likely class stays inline where it is used.
template <class Base, class Object>
[[gnu::noinline]] Base* RememberedCast(Object* object)
{
    if (!object) return nullptr;
    using Byte = std::conditional_t<std::is_const_v<Object>, const char, char>;
    using Void = std::conditional_t<std::is_const_v<Object>, const void, void>;
    struct Answer {
        const std::type_info* type = nullptr;
        std::ptrdiff_t from = 0;   // the object's pointer within the whole object
        std::ptrdiff_t to = 0;     // the answer within the whole object
        bool found = false;
    };
    static thread_local Answer last;
    const std::type_info* type = &typeid(*object);
    Byte* whole = static_cast<Byte*>(dynamic_cast<Void*>(object));
    const std::ptrdiff_t from = reinterpret_cast<Byte*>(object) - whole;
    if (type == last.type && from == last.from) return last.found ? reinterpret_cast<Base*>(whole + last.to) : nullptr;
    Base* cast = dynamic_cast<Base*>(object);
    last = {type, from, cast ? reinterpret_cast<Byte*>(const_cast<std::remove_const_t<Base>*>(cast)) - whole : 0, cast != nullptr};
    return cast;
}

template <class Base, class Likely, class Object>
Base* KindCast(Object* object)
{
    if (!object) return nullptr;
    if (typeid(*object) == typeid(Likely)) return static_cast<Likely*>(object);
    return RememberedCast<Base>(object);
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
