// The device object: directly through IDispatch for what no script engine produces, and
// through Wine's JScript and VBScript engines the way the page calls it.
#include <gtest/gtest.h>

#include <algorithm>
#include <string>

#include "app/app.h"
#include "bridge/device.h"
#include "icon_image.h"
#include "scratch.h"
#include "script_host.h"
#include "storage/storage.h"

namespace {

// The device's methods, reached through its table as a script engine reaches them.
const IDispatchVtbl& kDevice = *g_deviceObject.lpVtbl;
// The commands' DISPIDs run from 1 to the table's count; the one after is the first refused.
const DISPID kLastCommand = DEVICE_COMMAND_COUNT;
const DISPID kFirstRefused = DEVICE_COMMAND_COUNT + 1;
// Used in the refusal tests because running it leaves a trace, a posted WM_CLOSE, so an empty
// message queue proves that a refused call did nothing.
const DISPID kEnde = 11;

// The DISPID is the index into the table, so callers pass 1 to kLastCommand. The pointer is into
// static storage, and callers here use it without releasing it.
IDispatch* CommandObject(DISPID id)
{
    return &g_deviceCommands[id].object;
}

// JScript asks for this first; the device must refuse it.
const IID kIDispatchEx = {0xa6ef9860, 0xc720, 0x11d0, {0x93, 0x37, 0x00, 0xa0, 0xc9, 0x0d, 0xca, 0xa9}};

// A hidden window of the test stands in for the main window; posted requests queue on it.
class DeviceTest : public testing::Test {
protected:
    // g_mainWindow is set last, once the window is known to exist, because the commands post their
    // requests to whatever it holds.
    void SetUp() override
    {
        folder = MakeScratchFolder();
        // A child of HWND_MESSAGE is never shown and gets no broadcasts, so what PostedMessages
        // finds was sent to this window on purpose. It belongs to the test's thread, whose queue
        // holds posted messages until they are fetched.
        window = CreateWindowExW(0, L"STATIC", L"device test", 0, 0, 0, 10, 10, HWND_MESSAGE, nullptr, nullptr,
                                 nullptr);
        ASSERT_NE(nullptr, window);
        g_mainWindow = window;
    }
    void TearDown() override
    {
        // Uses the fixture's own handle, not g_mainWindow, so a test may clear the global and the
        // window is still destroyed.
        DestroyWindow(window);
        g_mainWindow = nullptr;
    }
    // The messages queued for the window so far, in order, each removed.
    std::vector<UINT> PostedMessages()
    {
        std::vector<UINT> messages;
        MSG msg;
        // Messages are taken out but never dispatched. WM_CLOSE therefore does not reach the
        // window procedure, which would destroy the window, and a test can read the queue several
        // times.
        while (PeekMessageW(&msg, window, 0, 0, PM_REMOVE))
            messages.push_back(msg.message);
        return messages;
    }
    DISPID IdOf(const wchar_t* name)
    {
        LPOLESTR names[1] = {const_cast<LPOLESTR>(name)};
        // A start value that is neither a command's DISPID nor DISPID_UNKNOWN, so a lookup that
        // writes nothing shows up in the comparison.
        DISPID id = 12345;
        kDevice.GetIDsOfNames(&g_deviceObject, IID_NULL, names, 1, 0, &id);
        return id;
    }
    // The path at which a save is expected on disk: "slot" gives Saves\slot.json below the scratch
    // folder. Tests use it to check the file itself instead of asking the device again.
    std::wstring SaveFile(const std::wstring& name) { return folder + L"\\Saves\\" + name + L".json"; }

