# Reads the host's own declarations of the browser component (src/browser/webview2.h) and
# writes what they declare as macro calls, one a line, for the comparison test:
#   WV2_VTBL(Interface, slots)     a table and the number of slots it declares
#   WV2_SLOT(Interface, Method, n) a slot and the number its comment gives it
#   WV2_IID(Interface)             an interface ID
#   WV2_ENUM(Name)                 an enum value
#   WV2_STRUCT(Name) / WV2_FIELD(Name, Field)  a structure and its fields
#   WV2_EXPORT(Name)               a loader export (typedef NameProc)
# and a second file that renames the reference header's IIDs, which would otherwise be
# defined twice in the test program.
function(write_webview2_facts header facts renames)
    file(STRINGS ${header} lines)
    set(out "")
    set(rename "")
    set(interface "")
    set(structure "")
    set(count 0)
    foreach(line IN LISTS lines)
        if(line MATCHES "^typedef struct ([A-Za-z0-9_]+)Vtbl {")
            set(interface ${CMAKE_MATCH_1})
            set(count 0)
        elseif(interface AND line MATCHES "^} ([A-Za-z0-9_]+)Vtbl;")
            string(APPEND out "WV2_VTBL(${interface}, ${count})\n")
            set(interface "")
        elseif(interface AND line MATCHES "^ *(/\\* ([0-9]+) \\*/ )?[A-Za-z0-9_]+\\(STDMETHODCALLTYPE\\* ([A-Za-z0-9_]+)\\)")
            set(slot ${CMAKE_MATCH_2})
            if(slot STREQUAL "")
                set(slot -1)
            endif()
            string(APPEND out "WV2_SLOT(${interface}, ${CMAKE_MATCH_3}, ${slot})\n")
            math(EXPR count "${count} + 1")
        elseif(line MATCHES "^typedef struct (COREWEBVIEW2_[A-Z0-9_]+) {")
            set(structure ${CMAKE_MATCH_1})
            string(APPEND out "WV2_STRUCT(${structure})\n")
        elseif(structure AND line MATCHES "^}")
            set(structure "")
        elseif(structure AND line MATCHES "^ +[A-Za-z0-9_]+ ([A-Za-z0-9_]+);")
            string(APPEND out "WV2_FIELD(${structure}, ${CMAKE_MATCH_1})\n")
        elseif(line MATCHES "^ +(COREWEBVIEW2_[A-Z0-9_]+) = ")
            string(APPEND out "WV2_ENUM(${CMAKE_MATCH_1})\n")
        elseif(line MATCHES "^extern const IID IID_([A-Za-z0-9_]+);")
            string(APPEND out "WV2_IID(${CMAKE_MATCH_1})\n")
            string(APPEND rename "#define IID_${CMAKE_MATCH_1} Reference_IID_${CMAKE_MATCH_1}\n")
        elseif(line MATCHES "^typedef HRESULT\\(STDAPICALLTYPE\\* ([A-Za-z0-9_]+)Proc\\)")
            string(APPEND out "WV2_EXPORT(${CMAKE_MATCH_1})\n")
        endif()
    endforeach()
    file(WRITE ${facts}.new "${out}")
    file(WRITE ${renames}.new "${rename}")
    # Rewritten only when changed, so an unchanged header rebuilds nothing.
    file(COPY_FILE ${facts}.new ${facts} ONLY_IF_DIFFERENT)
    file(COPY_FILE ${renames}.new ${renames} ONLY_IF_DIFFERENT)
endfunction()
