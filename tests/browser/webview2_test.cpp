// The host's own declarations of the browser component against Microsoft's WebView2.h:
// every table's length, every slot's place and binary signature, every interface ID, enum
// value and structure the host declares must be what Microsoft's header says.
#include <gtest/gtest.h>

#include <map>

#include "webview2_facts.h"

namespace {

std::string Mismatches(const std::vector<WebView2Fact>& ours, const std::vector<WebView2Fact>& theirs,
                       const char* theirName)
{
    std::map<std::string, std::string> reference;
    for (const WebView2Fact& fact : theirs)
        reference[fact.name] = fact.value;
    std::string list;
    for (const WebView2Fact& fact : ours) {
        auto found = reference.find(fact.name);
        if (found == reference.end())
            list += "  " + fact.name + ": " + fact.value + ", not in " + theirName + "\n";
        else if (found->second != fact.value)
            list += "  " + fact.name + ": " + fact.value + ", " + theirName + " says " + found->second + "\n";
    }
    return list;
}

TEST(WebView2Declarations, EverySlotIidEnumAndStructureMatchesMicrosoftsHeader)
{
    std::vector<WebView2Fact> commented;
    std::vector<WebView2Fact> ours = OwnWebView2Facts(&commented);
    std::vector<WebView2Fact> theirs = ReferenceWebView2Facts();
    // The list covers what webview2.h declares: every kind, and all the slots of its tables.
    std::map<std::string, size_t> kinds;
    for (const WebView2Fact& fact : ours)
        kinds[fact.name.substr(0, fact.name.find(' '))]++;
    for (const char* kind : {"table", "slot", "iid", "enum", "struct", "field", "export"})
        EXPECT_LT(0u, kinds[kind]) << "no " << kind << " read from webview2.h";
    EXPECT_EQ(kinds["table"], kinds["iid"]) << "every table has its interface ID";
    std::string mismatches = Mismatches(ours, theirs, "Microsoft's WebView2.h");
    EXPECT_TRUE(mismatches.empty()) << "differences from Microsoft's header:\n" << mismatches;
}

TEST(WebView2Declarations, EverySlotSitsWhereItsCommentNumbersIt)
{
    std::vector<WebView2Fact> commented;
    std::vector<WebView2Fact> ours = OwnWebView2Facts(&commented);
    EXPECT_LT(300u, commented.size());
    std::string mismatches = Mismatches(commented, ours, "its place");
    EXPECT_TRUE(mismatches.empty()) << "slots whose comment or count is wrong:\n" << mismatches;
}

} // namespace
