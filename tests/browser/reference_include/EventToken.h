// Microsoft's WebView2.h includes "EventToken.h"; the toolchain's header is eventtoken.h,
// which a case-sensitive file system does not find under the other name.
#include <eventtoken.h>
