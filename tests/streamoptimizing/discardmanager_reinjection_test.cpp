#include <gtest/gtest.h>

#include "discardjob.h"
#include "platform/pipeline/comobject.h"
#include "platform/pipeline/fontrestriction.h"
#include "tests/support/partsonlyconsumer.h"

namespace {

using namespace discardtest;
using Kind = pp::PartKind;
using Strings = std::vector<std::u16string>;

// A write stream that refuses everything past a byte budget.
class ShortStream final : public pp::ComObject<IPrintWriteStream> {
public:
    explicit ShortStream(IPrintWriteStream* target, ULONG budget) : _target(target), _budget(budget) {}
    // Checks each whole write against what is left: a write larger than the remaining budget is
    // refused with STG_E_MEDIUMFULL and nothing reaches the target; otherwise the budget shrinks
    // and the write is forwarded. *written is zeroed first so that a refused write reports no
    // bytes.
    HRESULT WriteBytes(const void* data, ULONG size, ULONG* written) override
    {
        if (written != nullptr) *written = 0;
        if (size > _budget) return STG_E_MEDIUMFULL;
        _budget -= size;
        return _target->WriteBytes(data, size, written);
    }
    HRESULT Close() override { return _target->Close(); }

private:
    CComPtr<IPrintWriteStream> _target;
    ULONG _budget;
};

// The next stage's writer, whose new parts take only so many bytes.
class ShortPartsConsumer final : public testsupport::PartsOnlyConsumer<pp::ComObject<IXpsDocumentConsumer>> {
public:
    ShortPartsConsumer(pp::PartFactoryPtr factory, ULONG budget) : _factory(std::move(factory)), _budget(budget) {}
    using IXpsDocumentConsumer::GetNewEmptyPart;
    // Each new part gets a fresh ShortStream with the full budget, so the limit applies to each
    // part on its own, not to all parts together.
    HRESULT GetNewEmptyPart(const OLECHAR* uri, REFIID riid, IUnknown** part, IPrintWriteStream** stream) override
    {
        CComPtr<IPrintWriteStream> real;
        HRESULT hr = _factory->NewEmptyPart(uri, riid, part, &real);
        if (FAILED(hr)) return hr;
        *stream = new ShortStream(real, _budget);
        return S_OK;
    }

private:
    pp::PartFactoryPtr _factory;
    ULONG _budget;
};

TEST(Reinjection, ACopyThatCannotBeWrittenWholeFailsAndChangesNothing)
{
    DiscardJob run;
    // 200000 bytes against the 100000-byte budget below, so writing the alias copy must fail
    // partway.
    auto image = run.job.MakeResource(Kind::Image, u"/Resources/big.png", std::string(200000, 'x'));
    // Used only on page 1, so the image is announced before the sentinel of page 2 once enough
    // pages follow.
    for (int page = 1; page <= 8; ++page) run.Arrive(PageName(1, page), page == 1 ? std::vector<pp::Part*>{image} : std::vector<pp::Part*>{});
    ASSERT_EQ(run.AnnouncedBefore(u"/Resources/big.png"), Strings{PageName(1, 2)});

    CComPtr<IXpsDocumentConsumer> consumer;
    consumer.Attach(new ShortPartsConsumer(run.factory, 100000));
    CComPtr<pp::Part> part = run.job.AddPage(PageName(1, 9), "<FixedPage/>", {image});
    CComQIPtr<IFixedPage> page(part->Unknown());
    EXPECT_EQ(run.manager->FindFixedPageDiscardableResources(page, consumer), STG_E_MEDIUMFULL);

    ResourceDiscardInfo* record = nullptr;
    ASSERT_EQ(run.manager->AttemptToLocateResourceDiscardInfoItem(CHeapWString(u"/Resources/big.png"), &record, page), S_OK);
    // The failed copy leaves the record as it was: discarded, with no reinjected part.
    EXPECT_EQ(record->_fDiscarded, 1);
    EXPECT_EQ(record->_reinjectedPart, nullptr);
    EXPECT_EQ(RelatedNames(page), Strings{u"/Resources/big.png"});
}

TEST(Reinjection, ObfuscatedFontIsKeyedForItsNewName)
{
    const std::u16string oldName = u"/Resources/0A1B2C3D-4E5F-6071-8293-A4B5C6D7E8F9.odttf";
    std::string plain;
    for (int i = 0; i < 70000; ++i) plain.push_back(static_cast<char>(i * 7));
    pp::FontObfuscationKey oldKey{};
    ASSERT_TRUE(pp::FontObfuscationKeyFromName(oldName, oldKey));
    std::string obfuscated = plain;
    for (size_t i = 0; i < 32; ++i) obfuscated[i] = static_cast<char>(obfuscated[i] ^ oldKey[i % 16]);

    DiscardJob run;
    auto font = run.job.MakeResource(Kind::Font, oldName, obfuscated);
    // Used on pages 1 and 9: announced before page 2, so page 9 needs a copy sent again.
    for (int page = 1; page <= 9; ++page) run.Arrive(PageName(1, page), page == 1 || page == 9 ? std::vector<pp::Part*>{font} : std::vector<pp::Part*>{});

    const Strings related = RelatedNames(run.pages[8]);
    ASSERT_EQ(related.size(), 1u);
    ASSERT_NE(related[0], oldName);
    EXPECT_TRUE(related[0].ends_with(u".odttf"));
    CComPtr<IUnknown> copy;
    ASSERT_EQ(run.pages[8]->GetPagePart(related[0].c_str(), &copy), S_OK);
    std::string bytes = ReadContent(copy);
    pp::FontObfuscationKey newKey{};
    ASSERT_TRUE(pp::FontObfuscationKeyFromName(related[0], newKey));
    ASSERT_EQ(bytes.size(), plain.size());
    // Removing the new name's key gives back the plain bytes, so the copy was keyed again rather
    // than copied unchanged.
    for (size_t i = 0; i < 32; ++i) bytes[i] = static_cast<char>(bytes[i] ^ newKey[i % 16]);
    EXPECT_EQ(bytes, plain);

    CComQIPtr<IPartFont> copiedFont(copy.p);
    ASSERT_TRUE(copiedFont);
    CComBSTR contentType;
    EXpsFontOptions options = Font_Normal;
    ASSERT_EQ(copiedFont->GetFontProperties(&contentType, &options), S_OK);
    EXPECT_EQ(options, Font_Obfusticate);
    EXPECT_EQ(Text(contentType), u"application/vnd.ms-package.obfuscated-opentype");
}

}  // namespace
