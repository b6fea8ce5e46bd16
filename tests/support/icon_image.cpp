// Icon images for the icon command's tests.
#include "icon_image.h"

#include "storage/storage.h"

std::vector<BYTE> BitmapIconImage(int size, DWORD colour)
{
    BITMAPINFOHEADER header = {};
    header.biSize = sizeof(header);
    header.biWidth = size;
    // Counts colour and mask rows together: size 16 gives 32.
    header.biHeight = size * 2;
    header.biPlanes = 1;
    header.biBitCount = 32;
    header.biCompression = BI_RGB;
    std::vector<BYTE> image(reinterpret_cast<BYTE*>(&header), reinterpret_cast<BYTE*>(&header) + sizeof(header));
    for (int i = 0; i < size * size; ++i) {
        // In little-endian memory 0xFF112233 lies as 33 22 11 FF, the blue, green, red, alpha
        // order of a 32-bit bitmap.
        const BYTE* pixel = reinterpret_cast<const BYTE*>(&colour);
        image.insert(image.end(), pixel, pixel + 4);
    }
    // One bit per pixel, each row padded to 4 bytes: size 16 gives 4, size 48 gives 8.
    int maskRow = ((size + 31) / 32) * 4;
    image.insert(image.end(), static_cast<size_t>(maskRow * size), 0);
    return image;
}

std::wstring ToBase64(const std::vector<BYTE>& bytes)
{
    BSTR text = Base64Encode(bytes.data(), static_cast<UINT32>(bytes.size()));
    std::wstring result(text, SysStringLen(text));
    SysFreeString(text);
    return result;
}
