// Tables of fake browser objects: every slot a fake leaves null is filled with a stub that
// fails the running test as "unexpected Interface::Method", clears the call's out pointers
// and answers E_NOTIMPL (0 for the counts), so that a call the fake did not expect is a named
// failure instead of a jump through a null slot that ends the whole test program. The slots
// are those of src/browser/webview2.h, through the list made from it (webview2_facts.inc).
#pragma once
#include <gtest/gtest.h>

#include <type_traits>

#include "browser/webview2.h"

namespace unexpected_slots {

template <class T> void ClearOut(T)
{
}
template <class T> void ClearOut(T** out)
{
    if (out)
        *out = nullptr;
}

template <class R> R Refusal()
{
    if (std::is_same<R, HRESULT>::value)
        return R(E_NOTIMPL);
    return R(0);
}

template <class Name, class F> struct Stub;
template <class Name, class R, class... A> struct Stub<Name, R (*)(A...)> {
    static R STDMETHODCALLTYPE Call(A... arguments)
    {
        ADD_FAILURE() << "unexpected " << Name::Text();
        (ClearOut(arguments), ...);
        return Refusal<R>();
    }
};

// One name per slot.
#define WV2_VTBL(I, n)
#define WV2_SLOT(I, M, n)                                                                                              \
    struct I##_##M {                                                                                                   \
        static const char* Text() { return #I "::" #M; }                                                               \
    };
#define WV2_IID(I)
#define WV2_ENUM(E)
#define WV2_STRUCT(S)
#define WV2_FIELD(S, F)
#define WV2_EXPORT(E)
#include "webview2_facts.inc"
#undef WV2_SLOT

} // namespace unexpected_slots

// Fills every null slot of table (an interface's table from browser/webview2.h).
template <class Vtbl> void FillUnexpectedSlots(Vtbl* table)
{
#define WV2_SLOT(I, M, n)                                                                                              \
    if constexpr (std::is_same<Vtbl, I##Vtbl>::value) {                                                                \
        if (!table->M)                                                                                                 \
            table->M = unexpected_slots::Stub<unexpected_slots::I##_##M, decltype(I##Vtbl::M)>::Call;                 \
    }
#include "webview2_facts.inc"
#undef WV2_VTBL
#undef WV2_SLOT
#undef WV2_IID
#undef WV2_ENUM
#undef WV2_STRUCT
#undef WV2_FIELD
#undef WV2_EXPORT
}
