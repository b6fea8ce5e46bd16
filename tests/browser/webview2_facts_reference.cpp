// Microsoft's WebView2.h (SDK 1.0.3351.48, third_party/webview2), read as the reference for
// the host's own declarations and for nothing else. Its IIDs are renamed, so that they do
// not clash with the host's definitions of the same names.
#include <stddef.h>
#include <windows.h>

#include "webview2_facts.h"
#include "webview2_reference_renames.h"

#ifndef DECLSPEC_XFGVIRT
#define DECLSPEC_XFGVIRT(base, method)
#endif
#include <WebView2.h>

std::vector<WebView2Fact> ReferenceWebView2Facts()
{
    std::vector<WebView2Fact> facts;
#define WV2_COMMENTED(name, value)
#define WV2_EXPORT_SHAPE(E) FunctionShape<decltype(&E)>::Text()
#include "webview2_facts_body.h"
#undef WV2_COMMENTED
#undef WV2_EXPORT_SHAPE
    return facts;
}
