// Device commands called the way the dispatch calls them.
#include "command_call.h"

#include <gtest/gtest.h>

#include "storage/storage.h"

bool CallBoolCommandAt(const char* file, int line, DeviceCommand* command, const std::wstring& first,
                       const std::wstring& second)
{
    testing::ScopedTrace caller(file, line, "called from here");
    VARIANT result;
    // Starting as VT_EMPTY makes a command that sets no result fail the type check below.
    VariantInit(&result);
    // Each call is a command of its own, as the dispatch makes it.
    BeginFileCommand();
    command(first.c_str(), second.c_str(), &result);
    EXPECT_EQ(VT_BOOL, V_VT(&result));
    // EXPECT_EQ records a failure and carries on, so the type is tested again before V_BOOL reads
    // the union.
    return V_VT(&result) == VT_BOOL && V_BOOL(&result) == VARIANT_TRUE;
}

std::unique_ptr<std::wstring> CallTextCommandAt(const char* file, int line, DeviceCommand* command,
                                                const std::wstring& first, const std::wstring& second)
{
    testing::ScopedTrace caller(file, line, "called from here");
    VARIANT result;
    VariantInit(&result);
    BeginFileCommand();
    command(first.c_str(), second.c_str(), &result);
    // VT_NULL is a valid answer, so it returns before the type check and records no failure.
    if (V_VT(&result) == VT_NULL)
        return nullptr;
    EXPECT_EQ(VT_BSTR, V_VT(&result));
    if (V_VT(&result) != VT_BSTR)
        return nullptr;
    // The explicit length keeps text after an embedded zero; the copy must come before
    // VariantClear frees the BSTR.
    auto text = std::make_unique<std::wstring>(V_BSTR(&result), SysStringLen(V_BSTR(&result)));
    VariantClear(&result);
    return text;
}

std::wstring JsonPath(const std::wstring& path)
{
    std::wstring escaped;
    for (wchar_t c : path) {
        // C:\a becomes C:\\a; quotes and control characters pass unchanged.
        if (c == L'\\')
            escaped += L'\\';
        escaped += c;
    }
    return escaped;
}
