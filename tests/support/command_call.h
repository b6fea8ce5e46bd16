// Device commands called the way the dispatch calls them, with their results read back.
//
//   EXPECT_TRUE(CallBoolCommand(CommandSchreibe, L"a", L"text"));
//   std::unique_ptr<std::wstring> text = CallTextCommand(CommandLies, L"a"); // null: VT_NULL
#pragma once
#include <memory>
#include <string>

#include "bridge/device.h"

// The command's VT_BOOL result (a test failure when it gives another type).
bool CallBoolCommand(DeviceCommand* command, const std::wstring& first, const std::wstring& second = L"");
// Null for a VT_NULL result; otherwise the whole BSTR, embedded zeros included (a test
// failure when it is neither).
std::unique_ptr<std::wstring> CallTextCommand(DeviceCommand* command, const std::wstring& first,
                                              const std::wstring& second = L"");

// A path as dateien lists it inside its JSON strings: every backslash doubled.
std::wstring JsonPath(const std::wstring& path);