    std::wstring folder;
    HWND window = nullptr;
};

// The variant borrows the BSTR without copying it. The caller frees the string after the call and
// must not use VariantClear on the variant as well, or it would be freed twice.
VARIANT StringArg(BSTR text)
{
    VARIANT v;
    V_VT(&v) = VT_BSTR;
    V_BSTR(&v) = text;
    return v;
}

// Looks up the names in the table, then near misses, then several names at once, where the second
// stands for a named argument.
TEST_F(DeviceTest, NameLookupIsExactAndOnlyTheFirstNameIsAnswered)
{
    for (DISPID id = 1; id <= kLastCommand; ++id) {
        SCOPED_TRACE(Narrow(g_deviceCommands[id].name));
        EXPECT_EQ(id, IdOf(g_deviceCommands[id].name));
    }
    // Entry 0 is a placeholder without a name, which lets a DISPID index the table without
    // subtracting one. DISPID 0 is also DISPID_VALUE, which the device itself does not answer.
    EXPECT_EQ(nullptr, g_deviceCommands[0].name);
    // The loop above compares the table with itself and would still pass if entries changed
    // places. These fixed numbers pin the order, on which the tests' literal DISPIDs depend.
    EXPECT_EQ(1, IdOf(L"lies"));
    EXPECT_EQ(7, IdOf(L"legeAb"));
    EXPECT_EQ(11, IdOf(L"ende"));

    // Wrong case, a trailing blank, the empty name and a method that script objects usually have:
    // a lookup that ignores case, trims or matches a prefix would accept one of them.
    for (const wchar_t* wrong : {L"Lies", L"LIES", L"legeab", L"lies ", L"", L"toString"}) {
        SCOPED_TRACE(Narrow(wrong));
        LPOLESTR names[1] = {const_cast<LPOLESTR>(wrong)};
        DISPID id = 12345;
        EXPECT_EQ(DISP_E_UNKNOWNNAME, kDevice.GetIDsOfNames(&g_deviceObject, IID_NULL, names, 1, 0, &id));
        EXPECT_EQ(DISPID_UNKNOWN, id);
    }

    LPOLESTR two[2] = {const_cast<LPOLESTR>(L"lies"), const_cast<LPOLESTR>(L"schreibe")};
    // Two different start values show which slots were written: the first becomes 1, the second
    // must still be 88.
    DISPID ids[2] = {77, 88};
    EXPECT_EQ(S_OK, kDevice.GetIDsOfNames(&g_deviceObject, IID_NULL, two, 2, 0, ids));
    EXPECT_EQ(1, ids[0]);
    EXPECT_EQ(88, ids[1]) << "names of named arguments are left as the caller set them";

    // With a count of zero there is no name to answer, so the call fails before it touches the
    // array. The 77 is put back to make a write visible.
    ids[0] = 77;
    EXPECT_EQ(E_INVALIDARG, kDevice.GetIDsOfNames(&g_deviceObject, IID_NULL, two, 0, 0, ids));
    EXPECT_EQ(77, ids[0]);
}

TEST_F(DeviceTest, IUnknownAndTypeInfo)
{
    // Starts as a non-null pointer so that the object's address must really have been written.
    // Further down the same start value shows that a refused interface sets the pointer to null,
    // as COM requires.
    void* out = reinterpret_cast<void*>(1);
    EXPECT_EQ(S_OK, kDevice.QueryInterface(&g_deviceObject, IID_IUnknown, &out));
    EXPECT_EQ(&g_deviceObject, out);
    out = nullptr;
    EXPECT_EQ(S_OK, kDevice.QueryInterface(&g_deviceObject, IID_IDispatch, &out));
    EXPECT_EQ(&g_deviceObject, out);
    out = reinterpret_cast<void*>(1);
    EXPECT_EQ(E_NOINTERFACE, kDevice.QueryInterface(&g_deviceObject, kIDispatchEx, &out));
    EXPECT_EQ(nullptr, out);

    // The object is static and not counted: AddRef and Release both answer 1 however often they
    // are called, so no sequence of releases can bring it to zero.
    for (int i = 0; i < 3; ++i) {
        EXPECT_EQ(1u, kDevice.AddRef(&g_deviceObject));
        EXPECT_EQ(1u, kDevice.Release(&g_deviceObject));
    }
    // Starts at 9 so that the zero, which means no type information, is seen to be written.
    UINT count = 9;
    EXPECT_EQ(S_OK, kDevice.GetTypeInfoCount(&g_deviceObject, &count));
    EXPECT_EQ(0u, count);
    ITypeInfo* info = reinterpret_cast<ITypeInfo*>(1);
    EXPECT_EQ(E_NOTIMPL, kDevice.GetTypeInfo(&g_deviceObject, 0, 0, &info));
    EXPECT_EQ(nullptr, info);
}

// Goes through DISPIDs outside the table and through access kinds that the device does not offer,
// with a result variant whose content would betray a write.
TEST_F(DeviceTest, RefusedCallsLeaveTheResultUntouched)
{
    // The DISPIDs lie on both sides of the valid range, 1 to kLastCommand. The last three cases
    // use valid DISPIDs and are refused for their flags alone, even where a read is combined with
    // a write.
    struct Case {
        const char* what;
        DISPID id;
        WORD flags;
    } cases[] = {
        {"DISPID 0", 0, DISPATCH_METHOD},
        {"the first DISPID after the commands", kFirstRefused, DISPATCH_METHOD},
        {"DISPID -1", -1, DISPATCH_METHOD | DISPATCH_PROPERTYGET},
        {"property read of DISPID 0", 0, DISPATCH_PROPERTYGET},
        {"property read of the first DISPID after the commands", kFirstRefused, DISPATCH_PROPERTYGET},
        {"property read with a write", 1, DISPATCH_PROPERTYGET | DISPATCH_PROPERTYPUT},
        {"property write", 2, DISPATCH_PROPERTYPUT},
        {"property write by reference", kEnde, DISPATCH_PROPERTYPUTREF},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        VARIANT result;
        // Type and value are both set beforehand and both compared afterwards, so a refusal that
        // merely cleared the variant would fail as well.
        V_VT(&result) = VT_I4;
        V_I4(&result) = 4242;
        DISPPARAMS params = {nullptr, nullptr, 0, 0};
        EXPECT_EQ(DISP_E_MEMBERNOTFOUND,
                  kDevice.Invoke(&g_deviceObject, c.id, IID_NULL, 0, c.flags, &params, &result, nullptr, nullptr));
        EXPECT_EQ(VT_I4, V_VT(&result));
        EXPECT_EQ(4242, V_I4(&result));
    }
    EXPECT_TRUE(PostedMessages().empty()) << "a refused ende must not close";
}

// Calls schreibe, DISPID 2, with three arguments of which the middle one sits behind two
// references. The file on disk then shows which argument was taken as name and which as content.
TEST_F(DeviceTest, ArgumentsAreReadLastOneFirstThroughReferencesAndOnlyTwo)
{
    BSTR name = SysAllocString(L"slot");
    BSTR text = SysAllocString(L"content");
    BSTR third = SysAllocString(L"never read");
    // The chain is twice, once, inner, so the reader must follow two references before it meets
    // the VT_BSTR. These variants live on the stack and have to outlast the call.
    VARIANT inner = StringArg(text);
    VARIANT once;
    V_VT(&once) = VT_BYREF | VT_VARIANT;
    V_VARIANTREF(&once) = &inner;
    VARIANT twice;
    V_VT(&twice) = VT_BYREF | VT_VARIANT;
    V_VARIANTREF(&twice) = &once;

    // rgvarg holds the last argument first: (name, twice-wrapped text, third).
    VARIANT args[3] = {StringArg(third), twice, StringArg(name)};
    DISPPARAMS params = {args, nullptr, 3, 0};
    VARIANT result;
    // Both flags together count as a call and not as a property read, so the answer is a VT_BOOL
    // and not a command object.
    EXPECT_EQ(S_OK, kDevice.Invoke(&g_deviceObject, 2, IID_NULL, 0, DISPATCH_METHOD | DISPATCH_PROPERTYGET, &params,
                                  &result, nullptr, nullptr));
    EXPECT_EQ(VT_BOOL, V_VT(&result));
    EXPECT_EQ(VARIANT_TRUE, V_BOOL(&result));
    EXPECT_EQ("content", ReadTestFile(SaveFile(L"slot")));

    SysFreeString(name);
    SysFreeString(text);
    SysFreeString(third);
}

// Reads through lies, DISPID 1, with arguments that hold no usable string. Each must act as an
// empty name, which gives VT_NULL.
TEST_F(DeviceTest, ArgumentsThatAreNotStringsReadAsEmpty)
{
    BSTR name = SysAllocString(L"slot");
    // Following this reference leads back to the same variant forever, so the device can return
    // only if it limits how far it follows references.
    VARIANT selfLoop;
    V_VT(&selfLoop) = VT_BYREF | VT_VARIANT;
    V_VARIANTREF(&selfLoop) = &selfLoop;
    // A circle of two, which a check for a variant that points directly at itself would miss.
    VARIANT loopA, loopB;
    V_VT(&loopA) = VT_BYREF | VT_VARIANT;
    V_VARIANTREF(&loopA) = &loopB;
    V_VT(&loopB) = VT_BYREF | VT_VARIANT;
    V_VARIANTREF(&loopB) = &loopA;

    struct Case {
        const char* what;
        VARIANT arg;
    } cases[6];
    V_VT(&cases[0].arg) = VT_I4;
    V_I4(&cases[0].arg) = 5;
    cases[0].what = "number";
    V_VT(&cases[1].arg) = VT_NULL;
    cases[1].what = "null";
    V_VT(&cases[2].arg) = VT_BSTR;
    V_BSTR(&cases[2].arg) = nullptr;
    cases[2].what = "null BSTR";
    // A reference straight to a BSTR is not unwrapped, though it points to a valid name. The save
    // "slot" written below would be returned if it were.
    V_VT(&cases[3].arg) = VT_BYREF | VT_BSTR;
    V_BSTRREF(&cases[3].arg) = &name;
    cases[3].what = "string by reference without a variant";
    V_VT(&cases[4].arg) = VT_BYREF | VT_VARIANT;
    V_VARIANTREF(&cases[4].arg) = nullptr;
    cases[4].what = "null reference";
    // The copy points at selfLoop and not at itself, so the reader takes one step before it enters
    // the loop.
    cases[5].arg = selfLoop;
    cases[5].what = "reference to itself";

    // Saves under the names a wrong reading would give: the number as text, the referenced
    // string, the words for nothing. Reading any of them would show as a string result.
    for (const wchar_t* misread : {L"5", L"slot", L"null", L"undefined", L"Empty"})
        ASSERT_TRUE(WriteTestFile(SaveFile(misread), "misread"));
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // A flat copy: references inside the argument still lead to the variants declared above.
        VARIANT args[1] = {c.arg};
        DISPPARAMS params = {args, nullptr, 1, 0};
        VARIANT result;
        // The start type differs from VT_NULL, so the expected answer cannot be a leftover.
        V_VT(&result) = VT_I4;
        EXPECT_EQ(S_OK,
                  kDevice.Invoke(&g_deviceObject, 1, IID_NULL, 0, DISPATCH_METHOD, &params, &result, nullptr, nullptr));
        EXPECT_EQ(VT_NULL, V_VT(&result)) << "an empty name reads nothing";
    }
    {
        SCOPED_TRACE("two references in a circle");
        VARIANT args[1] = {loopA};
        DISPPARAMS params = {args, nullptr, 1, 0};
        VARIANT result;
        EXPECT_EQ(S_OK,
                  kDevice.Invoke(&g_deviceObject, 1, IID_NULL, 0, DISPATCH_METHOD, &params, &result, nullptr, nullptr));
        EXPECT_EQ(VT_NULL, V_VT(&result));
    }
    SysFreeString(name);
}

