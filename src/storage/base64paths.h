// Which paths the base64 codec takes, kept where tests can choose them.
#pragma once

#define BASE64_PATH_SSE2 0
#define BASE64_PATH_SSSE3 1
#define BASE64_PATH_AVX2 2 // decoding only; encoding takes the SSSE3 path

// The path the codec takes: -1 until its first use asks the processor, then one of the
// above, at most Base64ProcessorPath(). (Tests set a lower one to check the other paths.)
extern int g_base64Path;
// The fastest path this processor and system allow (x86-64; BASE64_PATH_SSE2 elsewhere,
// where no path is taken).
int Base64ProcessorPath(void);
