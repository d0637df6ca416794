// The job ticket that --ticket gives the job: named "/Metadata/Job_PT.xml", or with the first
// number that gives a name the job does not use, nor the name of its relationships part.
#include <gtest/gtest.h>

#include <cstdio>
#include <memory>
#include <string>

#include "host/package/opc/companionnames.h"
#include "host/sequenceticket.h"
#include "platform/pipeline/partfactory.h"
#include "platform/text/wide.h"

namespace host {
namespace {

namespace pp = platform::pipeline;

// An input that holds "/Metadata/Job_PT.xml" and "/Metadata/Job_PT_2.xml" up to `last`, and the
// relationships part (without its part) of the number `carried`.
class TicketNames final : public pp::ReservedNames {
public:
    TicketNames(unsigned last, unsigned carried) : _last(last), _carried(carried) {}
    bool Contains(std::u16string_view name) const override
    {
        const std::string text = platform::text::ToUtf8(name);
        if (text == "/Metadata/Job_PT.xml") return true;
        if (text == "/Metadata/_rels/Job_PT_" + std::to_string(_carried) + ".xml.rels") return true;
        unsigned number = 0;
        char end = 0;
        return std::sscanf(text.c_str(), "/Metadata/Job_PT_%u.xml%c", &number, &end) == 1 && number >= 2 && number <= _last;
    }
    bool NestsWith(std::u16string_view) const override { return false; }

private:
    unsigned _last, _carried;
};

TEST(SequenceTicketTest, TheTicketTakesTheFirstNumberWhoseNamesAreFree)
{
    const struct {
        unsigned last;     // the input's ticket names end at this number
        unsigned carried;  // the number whose relationships part the input carries
        const char16_t* name;
    } cases[] = {
        {1, 0, u"/Metadata/Job_PT_2.xml"},
        {1, 2, u"/Metadata/Job_PT_3.xml"},
        {20000, 0, u"/Metadata/Job_PT_20001.xml"},  // far past any fixed number of tries
        {20000, 20001, u"/Metadata/Job_PT_20002.xml"},
    };
    for (const auto& test : cases) {
        SCOPED_TRACE(platform::text::ToUtf8(test.name));
        pp::PartFactory factory;
        factory.Names().AddReserved(std::make_shared<TicketNames>(test.last, test.carried));
        factory.Names().SetCompanions(package::CompanionPartNames);
        CComPtr<pp::Part> ticket;
        ASSERT_EQ(MakeJobTicketPart(factory, "<ticket/>", ticket), S_OK);
        EXPECT_EQ(ticket->Name(), test.name);
    }
}

}  // namespace
}  // namespace host
