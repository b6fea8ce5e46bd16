// Force-included into every source for the clang-cl check: the Windows headers there are
// mingw-w64's, whose branch for compilers other than GCC is incomplete. It defines
// __attribute__ away (which clang's own intrinsic headers then cannot use) and places
// __declspec(...) after declarators, where MSVC does not accept it. Here they get GCC's
// attributes back, which clang understands in either dialect; everything of the program
// itself is still compiled as for MSVC (_MSC_VER, no __GNUC__).
#pragma once
#include <_mingw.h>

#undef __attribute__
#undef __MINGW_ATTRIB_NORETURN
#define __MINGW_ATTRIB_NORETURN __attribute__((__noreturn__))
#undef __MINGW_ATTRIB_DEPRECATED
#define __MINGW_ATTRIB_DEPRECATED __attribute__((__deprecated__))
#undef __MINGW_ATTRIB_DEPRECATED_MSG
#define __MINGW_ATTRIB_DEPRECATED_MSG(x) __attribute__((__deprecated__(x)))
#undef __MINGW_NOTHROW
#define __MINGW_NOTHROW __attribute__((__nothrow__))
#undef __MINGW_ATTRIB_MALLOC
#define __MINGW_ATTRIB_MALLOC __attribute__((__malloc__))
