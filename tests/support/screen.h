// Tests that need a screen of some size, for a window that must fit on it: on a smaller
// screen (a hosted Windows runner's is 1024x768) they skip with the reason.
//
//   SKIP_ON_A_SCREEN_SMALLER_THAN(1380, 930);
#pragma once
#include <string>

// Empty when the primary screen is at least width by height pixels; the reason otherwise.
std::string ScreenSmallerThan(int width, int height);

#define SKIP_ON_A_SCREEN_SMALLER_THAN(width, height)                                                                   \
    do {                                                                                                               \
        std::string why_ = ScreenSmallerThan(width, height);                                                           \
        if (!why_.empty())                                                                                             \
            GTEST_SKIP() << why_;                                                                                      \
    } while (0)
