/*
 * Checks the platform library's COM emulation: BSTR allocation and layout, VARIANT copying,
 * clearing and conversion, GUID parsing, formatting and generation, per-thread apartment counting,
 * the class table behind CoCreateInstance, and memory-backed IStream objects. Each test builds its
 * own inputs and frees what it allocates. The apartment test expects the calling thread to start
 * with no apartment. The Counted helper lets the VARIANT and class table tests read reference
 * counts directly, because its Release only counts and never deletes.
 */
#include <gtest/gtest.h>

#include <atlbase.h>
#include <objbase.h>

#include <set>
#include <string>
#include <thread>

namespace {

TEST(Bstr, LengthPrefixAndLifetime)
{
    // Literals carry the u prefix because a BSTR here holds 16-bit characters, as the byte length
    // of 6 for three characters confirms.
    BSTR text = SysAllocString(u"abc");
    ASSERT_NE(text, nullptr);
    EXPECT_EQ(SysStringLen(text), 3u);
    EXPECT_EQ(SysStringByteLen(text), 6u);
    EXPECT_EQ(text[3], 0);  // terminated
    std::uint32_t prefix;
    // The length prefix sits in the four bytes just before the returned pointer and counts bytes,
    // not characters, so "abc" gives 6. memcpy reads it without assuming alignment.
    std::memcpy(&prefix, reinterpret_cast<const char*>(text) - 4, 4);
    EXPECT_EQ(prefix, 6u);

    // Embedded terminators are kept: the length comes from the prefix.
    BSTR embedded = SysAllocStringLen(u"a\0b", 3);
    // A terminator scan would stop at 1, but the length is read from the prefix, so all 3
    // characters count.
    EXPECT_EQ(SysStringLen(embedded), 3u);
    // The source is terminated, so the new length is the 11 characters of "longer text". The
    // pointer may move, which is why the BSTR's address is passed.
    EXPECT_TRUE(SysReAllocString(&embedded, u"longer text"));
    EXPECT_EQ(SysStringLen(embedded), 11u);

    SysFreeString(text);
    SysFreeString(embedded);
    // Null is accepted throughout: freeing it does nothing, allocating from it yields null and its
    // length is 0.
    SysFreeString(nullptr);
    EXPECT_EQ(SysAllocString(nullptr), nullptr);
    EXPECT_EQ(SysStringLen(nullptr), 0u);

    BSTR empty = SysAllocStringLen(nullptr, 4);  // room without content
    // The requested 4 characters are reported even though no content was supplied, so only the
    // length is checked.
    EXPECT_EQ(SysStringLen(empty), 4u);
    SysFreeString(empty);
}

// Counts its references so that tests can see what a VARIANT holds on to.
class Counted final : public IUnknown {
public:
    // Only IUnknown is answered. A hit hands out this with an added reference, as every returned
    // interface needs, and a miss clears the out pointer.
    HRESULT QueryInterface(REFIID riid, void** ppv) override
    {
        if (!ppv) return E_POINTER;
        if (IsEqualIID(riid, IID_IUnknown)) {
            *ppv = this;
            AddRef();
            return S_OK;
        }
        *ppv = nullptr;
        return E_NOINTERFACE;
    }
    ULONG AddRef() override { return ++refs; }
    // Never deletes, since test objects live on the stack; refs starts at 1 for the owner's own
    // reference.
    ULONG Release() override { return --refs; }
    ULONG refs = 1;
};

TEST(Variant, ClearAndCopyManageOwnership)
{
    Counted object;
    VARIANT a;
    VariantInit(&a);
    a.vt = VT_UNKNOWN;
    a.punkVal = &object;
    // This is the VARIANT's reference, taking refs from 1 to 2.
    object.AddRef();

    VARIANT b;
    VariantInit(&b);
    // VariantCopy adds a reference for b, so the count reaches 3.
    ASSERT_EQ(VariantCopy(&b, &a), S_OK);
    EXPECT_EQ(object.refs, 3u);
    // Each clear releases the held interface and resets vt to VT_EMPTY, so two clears bring refs
    // back to the owner's 1.
    VariantClear(&a);
    VariantClear(&b);
    EXPECT_EQ(object.refs, 1u);
    EXPECT_EQ(a.vt, VT_EMPTY);

    VARIANT text;
    VariantInit(&text);
    text.vt = VT_BSTR;
    text.bstrVal = SysAllocString(u"printer");
    VARIANT copy;
    VariantInit(&copy);
    ASSERT_EQ(VariantCopy(&copy, &text), S_OK);
    EXPECT_NE(copy.bstrVal, text.bstrVal);  // a copy of its own
    EXPECT_EQ(std::u16string(copy.bstrVal), u"printer");
    // Each VARIANT owns its own BSTR, so both must be cleared to free both strings.
    VariantClear(&text);
    VariantClear(&copy);
}

TEST(Variant, ChangeType)
{
    VARIANT number;
    VariantInit(&number);
    number.vt = VT_I4;
    number.lVal = -42;
    VARIANT text;
    VariantInit(&text);
    // The conversion allocates a new string into text and leaves number unchanged.
    ASSERT_EQ(VariantChangeType(&text, &number, 0, VT_BSTR), S_OK);
    EXPECT_EQ(std::u16string(text.bstrVal), u"-42");
    VARIANT back;
    VariantInit(&back);
    // -42 converted to VT_UI4 wraps to 4294967254, the value of static_cast<ULONG>(-42), rather
    // than failing.
    ASSERT_EQ(VariantChangeType(&back, &text, 0, VT_UI4), S_OK);
    EXPECT_EQ(back.ulVal, static_cast<ULONG>(-42));
    // The BSTR inside text is reallocated in place and vt stays VT_BSTR, so the next conversion
    // parses "12x".
    SysReAllocString(&text.bstrVal, u"12x");
    // A trailing non-digit fails the whole parse rather than stopping at 12.
    EXPECT_EQ(VariantChangeType(&back, &text, 0, VT_I4), DISP_E_TYPEMISMATCH);
    VariantClear(&text);
}

TEST(Guid, ParseFormatRoundTripAndRawCompare)
{
    // MakeGuid is constexpr, so the text is parsed at compile time. The last two groups fill the
    // eight Data4 bytes in text order: "8556" gives Data4[0] = 0x85 and the final "90" gives
    // Data4[7] = 0x90.
    constexpr GUID logger = platform::com::MakeGuid("CCEB3BF5-2AD9-4EEF-8556-374337DE3190");
    EXPECT_EQ(logger.Data1, 0xCCEB3BF5u);
    EXPECT_EQ(logger.Data2, 0x2AD9);
    EXPECT_EQ(logger.Data4[0], 0x85);
    EXPECT_EQ(logger.Data4[7], 0x90);
    // The formatted form is upper-case hex inside braces, 38 characters in all.
    EXPECT_EQ(platform::com::GuidToString(logger), "{CCEB3BF5-2AD9-4EEF-8556-374337DE3190}");

    GUID parsed;
    // Lower-case hex is accepted and the braces are required; 38 is the length of the braced form.
    ASSERT_TRUE(platform::com::ParseGuid(u"{cceb3bf5-2ad9-4eef-8556-374337de3190}", 38, parsed));
    EXPECT_TRUE(IsEqualGUID(parsed, logger));
    // Flipping one bit of the last byte shows that all 16 bytes take part in the comparison.
    parsed.Data4[7] ^= 1;
    EXPECT_FALSE(IsEqualGUID(parsed, logger));

    // These cases are one digit short, a non-hex digit, no braces with a plus for a dash, and a
    // missing closing brace.
    const char16_t* bad[] = {u"{CCEB3BF5-2AD9-4EEF-8556-374337DE319}", u"{CCEB3BF5-2AD9-4EEF-8556-374337DE319G}",
                             u"CCEB3BF5-2AD9-4EEF-8556+374337DE3190", u"{CCEB3BF5-2AD9-4EEF-8556-374337DE3190"};
    // The rejected text is printed as UTF-8, so a failure names its case.
    for (const char16_t* text : bad) EXPECT_FALSE(platform::com::ParseGuid(text, wcslen(text), parsed)) << platform::text::ToUtf8(text);

    WCHAR buffer[39];
    // The return value counts the terminator: 38 characters plus 1 gives 39.
    EXPECT_EQ(StringFromGUID2(logger, buffer, 39), 39);
    CLSID back;
    ASSERT_EQ(CLSIDFromString(buffer, &back), S_OK);
    EXPECT_EQ(back, logger);
    // 38 leaves no room for the terminator, so the call writes nothing and returns 0.
    EXPECT_EQ(StringFromGUID2(logger, buffer, 38), 0);
}

TEST(Guid, CreatedGuidsAreRandomVersion4)
{
    std::set<std::string> seen;
    for (int i = 0; i < 100; ++i) {
        GUID g;
        ASSERT_EQ(CoCreateGuid(&g), S_OK);
        // A random version 4 GUID has 4 in Data3's top nibble, and its variant sets Data4[0]'s top
        // two bits to binary 10, which gives the mask 0xC0 and the value 0x80.
        EXPECT_EQ(g.Data3 >> 12, 4);
        EXPECT_EQ(g.Data4[0] & 0xC0, 0x80);
        seen.insert(platform::com::GuidToString(g));
    }
    // A repeated value would leave the set below 100.
    EXPECT_EQ(seen.size(), 100u);
}

TEST(Apartment, CountedPerThread)
{
    // The thread must start with no apartment, or the depth checks below are off.
    ASSERT_EQ(platform::com::ApartmentDepth(), 0);
    EXPECT_EQ(CoInitializeEx(nullptr, COINIT_APARTMENTTHREADED), S_OK);
    // A repeat with the same model answers S_FALSE but still counts, so it needs its own
    // CoUninitialize.
    EXPECT_EQ(CoInitializeEx(nullptr, COINIT_APARTMENTTHREADED), S_FALSE);
    // A different model is refused and, as the depth of 2 shows, not counted, so it needs no
    // matching CoUninitialize.
    EXPECT_EQ(CoInitializeEx(nullptr, COINIT_MULTITHREADED), RPC_E_CHANGED_MODE);
    EXPECT_EQ(platform::com::ApartmentDepth(), 2);

    // Another thread has an apartment of its own.
    HRESULT other = E_FAIL;
    int otherDepth = -1;
    // The worker's count starts at 0, so its multithreaded request succeeds while this thread
    // holds an apartment-threaded one.
    std::thread worker([&] {
        other = CoInitializeEx(nullptr, COINIT_MULTITHREADED);
        otherDepth = platform::com::ApartmentDepth();
        CoUninitialize();
    });
    // The join orders the worker's writes to other and otherDepth before the reads below.
    worker.join();
    EXPECT_EQ(other, S_OK);
    EXPECT_EQ(otherDepth, 1);

    // Two calls match the two counted initializations and bring the depth to 0.
    CoUninitialize();
    CoUninitialize();
    EXPECT_EQ(platform::com::ApartmentDepth(), 0);
    EXPECT_EQ(CoInitializeEx(nullptr, COINIT_MULTITHREADED), S_OK);  // a fresh apartment may change model
    CoUninitialize();
}

TEST(ClassTable, RegisteredClassesAreCreated)
{
    constexpr CLSID testClass = platform::com::MakeGuid("6D1C2B7A-4C43-4F34-9A55-0E0F2B8E7A11");
    Counted object;
    // A non-null sentinel shows that the failed create clears out.
    void* out = reinterpret_cast<void*>(1);
    EXPECT_EQ(CoCreateInstance(testClass, nullptr, CLSCTX_ALL, IID_IUnknown, &out), REGDB_E_CLASSNOTREG);
    EXPECT_EQ(out, nullptr);

    // The factory answers with the stack object, so creation adds a reference to it instead of
    // making a new object.
    ASSERT_EQ(platform::com::RegisterClass(testClass, "TestClass",
                                           [&](REFIID riid, void** ppv) { return object.QueryInterface(riid, ppv); }),
              S_OK);
    CComPtr<IUnknown> created;
    ASSERT_EQ(created.CoCreateInstance(testClass), S_OK);
    EXPECT_EQ(created.p, &object);
    // A non-null outer unknown asks for aggregation, which is refused.
    EXPECT_EQ(CoCreateInstance(testClass, &object, CLSCTX_ALL, IID_IUnknown, &out), CLASS_E_NOAGGREGATION);
    created.Release();
    // The count is back at 1, so the class table kept no reference of its own.
    EXPECT_EQ(object.refs, 1u);
    EXPECT_EQ(platform::com::UnregisterClass(testClass), S_OK);
    // A second unregister finds nothing and answers S_FALSE, not an error.
    EXPECT_EQ(platform::com::UnregisterClass(testClass), S_FALSE);
}

TEST(MemoryStream, WriteSeekReadStat)
{
    CComPtr<IStream> stream;
    // A null HGLOBAL makes the stream allocate and grow its own memory, and TRUE frees it with the
    // stream.
    ASSERT_EQ(CreateStreamOnHGlobal(nullptr, TRUE, &stream), S_OK);
    ULONG written = 0;
    ASSERT_EQ(stream->Write("hello world", 11, &written), S_OK);
    EXPECT_EQ(written, 11u);
    LARGE_INTEGER zero{};
    ULARGE_INTEGER position{};
    // Rewinding to 0 lets the written bytes be read back.
    ASSERT_EQ(stream->Seek(zero, STREAM_SEEK_SET, &position), S_OK);
    EXPECT_EQ(position.QuadPart, 0u);
    char buffer[32] = {};
    ULONG read = 0;
    EXPECT_EQ(stream->Read(buffer, 5, &read), S_OK);
    EXPECT_EQ(std::string(buffer, read), "hello");
    EXPECT_EQ(stream->Read(buffer, 32, &read), S_FALSE);  // short read: the end
    EXPECT_EQ(std::string(buffer, read), " world");
    STATSTG stat{};
    // STATFLAG_NONAME skips the name, so stat holds no string to free.
    ASSERT_EQ(stream->Stat(&stat, STATFLAG_NONAME), S_OK);
    EXPECT_EQ(stat.cbSize.QuadPart, 11u);
    LARGE_INTEGER back{};
    back.QuadPart = -1;
    // A negative absolute position is refused.
    EXPECT_EQ(stream->Seek(back, STREAM_SEEK_SET, nullptr), STG_E_INVALIDFUNCTION);

    CComPtr<IStream> fixed;
    // This stream over three fixed bytes refuses writes.
    ASSERT_EQ(platform::com::CreateStreamOnBytes("abc", 3, &fixed), S_OK);
    EXPECT_EQ(fixed->Write("x", 1, &written), STG_E_ACCESSDENIED);
    std::string all;
    ASSERT_EQ(platform::com::ReadWholeStream(fixed, all), S_OK);
    EXPECT_EQ(all, "abc");
}

}  // namespace
