/*
 * Finds a picture's location with the toolkit's own tag parser, opens it through wxFileSystem as
 * seekable, and reads its header facts through a stream adapter under a pixel limit; a tag without
 * the attribute, or a file that does not open, gives empty facts.
 */
#include "toolkitpictures.h"

#include <wx/filesys.h>
#include <wx/html/htmlpars.h>
#include <wx/stream.h>

#include <memory>

namespace {

// Reads the parameters of one tag with the toolkit's parser, which builds the tag it will hand to
// its handlers from the same text.
class TagParameters : public wxHtmlParser {
 public:
  wxString Value(const wxString& tag, const wxString& parameter) {
    InitParser(tag);
    const wxString value = m_Tags != nullptr ? m_Tags->GetParam(parameter) : wxString();
    DoneParser();
    return value;
  }
  wxObject* GetProduct() override { return nullptr; }

 protected:
  void AddText(const wxString&) override {}
};

class StreamBytes : public PictureBytes {
 public:
  explicit StreamBytes(wxInputStream& stream) : m_stream(stream) {}
  std::size_t Read(void* buffer, std::size_t size) override { return m_stream.Read(buffer, size).LastRead(); }
  bool Skip(std::size_t size) override {
    // A stream that cannot seek falls back to the base class's Skip.
    if (!m_stream.IsSeekable()) return PictureBytes::Skip(size);
    return m_stream.SeekI(static_cast<wxFileOffset>(size), wxFromCurrent) != wxInvalidOffset;
  }

 private:
  wxInputStream& m_stream;
};

}  // namespace

PictureFacts ToolkitPictures::Examine(std::string_view tag, std::string_view attribute, std::uint64_t pixelLimit) {
  TagParameters parser;
  const wxString location = parser.Value(wxString::FromUTF8(tag.data(), tag.size()),
                                         wxString::FromUTF8(attribute.data(), attribute.size()).Upper());
  if (location.empty()) return {};
  wxFileSystem files;
  const std::unique_ptr<wxFSFile> file(files.OpenFile(location, wxFS_READ | wxFS_SEEKABLE));
  if (!file || file->GetStream() == nullptr) return {};
  StreamBytes bytes(*file->GetStream());
  return ReadPictureFacts(bytes, pixelLimit);
}
