// The test browser's log and fault switches, both named by environment variables that are
// read at every call, and the forms of the log's arguments.
#include <stdio.h>
#include <stdlib.h>
#include <string.h>

#include "testbrowser.h"

std::wstring TbVariable(const WCHAR* name, BOOL* present)
{
    *present = FALSE;
    DWORD size = GetEnvironmentVariableW(name, NULL, 0);
    if (size == 0)
        return std::wstring();
    std::wstring value(size, L'\0');
    DWORD length = GetEnvironmentVariableW(name, &value[0], size);
    if (length >= size)
        return std::wstring();
    value.resize(length);
    *present = TRUE;
    return value;
}

void TbLog(const std::wstring& line)
{
    BOOL present = FALSE;
    std::wstring path = TbVariable(TB_LOG_VARIABLE, &present);
    if (!present || path.empty())
        return;
    std::wstring oneLine = line;
    for (WCHAR& c : oneLine) {
        if (c == L'\r' || c == L'\n')
            c = L' ';
    }
    oneLine += L'\n';
    int bytes = WideCharToMultiByte(CP_UTF8, 0, oneLine.c_str(), (int)oneLine.size(), NULL, 0, NULL, NULL);
    if (bytes <= 0)
        return;
    std::string utf8(bytes, '\0');
    WideCharToMultiByte(CP_UTF8, 0, oneLine.c_str(), (int)oneLine.size(), &utf8[0], bytes, NULL, NULL);
    // Opened and closed per line, appending as one write: a killed process leaves whole
    // lines, and a reader may open the file at any time.
    HANDLE file = CreateFileW(path.c_str(), FILE_APPEND_DATA, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE,
        NULL, OPEN_ALWAYS, FILE_ATTRIBUTE_NORMAL, NULL);
    if (file == INVALID_HANDLE_VALUE)
        return;
    DWORD written = 0;
    WriteFile(file, utf8.data(), (DWORD)utf8.size(), &written, NULL);
    CloseHandle(file);
}

LPWSTR TbTaskString(const std::wstring& text)
{
    size_t bytes = (text.size() + 1) * sizeof(WCHAR);
    LPWSTR copy = static_cast<LPWSTR>(CoTaskMemAlloc(bytes));
    if (copy)
        memcpy(copy, text.c_str(), bytes);
    return copy;
}

std::wstring TbText(const WCHAR* text)
{
    return text ? std::wstring(text) : std::wstring(L"(null)");
}

std::wstring TbNumber(long long value)
{
    WCHAR buffer[32];
    swprintf(buffer, 32, L"%lld", value);
    return buffer;
}

std::wstring TbDouble(double value)
{
    // The shortest form that reads back as the same number, as script prints it.
    char buffer[40];
    for (int precision = 1; precision <= 17; ++precision) {
        snprintf(buffer, sizeof buffer, "%.*g", precision, value);
        if (strtod(buffer, NULL) == value)
            break;
    }
    std::wstring text;
    for (const char* c = buffer; *c; ++c)
        text += (WCHAR)*c;
    return text;
}

BOOL TbFault(const WCHAR* fault)
{
    BOOL present = FALSE;
    std::wstring list = TbVariable(TB_FAULT_VARIABLE, &present);
    size_t start = 0;
    while (present && start <= list.size()) {
        size_t end = list.find(L',', start);
        if (end == std::wstring::npos)
            end = list.size();
        size_t first = start, last = end;
        while (first < last && list[first] == L' ')
            ++first;
        while (last > first && list[last - 1] == L' ')
            --last;
        if (list.compare(first, last - first, fault) == 0)
            return TRUE;
        start = end + 1;
    }
    return FALSE;
}