// COM's empty string may come as a null BSTR: as content it is stored, never refused.
TEST_F(DeviceTest, ANullBstrContentIsTheEmptyString)
{
    // The save has content beforehand, so a call that answers true without writing would leave
    // "old" behind and fail.
    ASSERT_TRUE(WriteTestFile(SaveFile(L"emptied"), "old"));
    BSTR name = SysAllocString(L"emptied");
    VARIANT content;
    V_VT(&content) = VT_BSTR;
    V_BSTR(&content) = nullptr;
    // Last argument first: the content stands before the name.
    VARIANT args[2] = {content, StringArg(name)};
    DISPPARAMS params = {args, nullptr, 2, 0};
    VARIANT result;
    EXPECT_EQ(S_OK, kDevice.Invoke(&g_deviceObject, 2, IID_NULL, 0, DISPATCH_METHOD, &params, &result, nullptr,
                                   nullptr));
    EXPECT_EQ(VT_BOOL, V_VT(&result));
    EXPECT_EQ(VARIANT_TRUE, V_BOOL(&result));
    // The flag is checked beside the text, because the point is an existing save that is empty and
    // not merely an empty answer.
    bool ok = false;
    EXPECT_EQ("", ReadTestFile(SaveFile(L"emptied"), &ok));
    EXPECT_TRUE(ok);
    SysFreeString(name);
}

// legeAb as the browser calls it: the text is the string's length, up to a zero unit within
// it, and a text longer than the blocks it is decoded in, broken into lines so that its
// groups of four run across their ends, gives what the whole text gives.
TEST_F(DeviceTest, LegeAbDecodesItsStringUpToAZeroUnit)
{
    // 3,000,000 bytes are a multiple of three, so they encode to exactly 4,000,000 characters
    // without padding. With the line ends added below the text has 4,105,264 units.
    std::string bytes(3000000, '\0');
    // A fixed seed gives the same bytes in every run. Unsigned arithmetic wraps by definition, and
    // the byte is taken from high bits because the low bits of such a generator repeat after short
    // periods.
    UINT32 seed = 12345;
    for (char& b : bytes) {
        seed = seed * 1103515245u + 12345u;
        b = char(seed >> 23);
    }
    BSTR encoded = Base64Encode(reinterpret_cast<const BYTE*>(bytes.data()), UINT32(bytes.size()));
    ASSERT_NE(nullptr, encoded);
    std::wstring lines;
    // 76 characters are 19 whole groups, but the line end makes 78 units, which is no multiple of
    // four. The groups therefore shift by two units from line to line, and min shortens the last
    // line.
    for (UINT i = 0; i < SysStringLen(encoded); i += 76)
        lines += std::wstring(encoded + i, std::min<UINT>(76, SysStringLen(encoded) - i)) + L"\r\n";
    SysFreeString(encoded);
    std::wstring cut = lines;
    // Units 0 to 77 form the first line, so index 2000001 is unit 3 of a later one (25641 * 78 =
    // 1999998). The zero replaces the fourth character of a group, and not part of a line end.
    cut[2000001] = 0;
    // The texts with a zero inside are built with an explicit length, since a string made from the
    // bare literal would end at that zero.
    struct Case {
        const char* what;
        std::wstring text;
    } cases[] = {
        {"four characters", L"QUJD"},
        {"a zero after them", std::wstring(L"QUJD\0REVG", 9)},
        {"a zero inside a group", std::wstring(L"QU\0JD", 5)},
        {"empty", L""},
        {"longer than two blocks, in lines", lines},
        {"the same with a zero in its second block", cut},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        UINT32 expectedLength = 0;
        // The expected bytes come from decoding the text in one piece. Base64Decode gets no
        // length, so it ends at the first zero unit, which is the behaviour the command must
        // match.
        BYTE* expected = Base64Decode(c.text.c_str(), &expectedLength);
        ASSERT_NE(nullptr, expected);
        BSTR target = SysAllocString(L"windows/SHARED.DAT");
        // SysAllocStringLen keeps units after a zero. SysAllocString would cut the text there, and
        // the command would never see what it has to ignore.
        BSTR text = SysAllocStringLen(c.text.data(), UINT(c.text.size()));
        VARIANT args[2] = {StringArg(text), StringArg(target)};
        DISPPARAMS params = {args, nullptr, 2, 0};
        VARIANT result;
        VariantInit(&result);
        EXPECT_EQ(S_OK, kDevice.Invoke(&g_deviceObject, 7, IID_NULL, 0, DISPATCH_METHOD, &params, &result, nullptr,
                                       nullptr));
        EXPECT_EQ(VT_BOOL, V_VT(&result));
        EXPECT_EQ(VARIANT_TRUE, V_BOOL(&result));
        std::string stored = ReadTestFile(folder + L"\\Game\\windows\\SHARED.DAT");
        // Compared inside EXPECT_TRUE so that a mismatch prints two sizes and not megabytes of
        // binary data.
        EXPECT_TRUE(stored == std::string(reinterpret_cast<char*>(expected), expectedLength))
            << stored.size() << " bytes stored, " << expectedLength << " expected";
        free(expected);
        SysFreeString(text);
        SysFreeString(target);
    }
}

