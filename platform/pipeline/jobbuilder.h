// Assembles a job in memory: the parts that the first stage reads, in document order, with their
// tickets and resources related as the package would relate them. For tests, and for a host that
// makes jobs without a package.
//
//     JobBuilder job;
//     auto jobTicket = job.MakeTicket(u"/Metadata/Job_PT.xml", ticketXml);
//     job.AddXpsDocument();
//     job.AddSequence(u"/FixedDocumentSequence.fdseq", jobTicket);
//     job.AddDocument(u"/Documents/1/FixedDocument.fdoc");
//     auto font = job.MakeResource(PartKind::Font, u"/Resources/Arial.ttf", fontBytes);
//     job.AddPage(u"/Documents/1/Pages/1.fpage", markup, {font});
//     ASSERT_EQ(job.Status(), S_OK);
//     RunJob(filters, bag, job.Factory(), job.Parts());
#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "platform/pipeline/partfactory.h"
#include "platform/pipeline/sentpart.h"

namespace platform::pipeline {

class JobBuilder {
public:
    explicit JobBuilder(PartFactoryPtr factory = std::make_shared<PartFactory>());

    const PartFactoryPtr& Factory() const { return _factory; }

    // Parts that the first stage reads, in the order they are added. Each answers null on failure
    // (see Status).
    CComPtr<Part> AddXpsDocument(std::u16string_view name = u"/", Part* thumbnail = nullptr);
    CComPtr<Part> AddSequence(std::u16string_view name, Part* ticket = nullptr, std::string markup = {});
    CComPtr<Part> AddDocument(std::u16string_view name, Part* ticket = nullptr, std::string markup = {});
    CComPtr<Part> AddPage(std::u16string_view name, std::string markup, const std::vector<Part*>& resources = {},
                          Part* ticket = nullptr);
    // A part of no known kind, sent with SendXpsUnknown.
    CComPtr<Part> AddUnknownPart(std::u16string_view name, std::string bytes);
    // Any object (a discard-control part), sent as it is with SendXpsUnknown.
    void AddUnknown(IUnknown* object);

    // Parts that stages reach only through the parts above.
    CComPtr<Part> MakeTicket(std::u16string_view name, std::string xml);
    // `contentType` empty: the kind's default for the name.
    CComPtr<Part> MakeResource(PartKind kind, std::u16string_view name, std::string bytes, std::u16string contentType = {});

    const std::vector<SentPart>& Parts() const { return _parts; }
    // The first failure of any call above (a name used twice, a resource of a kind a page cannot
    // relate to...); S_OK when there was none.
    HRESULT Status() const { return _status; }

private:
    CComPtr<Part> Make(PartKind kind, std::u16string_view name, std::string bytes);
    CComPtr<Part> Add(SendKind sendKind, CComPtr<Part> part);
    void Fail(HRESULT hr);

    PartFactoryPtr _factory;
    std::vector<SentPart> _parts;
    HRESULT _status = S_OK;
};

}  // namespace platform::pipeline
