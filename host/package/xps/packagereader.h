// Reads an XPS package (ZIP/OPC) and hands its parts to the first stage of the pipeline in
// document order: the XPS document part, the fixed document sequence, each fixed document
// followed by its pages. Every page carries its resources and print ticket as relationships;
// content is read lazily from the package while any stage holds the part. The part objects are
// made as they are sent, so memory follows the parts in flight rather than the job's length.
#pragma once

#include <memory>
#include <string>
#include <vector>

#include "host/package/packageerror.h"
#include "platform/com/comptr.h"
#include "platform/pipeline/part.h"
#include "platform/pipeline/partfactory.h"

namespace host {

class PackageReader {
public:
    // Opens and checks the package: ZIP directory, content types, package relationships, the
    // fixed document sequence, its documents and pages and every relationship target they name.
    // The parts are made with `factory`'s options; its registry takes every name of the package
    // (the content types and relationships parts' too, in any spelling that names the same part)
    // as reserved, and gives a new part a name only when the name of its relationships part is
    // free as well (a package may carry a relationships part whose part is missing) and when it
    // is a name that this reader accepts (E_INVALIDARG otherwise), so that the job's output is a
    // package that it reads. A package that cannot be read as XPS fails with a message.
    //
    // Parts are named absolutely in the spelling of the reference that first reaches them (a
    // relationship target or a markup Source, percent-escapes kept), so that names match the
    // markup; parts that nothing reaches by the names of their ZIP entries. Each carries its
    // content type from [Content_Types].xml and, as Part::Relationships, those of its
    // relationships that its interfaces do not stand for (everything but a page's print ticket,
    // resources and thumbnails, and a sequence's or document's print ticket), as written. A
    // resource, ticket or thumbnail is one object for as long as any stage holds it; once all let
    // it go, a later page that uses it gets a new object of the same name and content.
    static HRESULT Open(const std::string& path, platform::pipeline::PartFactoryPtr factory,
                        std::unique_ptr<PackageReader>& reader, PackageError& error);
    virtual ~PackageReader() = default;

    // Sends every pipeline part in document order through the Send call of its kind; stops at
    // the first failure (E_ABORT when the pipeline stopped). Safe to call once, from any thread.
    virtual HRESULT SendParts(IXpsDocumentConsumer* writer) = 0;

    // The package's parts that never travel through the pipeline (core properties, document
    // structure, story fragments, signature parts, discard control, unreferenced parts...), of
    // kind Unknown, in ZIP order; not the content types or relationships parts. And the package
    // relationships as written, in order, the one to the sequence and the one to the thumbnail
    // (which the XPS document part carries) included. Both for the writer to carry over; safe
    // from any thread.
    virtual std::vector<CComPtr<platform::pipeline::Part>> PackageOnlyParts() const = 0;
    virtual std::vector<platform::pipeline::Relationship> PackageRelationships() const = 0;

    // For a relationship of the output that names `name` when the job did not send that part: the
    // package's part of that name, made anew with its relationships (`part`); or `leftOut` for one
    // that the job may leave out (a page, document or sequence, a discard-control part), whose
    // relationships are dropped then; or neither when the package has no such part. Safe from any
    // thread.
    virtual HRESULT UnsentPart(const std::u16string& name, CComPtr<platform::pipeline::Part>& part, bool& leftOut) const = 0;

    // What the package's own discard-control parts announce, in order: each part that may be
    // discarded once the sentinel page has gone by, both as absolute part names. These parts and
    // their relationships are not among the package-only parts: what they say holds for the
    // input's pages, not for what the filters make of them. A part that cannot be read as a
    // discard-control part fails with a message.
    struct DiscardAnnouncement {
        std::u16string sentinel;
        std::u16string part;
    };
    virtual HRESULT DiscardAnnouncements(std::vector<DiscardAnnouncement>& announced, PackageError& error) const = 0;

    // The error of a failed content read during the job (a package that is corrupt inside an
    // entry only shows when the entry is read), or an empty error.
    virtual PackageError ReadError() const = 0;

    // Reads to their end the parts whose reading some stage began but did not finish, so that
    // damage there (found only by the CRC check at an entry's end) comes to ReadError(): a stage
    // that gave up on what damage made of a part must not take the blame for the job's failure.
    // For after the job, when it failed.
    virtual void FinishBegunReads() = 0;
};

}  // namespace host