// A caller that ignores the answer passes a null result pointer. The command must do its work all
// the same, shown once by a file and once by a posted message.
TEST_F(DeviceTest, WithoutAResultTheCommandStillRuns)
{
    BSTR name = SysAllocString(L"quiet");
    BSTR text = SysAllocString(L"");
    VARIANT args[2] = {StringArg(text), StringArg(name)};
    DISPPARAMS params = {args, nullptr, 2, 0};
    EXPECT_EQ(S_OK, kDevice.Invoke(&g_deviceObject, 2, IID_NULL, 0, DISPATCH_METHOD, &params, nullptr, nullptr,
                                   nullptr));
    bool ok = false;
    EXPECT_EQ("", ReadTestFile(SaveFile(L"quiet"), &ok));
    EXPECT_TRUE(ok) << "schreibe with an empty text writes an empty save";
    SysFreeString(text);

    DISPPARAMS none = {nullptr, nullptr, 0, 0};
    EXPECT_EQ(S_OK, kDevice.Invoke(&g_deviceObject, kEnde, IID_NULL, 0, DISPATCH_METHOD, &none, nullptr, nullptr,
                                   nullptr));
    // Exactly one message: ende posted its request once, and the schreibe before it posted
    // nothing.
    EXPECT_EQ(std::vector<UINT>{WM_CLOSE}, PostedMessages());
    SysFreeString(name);
}

// Private memory the process has committed, counted region by region: Wine's process
// counters leave out what its heap takes straight from the system for large blocks.
SIZE_T CommittedPrivateBytes()
{
    SIZE_T total = 0;
    MEMORY_BASIC_INFORMATION region;
    // Walks the address space from zero, each step starting where the last region ended.
    // VirtualQuery returns 0 beyond the highest address a process can use, and that ends the loop.
    for (const BYTE* at = nullptr; VirtualQuery(at, &region, sizeof region) == sizeof region;
         at = static_cast<const BYTE*>(region.BaseAddress) + region.RegionSize) {
        // Reserved address space costs no memory yet, and mapped files and loaded modules are not
        // private, so neither is counted.
        if (region.State == MEM_COMMIT && region.Type == MEM_PRIVATE)
            total += region.RegionSize;
    }
    return total;
}

// When the caller passes no result pointer, the string that lies has built has no owner but the
// device. The test repeats such reads and watches the committed memory of the process.
TEST_F(DeviceTest, AResultNobodyAskedForIsFreed)
{
    // A 4 MiB save is an 8 MiB string; 25 reads of it that keep their strings keep 200 MiB.
    const size_t saveBytes = 4u << 20;
    const int reads = 25;
    ASSERT_TRUE(WriteTestFile(SaveFile(L"large"), std::string(saveBytes, 'x')));
    BSTR name = SysAllocString(L"large");
    VARIANT args[1] = {StringArg(name)};
    DISPPARAMS params = {args, nullptr, 1, 0};
    // One read first, with its result, so that the heap has grown to what a single read needs
    // and the save is known to be read whole.
    VARIANT result;
    VariantInit(&result);
    ASSERT_EQ(S_OK, kDevice.Invoke(&g_deviceObject, 1, IID_NULL, 0, DISPATCH_METHOD, &params, &result, nullptr,
                                   nullptr));
    ASSERT_EQ(VT_BSTR, V_VT(&result));
    // The save is plain ASCII, so each byte becomes one UTF-16 unit and the two lengths agree.
    EXPECT_EQ(saveBytes, SysStringLen(V_BSTR(&result)));
    // The first string must be freed before the starting value is taken, or its 8 MiB would be
    // part of it and could hide growth later.
    VariantClear(&result);
    SIZE_T before = CommittedPrivateBytes();
    for (int i = 0; i < reads; ++i)
        ASSERT_EQ(S_OK,
                  kDevice.Invoke(&g_deviceObject, 1, IID_NULL, 0, DISPATCH_METHOD, &params, nullptr, nullptr, nullptr));
    SIZE_T after = CommittedPrivateBytes();
    SysFreeString(name);
    // Well below what even a quarter of the strings would keep.
    SIZE_T bound = reads / 4 * 2 * saveBytes;
    // The bound is 25 / 4 = 6 in whole numbers, times 8 MiB, so 48 MiB against the 200 MiB of kept
    // strings. The difference is taken only when memory grew, as SIZE_T is unsigned and would wrap
    // to a huge number.
    EXPECT_LT(after > before ? after - before : 0, bound)
        << "committed memory grew from " << before << " to " << after << " bytes over " << reads << " reads";
}

// These commands must not act themselves, since they run inside a script call of the page. They
// post a message for the window to handle later and answer at once.
TEST_F(DeviceTest, WindowCommandsPostTheirRequestAndAnswerTrue)
{
    struct Case {
        DISPID id;
        UINT message;
    } cases[] = {{8, WM_APP_PICKFOLDER}, {10, WM_APP_TOGGLEFULLSCREEN}, {11, WM_CLOSE}};
    for (const Case& c : cases) {
        SCOPED_TRACE(Narrow(g_deviceCommands[c.id].name));
        DISPPARAMS none = {nullptr, nullptr, 0, 0};
        VARIANT result;
        EXPECT_EQ(S_OK, kDevice.Invoke(&g_deviceObject, c.id, IID_NULL, 0, DISPATCH_METHOD, &none, &result, nullptr,
                                      nullptr));
        EXPECT_EQ(VT_BOOL, V_VT(&result));
        EXPECT_EQ(VARIANT_TRUE, V_BOOL(&result));
        EXPECT_TRUE(IsWindow(window)) << "nothing happens inside the call";
        // Reading the queue also empties it, so each case starts afresh and must find its one
        // message alone.
        EXPECT_EQ(std::vector<UINT>{c.message}, PostedMessages());
    }
    // Even with no window to post to, the answer is true.
    g_mainWindow = nullptr;
    // TearDown destroys the window through the fixture's member, so clearing the global above
    // loses nothing.
    DISPPARAMS none = {nullptr, nullptr, 0, 0};
    VARIANT result;
    EXPECT_EQ(S_OK, kDevice.Invoke(&g_deviceObject, 10, IID_NULL, 0, DISPATCH_METHOD, &none, &result, nullptr,
                                   nullptr));
    EXPECT_EQ(VARIANT_TRUE, V_BOOL(&result));
}

// The page's way: a real script engine looks the names up and invokes them.
class DeviceFromScript : public DeviceTest {
protected:
    void SetUp() override
    {
        DeviceTest::SetUp();
        host = ScriptHostCreate(SCRIPT_JSCRIPT);
        ASSERT_NE(nullptr, host);
        // The name becomes a global of the script, so the expressions below can write
        // geraet.lies('a') as the page does.
        ASSERT_TRUE(ScriptHostAddObject(host, L"geraet", &g_deviceObject));
    }
    void TearDown() override
    {
        // The engine goes first, while the window and the folder that its calls use are still
        // there.
        ScriptHostDestroy(host);
        DeviceTest::TearDown();
    }
    // The expression's value as text: strings as they are, others as JScript's String() gives them.
    std::string Eval(const wchar_t* expression)
    {
        // The expression is passed as an argument to a small function, so it is evaluated once.
        // Null needs its own answer because typeof calls it 'object'. The prefix tells the string
        // '5', which gives "string:5", from the number 5, which gives "number:5".
        std::wstring code = std::wstring(L"(function(v){return v===null?'<null>':typeof v+':'+String(v);})(") +
                            expression + L")";
        VARIANT value;
        bool ok = ScriptHostEvaluate(host, code.c_str(), &value);
        EXPECT_TRUE(ok) << Narrow(ScriptHostLastError(host));
        // Reads the type even after a failed evaluation, so ScriptHostEvaluate has to fill the
        // variant in either case.
        std::string text = V_VT(&value) == VT_BSTR ? Narrow(V_BSTR(&value)) : "<not a string>";
        VariantClear(&value);
        return text;
    }
    ScriptHost* host = nullptr;
};

