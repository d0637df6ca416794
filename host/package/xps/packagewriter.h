// Writes what the last stage of the pipeline sends as an XPS package (ZIP/OPC): every part that
// arrives and every part it relates to (print tickets, resources, resource dictionaries,
// thumbnails), their relationships and the content types. Discard-control parts and other objects
// that are no part of this pipeline are not written.
//
// How the parts map to the package:
// - A part is written once, under its name, however many parts (or part objects of that name)
//   relate to it: as it is when it first arrives (a page when sent, a resource with the first page
//   that relates to it), its bytes and its storage. Names are matched as a reader of the package
//   matches them, percent-escapes decoded and ASCII letters folded. An image, or any part, that a
//   stage marked Compression_NotCompressed is stored, others are deflated.
// - No part is written under the name of another part's relationships part (a reader would take
//   it for them), whether or not either has relationships: such a package fails, naming both. Nor
//   is a part written under a name that a reader refuses (an empty segment, an escaped "_"): such
//   a package fails, naming the part.
// - Relationships: a sequence's, document's or page's print ticket becomes a print-ticket
//   relationship, a page's resources required-resource relationships (a thumbnail a thumbnail
//   relationship), the document's thumbnail a package thumbnail relationship; the relationships
//   that the part interfaces do not express (Part::Relationships) are written as they came. The
//   types are those of the format family of the input (OpenXPS when its start part relationship
//   is).
// - The markup of the fixed document sequence and of each fixed document is written as it came
//   when it lists exactly the documents and pages that were sent after it, in that order (a page
//   belongs to the last document sent before it). Otherwise its list is rewritten to them: an
//   entry of the input for a part that is still there keeps its attributes and content, a new one
//   gets just its Source.
// - Package-only parts are written unchanged with the package relationships; the start part
//   relationship then names the (first) sequence sent, the thumbnail relationship the document's
//   thumbnail.
// - [Content_Types].xml declares every part: a default per extension and overrides where a
//   part's type differs.
// - Every relationship names a part of the package. One whose target the job did not send is
//   settled at the end: the input's part of that name is written as the input had it (a job
//   ticket that --ticket replaced, say), a relationship to a page, document or sequence that the
//   filters did not send on (a page the poster made tiles of) or to a discard-control part is
//   dropped, and any other fails the package, naming the relationship and its part. A part's
//   relationships wait for the end only when they name a part not yet in the package.
//
// The package is written as the parts arrive, each part's content deflated straight into it, so
// that neither memory nor a spool grows with the job's content; what only the end can tell (the
// markup of the sequence and documents, whose lists follow what was sent, the package
// relationships, the content types, the ZIP directory) waits in spool files until Commit. The
// package file has no name until Commit puts it in place of the output, so a failed job never
// leaves a file that looks complete. Memory grows by a few dozen bytes a part (a name's hash and
// where its directory record is), not by its name or content.
#pragma once

#include <cstddef>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "host/package/xps/packagereader.h"
#include "platform/pipeline/sentpart.h"

namespace host {

// What a committed package holds.
struct WriteSummary {
    std::size_t documents = 0;
    std::size_t pages = 0;            // page entries of the documents
    std::size_t parts = 0;            // parts written (relationships and content types not counted)
    std::size_t rewrittenLists = 0;   // sequence and document markup whose list was rewritten
    unsigned long long bytes = 0;     // size of the package file
};

// For a relationship of the package that names a part the job did not send: the input's part of
// `name`, made with its relationships (`part`); or `leftOut` for a part that the job may leave out
// (a page, document or sequence, a discard-control part); or neither when the input has none.
using UnsentPartLookup = std::function<HRESULT(const std::u16string& name, CComPtr<platform::pipeline::Part>& part, bool& leftOut)>;

class PackageWriter {
public:
    // Prepares the writing of `outputPath`: its folder must exist and be writable (the package
    // and spool files are made there at once, so a bad output path fails before any work is done).
    // A symbolic link is followed: the file it names is replaced, the link stays. An output that is
    // neither a regular file nor a new name is refused.
    static HRESULT Create(const std::string& outputPath, std::unique_ptr<PackageWriter>& writer, PackageError& error);
    // Prepares the writing of the package to `descriptor` (standard output), named `streamName` in
    // messages: staged in the temporary folder ($TMPDIR, else /tmp) and copied there by Commit.
    static HRESULT CreateOnStream(int descriptor, const std::string& streamName, std::unique_ptr<PackageWriter>& writer,
                                  PackageError& error);
    // Writes nothing unless Commit succeeded; leaves no file behind.
    virtual ~PackageWriter() = default;

    // Parts and relationships of the input that never travel through the pipeline, carried over.
    // Before the job starts.
    virtual void AddPackageOnlyParts(std::vector<CComPtr<platform::pipeline::Part>> parts,
                                     std::vector<platform::pipeline::Relationship> packageRelationships) = 0;
    // Where the parts come from that relationships name but the job did not send; without it,
    // such a relationship fails the package. Before the job starts.
    virtual void SetUnsentParts(UnsentPartLookup lookup) = 0;
    // Takes one part as the last stage sent it (the pipeline's sink). Thread: the sink's. A failure
    // (the spool's disk is full, a part's content cannot be read, a page sent outside any
    // document) is kept: Error tells it, and Commit answers it.
    virtual HRESULT Receive(const platform::pipeline::SentPart& part) = 0;
    // The first failure of Receive or Commit; an empty error when there was none.
    virtual PackageError Error() const = 0;
    // Writes everything that waited for the end of the job: the package is then complete, and
    // Summary tells what it holds, but it is not yet in place of the output. Once; Commit does it
    // when it was not done.
    virtual HRESULT Finish(PackageError& error) = 0;
    // Finishes the package and puts it in place of the output (or copies it to the stream).
    // Succeeds exactly when it is in place: S_FALSE where its folder could not be flushed to the
    // disk after it, `error` then telling so (with a success code).
    virtual HRESULT Commit(PackageError& error) = 0;
    // What the finished package holds.
    virtual WriteSummary Summary() const = 0;
};

}  // namespace host
