// The host's own declarations of the browser component, fact by fact.
#include <stddef.h>

#include "browser/webview2.h"
#include "webview2_facts.h"

std::vector<WebView2Fact> OwnWebView2Facts(std::vector<WebView2Fact>* commented)
{
    std::vector<WebView2Fact> facts;
#define WV2_COMMENTED(name, value) commented->push_back({name, value})
#define WV2_EXPORT_SHAPE(E) FunctionShape<E##Proc>::Text()
#include "webview2_facts_body.h"
#undef WV2_COMMENTED
#undef WV2_EXPORT_SHAPE
    return facts;
}