TEST_F(DeviceFromScript, JScriptCallsTheSaveCommands)
{
    struct Case {
        const wchar_t* call;
        const char* expected;
    } cases[] = {
        {L"geraet.lies('a')", "<null>"},
        {L"geraet.schreibe('a', 'text \\u00e4\\ud83d\\ude00')", "boolean:true"},
        {L"geraet.lies('a')", "string:text \xC3\xA4\xF0\x9F\x98\x80"},
        {L"geraet.schreibe('a', 'second', 'third is ignored')", "boolean:true"},
        {L"geraet.lies('a', 'extra')", "string:second"},
        // Saves under the names that a first argument read as its text would give.
        {L"geraet.schreibe('5', 'five') && geraet.schreibe('null', 'x') && geraet.schreibe('undefined', 'x')",
         "boolean:true"},
        {L"geraet.lies(5)", "<null>"},
        {L"geraet.lies()", "<null>"},
        {L"geraet.lies(null)", "<null>"},
        {L"geraet.lies(undefined)", "<null>"},
        {L"geraet.lies('5')", "string:five"},
        {L"geraet.schreibe('bad name', 'x')", "boolean:false"},
        {L"geraet.schreibe('b', '')", "boolean:true"},
        {L"geraet.lies('b')", "string:"},
        // A content that is missing or not a string is refused and the save kept.
        {L"geraet.schreibe('c', 'kept')", "boolean:true"},
        {L"geraet.schreibe('c')", "boolean:false"},
        {L"geraet.schreibe('c', 12)", "boolean:false"},
        {L"geraet.schreibe('c', null)", "boolean:false"},
        {L"geraet.schreibe('c', undefined)", "boolean:false"},
        {L"geraet.schreibe('c', 'half a pair \\ud83d')", "boolean:false"},
        {L"geraet.lies('c')", "string:kept"},
        {L"geraet.schreibe('d')", "boolean:false"},
        {L"geraet.lies('d')", "<null>"},
        {L"geraet.loesche('a')", "boolean:true"},
        {L"geraet.loesche('a')", "boolean:false"},
        {L"geraet.lies('a')", "<null>"},
        {L"geraet.datei('nothing listed')", "<null>"},
        {L"geraet.bild('no content.png')", "boolean:false"},
        {L"geraet.bild('no content.png', 7)", "boolean:false"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(Narrow(c.call));
        EXPECT_EQ(c.expected, Eval(c.call));
    }
}

// The answer must reach the script before the window closes, so after the call the window still
// exists and the request is merely queued.
TEST_F(DeviceFromScript, JScriptEndePostsCloseToTheWindowAndReturnsFirst)
{
    EXPECT_EQ("boolean:true", Eval(L"geraet.ende()"));
    EXPECT_TRUE(IsWindow(window));
    EXPECT_EQ(std::vector<UINT>{WM_CLOSE}, PostedMessages());
    EXPECT_EQ("boolean:true", Eval(L"geraet.vollbild()"));
    EXPECT_EQ("boolean:true", Eval(L"geraet.ordner()"));
    // Posted messages keep their order, vollbild before ordner. The extra parentheses keep the
    // macro from splitting its arguments at the comma inside the braces.
    EXPECT_EQ((std::vector<UINT>{WM_APP_TOGGLEFULLSCREEN, WM_APP_PICKFOLDER}), PostedMessages());
}

// The lookup of a name in the wrong case fails, and JScript must report that as a script error and
// not carry on with an undefined value.
TEST_F(DeviceFromScript, JScriptSeesUnknownNamesAsErrors)
{
    VARIANT value;
    EXPECT_FALSE(ScriptHostEvaluate(host, L"geraet.Lies('a')", &value));
    EXPECT_FALSE(ScriptHostLastError(host).empty());
    VariantClear(&value);
}

TEST_F(DeviceTest, VBScriptPassesVariablesByReferenceAndSmallNumbersAsI2)
{
    // This test is on the plain fixture, which has no script host, so it creates and destroys its
    // own.
    ScriptHost* vb = ScriptHostCreate(SCRIPT_VBSCRIPT);
    ASSERT_NE(nullptr, vb);
    ASSERT_TRUE(ScriptHostAddObject(vb, L"geraet", &g_deviceObject));

    // Variables arrive as VT_BYREF | VT_VARIANT; the call used as a statement has no result.
    ASSERT_TRUE(ScriptHostExecute(vb, L"n = \"vb\"\nt = \"from VBScript\"\ngeraet.schreibe n, t\n"))
        << Narrow(ScriptHostLastError(vb));
    EXPECT_EQ("from VBScript", ReadTestFile(SaveFile(L"vb")));

    VARIANT value;
    // n keeps its value from the script executed above, as both run in the same engine. Here the
    // call is an expression, so the string comes back as a result.
    ASSERT_TRUE(ScriptHostEvaluate(vb, L"geraet.lies(n)", &value)) << Narrow(ScriptHostLastError(vb));
    ASSERT_EQ(VT_BSTR, V_VT(&value));
    EXPECT_STREQ(L"from VBScript", V_BSTR(&value));
    VariantClear(&value);

    // A small number arrives as VT_I2 and reads as an empty name, not as the save "5".
    ASSERT_TRUE(ScriptHostExecute(vb, L"geraet.schreibe \"5\", \"five\"\n")) << Narrow(ScriptHostLastError(vb));
    ASSERT_EQ("five", ReadTestFile(SaveFile(L"5")));
    // The same number is passed once as a literal and once through the variable k, which adds a
    // reference around it. IsNull runs in the script, so what comes back is a VT_BOOL.
    for (const wchar_t* call : {L"IsNull(geraet.lies(5))", L"IsNull(geraet.lies(k))", L"IsNull(geraet.lies(Null))"}) {
        SCOPED_TRACE(Narrow(call));
        ASSERT_TRUE(ScriptHostExecute(vb, L"k = 5\n")) << Narrow(ScriptHostLastError(vb));
        ASSERT_TRUE(ScriptHostEvaluate(vb, call, &value)) << Narrow(ScriptHostLastError(vb));
        EXPECT_EQ(VT_BOOL, V_VT(&value));
        EXPECT_EQ(VARIANT_TRUE, V_BOOL(&value));
    }

    ASSERT_TRUE(ScriptHostExecute(vb, L"geraet.ende\n")) << Narrow(ScriptHostLastError(vb));
    // A single WM_CLOSE also shows that none of the reads and writes before it posted anything.
    EXPECT_EQ(std::vector<UINT>{WM_CLOSE}, PostedMessages());
    ScriptHostDestroy(vb);
}


// The browser runtime's way for an object without type information: the member is read
// as a property, and the object read is called with DISPID_VALUE.
HRESULT CallInTwoSteps(DISPID id, DISPPARAMS* params, VARIANT* result)
{
    VARIANT member;
    // Starts as another type so that a read that succeeds without writing an object ends in
    // E_UNEXPECTED below, not in a call through a random pointer.
    V_VT(&member) = VT_I4;
    DISPPARAMS none = {nullptr, nullptr, 0, 0};
    // The first step passes no arguments. They belong to the second call, and the object read
    // already stands for the command.
    HRESULT hr = kDevice.Invoke(&g_deviceObject, id, IID_NULL, 0, DISPATCH_PROPERTYGET, &none, &member, nullptr,
                               nullptr);
    if (hr != S_OK)
        return hr;
    if (V_VT(&member) != VT_DISPATCH || !V_DISPATCH(&member))
        return E_UNEXPECTED;
    // Not released after use: the command objects are static and their count stays at 1.
    IDispatch* command = V_DISPATCH(&member);
    return command->lpVtbl->Invoke(command, DISPID_VALUE, IID_NULL, 0, DISPATCH_METHOD, params, result, nullptr,
                                   nullptr);
}

// Has the same signature as CallInTwoSteps, so one loop can run the same cases through both.
HRESULT CallDirectly(DISPID id, DISPPARAMS* params, VARIANT* result)
{
    return kDevice.Invoke(&g_deviceObject, id, IID_NULL, 0, DISPATCH_METHOD, params, result, nullptr, nullptr);
}

// One argument of a case: a string, a number, or absent.
struct Arg {
    // Null together with number false means absent. An empty string is a present argument with no
    // characters, which schreibe treats differently.
    const wchar_t* text;
    // When set, the argument is the VT_I4 value 5 and text is not used.
    bool number;
};
const Arg kNone = {nullptr, false};
const Arg kNumber = {nullptr, true};

// Turns a result into text that a case can state. A VT_BOOL other than the two COM values, for
// example 1, gives "?" so that it does not pass as true.
std::string ResultText(const VARIANT& result)
{
    switch (V_VT(&result)) {
    case VT_NULL: return "<null>";
    case VT_BOOL: return V_BOOL(&result) == VARIANT_TRUE ? "true" : V_BOOL(&result) == VARIANT_FALSE ? "false" : "?";
    case VT_BSTR: return "string:" + Narrow(V_BSTR(&result));
    default: return "type " + std::to_string(V_VT(&result));
    }
}

TEST_F(DeviceTest, BothWaysOfCallingGiveTheSameArgumentsAndResults)
{
    // The list runs twice over the same folder, so it has to end as it began: the save "s" is
    // written, read, emptied and finally deleted by DISPID 3. That is why the first case can
    // expect "<null>" in both rounds.
    struct Case {
        DISPID id;
        Arg first;
        Arg second;
        const char* expected;
    } cases[] = {
        {1, {L"s", false}, kNone, "<null>"},
        {2, {L"s", false}, {L"text", false}, "true"},
        {1, {L"s", false}, {L"ignored", false}, "string:text"},
        {2, {L"s", false}, kNone, "false"},
        {2, {L"s", false}, kNumber, "false"},
        {2, kNumber, {L"text", false}, "false"},
        {1, kNumber, kNone, "<null>"},
        {1, kNone, kNone, "<null>"},
        {1, {L"s", false}, kNone, "string:text"},
        {2, {L"s", false}, {L"", false}, "true"},
        {1, {L"s", false}, kNone, "string:"},
        {3, {L"s", false}, kNone, "true"},
        {3, {L"s", false}, kNone, "false"},
        {4, {L"p.png", false}, kNone, "false"},
        {6, {L"not listed", false}, kNone, "<null>"},
        {10, kNone, kNone, "true"},
    };
    for (auto call : {CallDirectly, CallInTwoSteps}) {
        SCOPED_TRACE(call == CallDirectly ? "direct" : "two steps");
        for (const Case& c : cases) {
            SCOPED_TRACE(Narrow(g_deviceCommands[c.id].name) + " " + c.expected);
            std::vector<VARIANT> args;
            BSTR strings[2] = {};
            int n = 0;
            for (const Arg* a : {&c.first, &c.second}) {
                // The first absent argument ends the list, so a second one after it would not be
                // passed.
                if (!a->text && !a->number)
                    break;
                VARIANT v;
                if (a->number) {
                    V_VT(&v) = VT_I4;
                    V_I4(&v) = 5;
                } else {
                    strings[n] = SysAllocString(a->text);
                    v = StringArg(strings[n]);
                }
                // Putting each argument in front reverses the order: name, then text, ends up as
                // text, name, which is how rgvarg wants it.
                args.insert(args.begin(), v); // last one first
                ++n;
            }
            DISPPARAMS params = {args.empty() ? nullptr : args.data(), nullptr, UINT(args.size()), 0};
            VARIANT result;
            // An unwritten result would show as "type 3", which no case expects.
            V_VT(&result) = VT_I4;
            EXPECT_EQ(S_OK, call(c.id, &params, &result));
            EXPECT_EQ(c.expected, ResultText(result));
            VariantClear(&result);
            // The arguments borrowed these strings, so they are freed here. Slots for numbers or
            // absent arguments are null, which SysFreeString accepts.
            SysFreeString(strings[0]);
            SysFreeString(strings[1]);
        }
        // DISPID 10 stands once in the list and is the only case that posts, so each round leaves
        // exactly this message.
        EXPECT_EQ(std::vector<UINT>{WM_APP_TOGGLEFULLSCREEN}, PostedMessages());
    }
    // Without a result the command's object still runs the command.
    DISPPARAMS none = {nullptr, nullptr, 0, 0};
    EXPECT_EQ(S_OK, CommandObject(kEnde)->lpVtbl->Invoke(CommandObject(kEnde), DISPID_VALUE, IID_NULL, 0,
                                                        DISPATCH_METHOD, &none, nullptr, nullptr, nullptr));
    EXPECT_EQ(std::vector<UINT>{WM_CLOSE}, PostedMessages());
}

// Reading a command as a property must hand out its own object, the same one at every read,
// without running the command.
TEST_F(DeviceTest, PropertyReadGivesOneStaticObjectPerCommand)
{
    for (DISPID id = 1; id <= kLastCommand; ++id) {
        SCOPED_TRACE(Narrow(g_deviceCommands[id].name));
        // As the runtime reads it, and with arguments that a read does not look at.
        for (UINT count : {0u, 1u}) {
            VARIANT arg;
            V_VT(&arg) = VT_I4;
            V_I4(&arg) = 1;
            DISPPARAMS params = {count ? &arg : nullptr, nullptr, count, 0};
            VARIANT result;
            V_VT(&result) = VT_I4;
            ASSERT_EQ(S_OK, kDevice.Invoke(&g_deviceObject, id, IID_NULL, 0, DISPATCH_PROPERTYGET, &params, &result,
                                          nullptr, nullptr));
            ASSERT_EQ(VT_DISPATCH, V_VT(&result));
            // Compares addresses: both reads, with and without an argument, must give the table's
            // own object and not a copy.
            EXPECT_EQ(CommandObject(id), V_DISPATCH(&result));
        }
        IDispatch* command = CommandObject(id);
        EXPECT_NE(static_cast<IDispatch*>(&g_deviceObject), command);
        void* out = nullptr;
        EXPECT_EQ(S_OK, command->lpVtbl->QueryInterface(command, IID_IDispatch, &out));
        EXPECT_EQ(command, out);
        // Command objects are not counted either, so a caller that releases what it read cannot
        // destroy them.
        EXPECT_EQ(1u, command->lpVtbl->AddRef(command));
        EXPECT_EQ(1u, command->lpVtbl->Release(command));
        UINT typeCount = 9;
        EXPECT_EQ(S_OK, command->lpVtbl->GetTypeInfoCount(command, &typeCount));
        EXPECT_EQ(0u, typeCount);
    }
    EXPECT_TRUE(PostedMessages().empty()) << "a read runs nothing";
}

TEST_F(DeviceTest, CommandObjectsAnswerOnlyTheirValueAsAMethod)
{
    // ende is used because a wrongly accepted call would post WM_CLOSE, which the check after the
    // loop would find.
    IDispatch* ende = CommandObject(kEnde);
    // The one accepted combination is DISPID_VALUE with DISPATCH_METHOD. The device's own DISPIDs
    // mean nothing here, not even 11 on the object of ende itself.
    struct Case {
        const char* what;
        DISPID id;
        WORD flags;
    } cases[] = {
        {"DISPID 11 (ende)", kEnde, DISPATCH_METHOD},
        {"DISPID 1", 1, DISPATCH_METHOD},
        {"DISPID -1", -1, DISPATCH_METHOD},
        {"value read", DISPID_VALUE, DISPATCH_PROPERTYGET},
        {"value write", DISPID_VALUE, DISPATCH_PROPERTYPUT},
        {"value write by reference", DISPID_VALUE, DISPATCH_PROPERTYPUTREF},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        VARIANT result;
        V_VT(&result) = VT_I4;
        V_I4(&result) = 4242;
        DISPPARAMS params = {nullptr, nullptr, 0, 0};
        EXPECT_EQ(DISP_E_MEMBERNOTFOUND,
                  ende->lpVtbl->Invoke(ende, c.id, IID_NULL, 0, c.flags, &params, &result, nullptr, nullptr));
        EXPECT_EQ(VT_I4, V_VT(&result));
        EXPECT_EQ(4242, V_I4(&result));
    }
    EXPECT_TRUE(PostedMessages().empty()) << "a refused ende must not close";

    // The object has no named members: even its own command's name and "call" are unknown.
    for (const wchar_t* name : {L"ende", L"lies", L"call", L""}) {
        SCOPED_TRACE(Narrow(name));
        LPOLESTR names[1] = {const_cast<LPOLESTR>(name)};
        DISPID id = 12345;
        EXPECT_EQ(DISP_E_UNKNOWNNAME, ende->lpVtbl->GetIDsOfNames(ende, IID_NULL, names, 1, 0, &id));
        EXPECT_EQ(DISPID_UNKNOWN, id);
    }
    LPOLESTR names[1] = {const_cast<LPOLESTR>(L"ende")};
    DISPID id = 77;
    EXPECT_EQ(E_INVALIDARG, ende->lpVtbl->GetIDsOfNames(ende, IID_NULL, names, 0, 0, &id));
    EXPECT_EQ(77, id);
    // Methods with DISPATCH_METHOD and DISPATCH_PROPERTYGET together still run directly.
    VARIANT result;
    DISPPARAMS none = {nullptr, nullptr, 0, 0};
    EXPECT_EQ(S_OK, kDevice.Invoke(&g_deviceObject, kEnde, IID_NULL, 0, DISPATCH_METHOD | DISPATCH_PROPERTYGET, &none,
                                  &result, nullptr, nullptr));
    EXPECT_EQ(VT_BOOL, V_VT(&result));
    EXPECT_EQ(std::vector<UINT>{WM_CLOSE}, PostedMessages());
}

// Passes null where the caller must supply a place for the answer. Device and command objects must
// both return E_POINTER and write nothing.
TEST_F(DeviceTest, NullOutPointersAreRefused)
{
    LPOLESTR names[1] = {const_cast<LPOLESTR>(L"lies")};
    DISPID id = 0;
    DISPPARAMS none = {nullptr, nullptr, 0, 0};
    for (IDispatch* object : {&g_deviceObject, CommandObject(1), CommandObject(kEnde)}) {
        SCOPED_TRACE(object == &g_deviceObject ? "device" : "command object");
        EXPECT_EQ(E_POINTER, object->lpVtbl->QueryInterface(object, IID_IDispatch, nullptr));
        EXPECT_EQ(E_POINTER, object->lpVtbl->GetTypeInfoCount(object, nullptr));
        EXPECT_EQ(E_POINTER, object->lpVtbl->GetTypeInfo(object, 0, 0, nullptr));
        // Here the array of names is null, and in the next call the array for the answers, so each
        // of the two pointers is checked alone.
        EXPECT_EQ(E_POINTER, object->lpVtbl->GetIDsOfNames(object, IID_NULL, nullptr, 1, 0, &id));
        EXPECT_EQ(E_POINTER, object->lpVtbl->GetIDsOfNames(object, IID_NULL, names, 1, 0, nullptr));
    }
    // A method call may leave out the result, but a property read has no other effect than its
    // result, so here null is an error.
    EXPECT_EQ(E_POINTER, kDevice.Invoke(&g_deviceObject, kEnde, IID_NULL, 0, DISPATCH_PROPERTYGET, &none, nullptr,
                                       nullptr, nullptr));
    EXPECT_TRUE(PostedMessages().empty());
}

} // namespace

