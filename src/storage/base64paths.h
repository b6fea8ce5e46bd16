// Which paths the base64 codec takes, kept where tests can choose them.
#pragma once

// Whether the codec takes its SSSE3 paths: -1 until its first use asks the processor, then
// 1 or 0. (Tests set 0 to check the SSE2 and plain paths.)
extern int g_base64Ssse3;
