#include "screen.h"

#include <windows.h>

std::string ScreenSmallerThan(int width, int height)
{
    // The caller's own view of the screen: in the pixels its windows are placed in.
    int screenWidth = GetSystemMetrics(SM_CXSCREEN);
    int screenHeight = GetSystemMetrics(SM_CYSCREEN);
    if (screenWidth >= width && screenHeight >= height)
        return std::string();
    return "needs a screen of at least " + std::to_string(width) + "x" + std::to_string(height) + " pixels; this one is " +
           std::to_string(screenWidth) + "x" + std::to_string(screenHeight);
}
