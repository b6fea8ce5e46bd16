// Device commands called the way the dispatch calls them, with their results read back.
//
//   EXPECT_TRUE(CallBoolCommand(CommandSchreibe, L"a", L"text"));
//   std::unique_ptr<std::wstring> text = CallTextCommand(CommandLies, L"a"); // null: VT_NULL
#pragma once
#include <memory>
#include <string>

#include "bridge/device.h"

// The command's VT_BOOL result (a test failure when it gives another type).
#define CallBoolCommand(...) CallBoolCommandAt(__FILE__, __LINE__, __VA_ARGS__)
// Null for a VT_NULL result; otherwise the whole BSTR, embedded zeros included (a test
// failure when it is neither).
#define CallTextCommand(...) CallTextCommandAt(__FILE__, __LINE__, __VA_ARGS__)

// What the two macros call: a failure inside is reported with the caller's file and line.
bool CallBoolCommandAt(const char* file, int line, DeviceCommand* command, const std::wstring& first,
                       const std::wstring& second = L"");
std::unique_ptr<std::wstring> CallTextCommandAt(const char* file, int line, DeviceCommand* command,
                                                const std::wstring& first, const std::wstring& second = L"");

// A path as dateien lists it inside its JSON strings: every backslash doubled.
std::wstring JsonPath(const std::wstring& path);
