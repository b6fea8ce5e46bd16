// The facts of one set of declarations, through the list made from src/browser/webview2.h.
// Included inside a function where `facts` (the facts) and `commented` (a slot's number by
// its comment, a table's slot count by the list) are in scope, after the header whose
// declarations are read and the macros WV2_COMMENTED and WV2_EXPORT_SHAPE.
#define WV2_VTBL(I, n)                                                                                                 \
    facts.push_back({"table " #I, std::to_string(sizeof(I##Vtbl) / sizeof(void*)) + " slots"});                      \
    WV2_COMMENTED("table " #I, std::to_string(n) + " slots");
#define WV2_SLOT(I, M, n)                                                                                              \
    facts.push_back({"slot " #I "::" #M, std::to_string(offsetof(I##Vtbl, M) / sizeof(void*)) + " " +                \
                                             FunctionShape<decltype(I##Vtbl::M)>::Text()});                           \
    WV2_COMMENTED("slot " #I "::" #M, std::to_string(n) + " " + FunctionShape<decltype(I##Vtbl::M)>::Text());
#define WV2_IID(I) facts.push_back({"iid " #I, GuidText(IID_##I)});
#define WV2_ENUM(E) facts.push_back({"enum " #E, std::to_string((long long)E)});
#define WV2_STRUCT(S) facts.push_back({"struct " #S, std::to_string(sizeof(S)) + " bytes"});
#define WV2_FIELD(S, F)                                                                                                \
    facts.push_back({"field " #S "." #F, "at " + std::to_string(offsetof(S, F)) + " " + TypeShape<decltype(S::F)>()});
#define WV2_EXPORT(E) facts.push_back({"export " #E, WV2_EXPORT_SHAPE(E)});
#include "webview2_facts.inc"
#undef WV2_VTBL
#undef WV2_SLOT
#undef WV2_IID
#undef WV2_ENUM
#undef WV2_STRUCT
#undef WV2_FIELD
#undef WV2_EXPORT