namespace {

// Bounded random calls with DISPPARAMS no script engine makes: every type, by-reference
// chains (null, circular), null and odd BSTRs, any count. Nothing may crash, every call
// to a member returns S_OK with one of the three result forms. Every command runs, bild
// too: the picture folder is the test's own for the time (the test run's "pictures" lock).
class DeviceRandomCalls : public DeviceTest {
protected:
    // The base fixture comes first. The picture folder is then set aside, which can fail, and in
    // that case the test body does not run and bild cannot touch the real folder.
    void SetUp() override
    {
        DeviceTest::SetUp();
        std::string why;
        ASSERT_TRUE(pictures.Begin(&why)) << why;
    }
    void TearDown() override
    {
        // The picture folder is given back before the base fixture takes down its window.
        pictures.End();
        DeviceTest::TearDown();
    }
    PictureFolderAside pictures;
};

TEST_F(DeviceRandomCalls, NeverCrashAndAlwaysAnswerWithAResultForm)
{
    // The fixed seed makes the calls the same in every run, so a failure can be repeated.
    unsigned seed = 20261222;
    // Returns 15 bits from the upper half of the state, 0 to 32767, as the low bits vary too
    // regularly for the small remainders taken below.
    auto next = [&seed]() {
        seed = seed * 1103515245u + 12345u;
        return (seed >> 16) & 0x7fff;
    };
    // A mixture of plausible names, paths that leave the folder, a reserved device name, targets,
    // Base64 text and a lone surrogate, which has no valid UTF-8 form. They serve as name and
    // content alike.
    const wchar_t* texts[] = {L"", L"a", L"slot", L"..\\x", L"C:\\x", L"con", L"windows/WOKRU.EXE",
                              L"dos/", L"QUJD", L"====", L"\xD800", L"x:y"};
    std::vector<BSTR> strings;
    for (const wchar_t* t : texts)
        strings.push_back(SysAllocString(t));
    strings.push_back(SysAllocStringLen(L"a\0b", 3));
    // A real icon image, so that symbol's decoding and icon creation run to the end too.
    std::wstring icon = ToBase64(BitmapIconImage(16, 0xFF336699));
    // The last string added. Variants below hold the address of strings[0], so the vector must not
    // grow once the rounds have begun.
    strings.push_back(SysAllocString(icon.c_str()));
    // Indexed by DISPID, hence one element more than there are commands.
    int trueAnswers[DEVICE_COMMAND_COUNT + 1] = {};

    for (int round = 0; round < 3000; ++round) {
        // The variants own nothing: their strings belong to the vector above. They are overwritten
        // and dropped without VariantClear, which would free strings that later rounds still use.
        VARIANT pool[8];
        for (VARIANT& v : pool) {
            switch (next() % 9) {
            case 0: V_VT(&v) = VT_EMPTY; break;
            case 1: V_VT(&v) = VT_NULL; break;
            case 2: V_VT(&v) = VT_I2; V_I2(&v) = SHORT(next()); break;
            case 3: V_VT(&v) = VT_R8; V_R8(&v) = next() / 7.0; break;
            case 4: V_VT(&v) = VT_BSTR; V_BSTR(&v) = next() % 5 ? strings[next() % strings.size()] : nullptr; break;
            case 5: V_VT(&v) = VT_DISPATCH; V_DISPATCH(&v) = next() % 2 ? &g_deviceObject : nullptr; break;
            case 6: V_VT(&v) = VT_BYREF | VT_BSTR; V_BSTRREF(&v) = next() % 2 ? &strings[0] : nullptr; break;
            // Any type number up to 0x7fff, which includes the VT_BYREF bit. The pointer is null,
            // so whatever the type claims, there is no stray address behind it.
            case 7: V_VT(&v) = VARTYPE(next()); V_BSTR(&v) = nullptr; break;
            default: V_VT(&v) = VT_BYREF | VT_VARIANT; V_VARIANTREF(&v) = nullptr; break;
            }
        }
        // Link some references into chains, circles and dead ends within the pool.
        for (VARIANT& v : pool) {
            // Three of four references get a target, which may be the variant itself, and the rest
            // stay null.
            if (V_VT(&v) == (VT_BYREF | VT_VARIANT) && next() % 4)
                V_VARIANTREF(&v) = &pool[next() % 8];
        }
        UINT count = next() % 5;
        // The start is at most 3 and the count at most 4, so the last variant in use is pool[6]
        // and the range stays within the eight.
        DISPPARAMS params = {count ? &pool[next() % 4] : nullptr, nullptr, count, 0};
        // The values 0 to 15 cover each combination of the four flags for method, read, write and
        // write by reference, including none at all.
        WORD flags = WORD(next() % 16);
        // Every other call is one a page could make, two strings, so that the arguments get
        // past the name rules into the decoders and the files.
        if (next() % 2) {
            // pool[0] is the last argument and pool[1] the first, so any string may meet any other
            // as name and content.
            for (int i = 0; i < 2; ++i) {
                V_VT(&pool[i]) = VT_BSTR;
                V_BSTR(&pool[i]) = strings[next() % strings.size()];
            }
            params = {pool, nullptr, 2, 0};
            flags = DISPATCH_METHOD;
        }
        // The remainder runs from 0 to kFirstRefused + 1, so the DISPID runs from -1 to
        // kFirstRefused: the commands, DISPID 0 and one beyond each end.
        DISPID id = DISPID(next() % (kFirstRefused + 2)) - 1;
        VARIANT result;
        // VT_ERROR is none of the accepted forms, so a call that returns S_OK without writing its
        // result fails below.
        V_VT(&result) = VT_ERROR;
        // One call in four gives no result pointer. If such a call returns S_OK, no branch below
        // applies, and having returned is all that is asked of it.
        bool wantResult = next() % 4 != 0;
        HRESULT hr = kDevice.Invoke(&g_deviceObject, id, IID_NULL, 0, flags, &params,
                                   wantResult ? &result : nullptr, nullptr, nullptr);
        if (hr == S_OK && wantResult && V_VT(&result) == VT_DISPATCH) {
            // A property read gives the command's object.
            ASSERT_TRUE(id >= 1 && id <= kLastCommand) << id;
            EXPECT_EQ(CommandObject(id), V_DISPATCH(&result));
        } else if (hr == S_OK && wantResult) {
            VARTYPE type = V_VT(&result);
            EXPECT_TRUE(type == VT_BOOL || type == VT_BSTR || type == VT_NULL) << "type " << type << " id " << id;
            if (type == VT_BOOL && V_BOOL(&result) == VARIANT_TRUE)
                ++trueAnswers[id];
            // Frees the string of a VT_BSTR answer. The command objects of the branch above are
            // static and need no release.
            VariantClear(&result);
        } else if (hr == E_POINTER) {
            EXPECT_FALSE(wantResult) << "only a property read without a result";
        } else if (hr != S_OK) {
            EXPECT_EQ(DISP_E_MEMBERNOTFOUND, hr);
        }
    }
    // Empties the queue without checking it, since its content depends on which commands the
    // random calls reached.
    PostedMessages();
    for (BSTR s : strings)
        SysFreeString(s);
    // The calls reached the commands that decode their arguments, and some of them did it all.
    EXPECT_LT(0, trueAnswers[2]) << "schreibe";
    EXPECT_LT(0, trueAnswers[4]) << "bild";
    // Random arguments could all be refused early and the test would still pass. Counting true
    // answers shows that the icon string did get through to the end at least once.
    EXPECT_LT(0, trueAnswers[9]) << "symbol";
}

} // namespace
