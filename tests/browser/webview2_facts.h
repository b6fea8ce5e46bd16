// What a set of declarations of the browser component says, fact by fact, so that the
// host's own declarations can be compared with Microsoft's WebView2.h: both are read
// through the same list (webview2_facts.inc, made from src/browser/webview2.h), each in a
// translation unit of its own.
#pragma once
#include <windows.h>

#include <string>
#include <type_traits>
#include <vector>

struct WebView2Fact {
    std::string name;  // "slot ICoreWebView2::Navigate", "iid ICoreWebView2", ...
    std::string value; // what the declarations make of it
};

// The host's declarations, and a slot's own number by its comment (checked against its
// place); Microsoft's.
std::vector<WebView2Fact> OwnWebView2Facts(std::vector<WebView2Fact>* commentedSlots);
std::vector<WebView2Fact> ReferenceWebView2Facts();

// The binary shape of a type: pointer (any), integer or enum, floating point or
// structure by value, with its size. Names and signedness do not matter to the call.
template <class T> std::string TypeShape()
{
    if (std::is_void<T>::value)
        return "void";
    if (std::is_pointer<T>::value || std::is_reference<T>::value)
        return "pointer";
    std::string size = std::to_string(sizeof(typename std::conditional<std::is_void<T>::value, char, T>::type));
    if (std::is_floating_point<T>::value)
        return "float" + size;
    if (std::is_integral<T>::value || std::is_enum<T>::value)
        return "int" + size;
    return "struct" + size;
}

template <class F> struct FunctionShape;
template <class R, class... A> struct FunctionShape<R (*)(A...)> {
    static std::string Text()
    {
        std::string text = TypeShape<R>() + "(";
        const std::string arguments[] = {"", (TypeShape<A>() + ",")...};
        for (const std::string& argument : arguments)
            text += argument;
        return text + ")";
    }
};

inline std::string GuidText(const GUID& guid)
{
    char text[64];
    snprintf(text, sizeof text, "{%08lX-%04X-%04X-%02X%02X-%02X%02X%02X%02X%02X%02X}", (unsigned long)guid.Data1,
             guid.Data2, guid.Data3, guid.Data4[0], guid.Data4[1], guid.Data4[2], guid.Data4[3], guid.Data4[4],
             guid.Data4[5], guid.Data4[6], guid.Data4[7]);
    return text;
}
