// CObject and run-time classes: IsKindOf, dynamic creation by class, and the macros that give a
// class its run-time class (DECLARE_DYNAMIC / IMPLEMENT_DYNAMIC, DECLARE_DYNCREATE /
// IMPLEMENT_DYNCREATE). RUNTIME_CLASS(C) names the run-time class of C.
#pragma once

#include "platform/core/Types.h"

#include <memory>

class CObject;

struct CRuntimeClass {
    LPCSTR m_lpszClassName = nullptr;
    int m_nObjectSize = 0;
    UINT m_wSchema = 0xFFFF;
    CObject* (*m_pfnCreateObject)() = nullptr;  // null: the class cannot be created dynamically
    CRuntimeClass* (*m_pfnGetBaseClass)() = nullptr;

    // A new object of the class (the caller owns it), or null when the class has no creator.
    CObject* CreateObject() const;
    std::unique_ptr<CObject> Create() const { return std::unique_ptr<CObject>(CreateObject()); }
    BOOL IsDerivedFrom(const CRuntimeClass* base) const;
    const CRuntimeClass* GetBase() const { return m_pfnGetBaseClass ? m_pfnGetBaseClass() : nullptr; }
};

class CObject {
public:
    CObject() = default;
    virtual ~CObject() = default;
    CObject(const CObject&) = delete;
    CObject& operator=(const CObject&) = delete;

    static CRuntimeClass* GetThisClass();
    virtual CRuntimeClass* GetRuntimeClass() const;
    BOOL IsKindOf(const CRuntimeClass* cls) const;
    virtual void AssertValid() const {}
};

#define RUNTIME_CLASS(class_name) (class_name::GetThisClass())

#define DECLARE_DYNAMIC(class_name)                   \
public:                                               \
    static CRuntimeClass* GetThisClass();             \
    CRuntimeClass* GetRuntimeClass() const override;

#define DECLARE_DYNCREATE(class_name) \
    DECLARE_DYNAMIC(class_name)       \
    static CObject* CreateObject();

#define KANTOREL_IMPLEMENT_RUNTIMECLASS(class_name, base_class_name, creator)                                    \
    CRuntimeClass* class_name::GetThisClass()                                                                    \
    {                                                                                                            \
        static CRuntimeClass cls{#class_name, static_cast<int>(sizeof(class_name)), 0xFFFF, creator,            \
                                 &base_class_name::GetThisClass};                                                \
        return &cls;                                                                                             \
    }                                                                                                            \
    CRuntimeClass* class_name::GetRuntimeClass() const { return class_name::GetThisClass(); }

#define IMPLEMENT_DYNAMIC(class_name, base_class_name) \
    KANTOREL_IMPLEMENT_RUNTIMECLASS(class_name, base_class_name, nullptr)

#define IMPLEMENT_DYNCREATE(class_name, base_class_name)                               \
    CObject* class_name::CreateObject() { return new class_name; }                   \
    KANTOREL_IMPLEMENT_RUNTIMECLASS(class_name, base_class_name, &class_name::CreateObject)

// The object as a pointer to class_name when it is one (checked at run time), else null.
template <typename T>
T* KantorelDynamicDowncast(CObject* object)
{
    return object && object->IsKindOf(T::GetThisClass()) ? static_cast<T*>(object) : nullptr;
}
#define DYNAMIC_DOWNCAST(class_name, object) KantorelDynamicDowncast<class_name>(object)
#define STATIC_DOWNCAST(class_name, object) static_cast<class_name*>(object)
