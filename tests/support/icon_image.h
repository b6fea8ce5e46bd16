// Icon images as a page takes them out of an .ico file, for the icon command's tests.
#pragma once
#include <windows.h>
#include <string>
#include <vector>

// One icon image in resource form: a BITMAPINFOHEADER of doubled height, size x size
// 32-bit pixels of one colour (0xAARRGGBB), then the AND mask.
std::vector<BYTE> BitmapIconImage(int size, DWORD colour);
// The bytes as the page hands them over: base64.
std::wstring ToBase64(const std::vector<BYTE>& bytes);
