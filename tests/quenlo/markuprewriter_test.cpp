// The screens' HTML reaches the toolkit only in a shape it lays out quickly: hostile shapes a few
// times past each bound nest, count and span no more than the bounds in the toolkit's own parser,
// real pages come out byte for byte, and sloppy ones lay out as before.
#include "appsettings.h"
#include "childprocess.h"
#include "guitest.h"
#include "launcherrun.h"
#include "markuprewriter.h"
#include "markuptokens.h"
#include "platform/win32/drivetable.h"
#include "runlengthbmp.h"
#include "screenmarkup.h"
#include "screentexts.h"
#include "toolkitpictures.h"
#include "toolkittree.h"

#include <gtest/gtest.h>
#include <wx/bitmap.h>
#include <wx/dcmemory.h>
#include <wx/filesys.h>
#include <wx/html/htmlcell.h>
#include <wx/html/htmlpars.h>
#include <wx/html/winpars.h>

#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

namespace markup_rewriter_test {

namespace fs = std::filesystem;

std::string Repeat(const std::string& text, int times) {
  std::string all;
  for (int i = 0; i < times; ++i) all += text;
  return all;
}

std::size_t Count(const std::string& text, const std::string& what) {
  std::size_t count = 0;
  for (std::size_t at = text.find(what); at != std::string::npos; at = text.find(what, at + 1)) ++count;
  return count;
}

// Every picture is a small one that fits.
class SmallPictures : public MarkupPictures {
 public:
  PictureFacts Examine(std::string_view, std::string_view, std::uint64_t) override {
    ++examined;
    PictureFacts facts;
    facts.readable = true;
    facts.width = 16;
    facts.height = 16;
    facts.pixels = 256;
    return facts;
  }
  int examined = 0;
};

MarkupRewrite Page(const std::string& text) {
  SmallPictures pictures;
  return RewriteMarkup(text, MarkupLimits{}, &pictures);
}

MarkupRewrite Label(const std::string& text) {
  MarkupLimits limits;
  limits.maxCharacters = 1000;
  SmallPictures pictures;
  return RewriteMarkup(text, limits, &pictures);
}

TEST(MarkupRewriter, RealPagesComeOutByteForByte) {
  const std::string pages[] = {
      // The GUI tests' labels and pages.
      "<b>Accept</b> terms",
      "<font color=\"#0000ff\">Not now</font>",
      "<b>Locked</b>",
      "<body bgcolor=\"#ff0000\"><font color=\"#ffffff\">Red</font></body>",
      "<i>iiiiiiiiii</i>",
      "<a href=\"..\">up</a>&nbsp;&nbsp;&nbsp;&nbsp;<a href=\"https://example.invalid/\">web</a>",
      "<b>O</b>K",
      "Setup <b>100%</b>",
      "Hello <b>%s</b> 100%",
      "Replace %s (100%)?<br> a&lt;b&gt;.ini",
      "Replace?<br> caf&#233;.txt",
      "File &lt;b&gt;&amp;&quot;q&quot;.txt",
      "<center>Accept</center>",
      "<b>Please read the licence agreement.</b>",
      // What media write.
      "<b>Please read</b> the licence",
      "<font face=\"Arial\" color=\"#ff0000\"><b><i>x</i></b></font><br>",
      "<FONT FACE=Arial SIZE=2 COLOR=#000080>Setup</FONT>",
      "<p align=center>One</p><p>Two</p>",
      "<html><body><h2>Driver</h2><hr width=\"50%\" size=2 noshade></body></html>",
      "<ul><li>one</li><li>two</li></ul><ol><li>three</li></ol><dl><dt>a</dt><dd>b</dd></dl>",
      "<table border=1 cellpadding=2 width=\"100%\"><tr><th colspan=2>Head</th></tr>"
      "<tr><td align=right valign=top nowrap>a</td><td bgcolor=#eeeeee width=200>b</td></tr></table>",
      "Line one<br />Line two<br/>end",
      "<div align=\"center\"><small>v1.0</small> <sup>1</sup><sub>2</sub> <tt>code</tt></div>",
      "Caf\xc3\xa9 \xe6\x97\xa5\xe6\x9c\xac &copy; &#x1F600; &#12354;",
      "100% & ; ' \" >",
      "<blockquote><pre>a  b\nc</pre></blockquote><strike>old</strike> <u>new</u> <em>e</em> <strong>s</strong>",
  };
  for (const std::string& page : pages) {
    const MarkupRewrite rewrite = Page(page);
    EXPECT_FALSE(rewrite.changed) << page << "\n -> " << rewrite.text << "\n " << DescribeRewrite(rewrite);
    EXPECT_EQ(rewrite.text, page);
    EXPECT_EQ(DescribeRewrite(rewrite), "");
  }
}

// The project's sample media (scripts/sample-media.sh), read as start-up reads it: every page text
// and label its screens show comes out byte for byte, so no line of the log is written for it.
TEST(MarkupRewriter, TheSampleMediaComesOutByteForByte) {
  const fs::path root = fs::temp_directory_path() / ("quenlo_sample_markup_" + std::to_string(getpid()));
  const fs::path build = fs::path(QUENLO_PATH).parent_path().parent_path();
  const ChildResult made = RunChild({"bash", QUENLO_SAMPLE_MEDIA_SCRIPT, build.string(), (root / "media").string()});
  ASSERT_EQ(made.exitCode, 0) << made.output;
  fs::create_directories(root / "windows");
  const std::string drives = "C=" + (root / "windows").string() + ";D=" + (root / "media").string() + "|cdrom";
  setenv(platform::win32::kDrivesVariable, drives.c_str(), 1);
  platform::win32::ReloadDrives();
  AppSettings settings;
  LoadSetupIni("D:", false, settings);
  unsetenv(platform::win32::kDrivesVariable);
  platform::win32::ReloadDrives();
  fs::remove_all(root);

  ToolkitPictures pictures;
  const CStdStr pages[] = {settings.App_Head, settings.App_Foot, settings.ADMIN_Install_Title,
                           settings.ADMIN_Extract_Install_Title, settings.APW_Install_Title,
                           settings.APW_Extract_Install_Title,
                           ProgressPageText(settings.Nav_Foot, "Driver\\x86\\printer.inf"),
                           OverwriteQuestionText(settings.OverwriteFile, "printer.inf")};
  const CStdStr labels[] = {settings.App_Button1, settings.App_Button2, settings.Nav_Button1, settings.Nav_Button2,
                            settings.Nav_Button3, settings.Yes, settings.YesToAll, settings.No,
                            settings.NoToAll, settings.Cancel};
  EXPECT_EQ(settings.App_Head, "<b>Please read the licence agreement.</b>");
  EXPECT_EQ(settings.App_Button1, "<center>Accept</center>");
  for (const CStdStr& page : pages) {
    const MarkupRewrite rewrite = RewriteMarkup(page, PageTextLimits(), &pictures);
    EXPECT_FALSE(rewrite.changed) << page << " -> " << rewrite.text;
  }
  for (const CStdStr& label : labels) {
    const MarkupRewrite rewrite = RewriteMarkup(label, ButtonLabelLimits(), &pictures);
    EXPECT_FALSE(rewrite.changed) << label << " -> " << rewrite.text;
  }
}

// The shapes that crashed or stalled the toolkit, each a few times past its bound.
TEST(MarkupRewriter, HostileShapesNestCountAndSpanNoMoreThanTheBounds) {
  const MarkupLimits limits;
  std::string manyTexts;
  for (int i = 0; i < 20; ++i) manyTexts += "<p>" + Repeat("ten bytes ", 1000) + "</p>";
  const struct {
    const char* what;
    std::string text;
    std::size_t maxTags;  // in the toolkit's own tree
  } cases[] = {
      {"<br> closed by </br>", Repeat("<br>", 200) + "X" + Repeat("</br>", 200), 200},
      {"<p> closed", Repeat("<p>", 200) + "X" + Repeat("</p>", 200), 200},
      {"<tr> closed", Repeat("<tr>", 200) + "X" + Repeat("</tr>", 200), 0},
      {"<b/> and </b>", Repeat("<b/>", 200) + "X" + Repeat("</b>", 200), 64},
      {"<img> closed", Repeat("<img>", 200) + "X" + Repeat("</img>", 200), 0},
      {"<hr> closed", Repeat("<hr>", 200) + "X" + Repeat("</hr>", 200), 200},
      {"<meta> closed", Repeat("<meta>", 200) + "X" + Repeat("</meta>", 200), 0},
      {"<col> closed", Repeat("<col>", 200) + "X" + Repeat("</col>", 200), 0},
      {"<font color=/>", Repeat("<font color=/>", 200) + "X" + Repeat("</font>", 200), 64},
      {"names not starting with a letter", Repeat("<_x>", 200) + "X" + Repeat("</_x>", 200) + Repeat("<1>", 200) +
                                               "X" + Repeat("</1>", 200), 0},
      {"start tags never closed", Repeat("<b>", 200) + "X", 64},
      {"<center> and <div> never closed", Repeat("<center><div>", 200) + "X", 64},
      {"<ul><li> nested", Repeat("<ul><li>", 32) + "X" + Repeat("</li></ul>", 32), 64},
      {"<ol><li> nested", Repeat("<ol><li>", 32) + "X" + Repeat("</li></ol>", 32), 64},
      {"<ul><li> never closed", Repeat("<ul><li>", 32) + "X", 64},
      {"lists in tables in lists", Repeat("<ul><li><table><tr><td>", 32) + "X", 64},
      {"a table cell across a billion columns", "<table><tr><td colspan=1000000000 rowspan=2>X</td></tr></table>", 3},
      {"a table cell across a million columns", "<table><tr><td colspan=1000000>X</td></tr></table>", 3},
      {"a grid of 300 rows by a row of 300 cells",
       "<table>" + Repeat("<tr><td>x</td></tr>", 300) + "<tr>" + Repeat("<td>y</td>", 300) + "</tr></table>X", 2000},
      {"cells spanning 768 rows", "<table><tr>" + Repeat("<td rowspan=768>x</td>", 300) + "</tr></table>X", 2000},
      {"6,000 elements in a row", Repeat("<b>x</b>", 6000) + "X", 2000},
      {"6,000 line breaks", Repeat("<br>", 6000) + "X", 2000},
      {"200,000 characters", manyTexts + "X", 64},
      {"<pre> nested", Repeat("<pre>", 200) + "X" + Repeat("</pre>", 200), 1},
      {"preformatted text of 6,000 lines", "<pre>" + Repeat("a  b\n", 6000) + "X</pre>", 1},
      // The toolkit pairs tags up to the first ">" even inside quotes: a <pre> whose end tag was
      // taken by one in a value is laid out again for each that follows it.
      {"<pre> in a value after a >", Repeat("<pre><font face=\"a><pre>\">x</font></pre>", 40) + "X", 80},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    const MarkupRewrite rewrite = Page(c.text);
    EXPECT_TRUE(rewrite.changed);
    EXPECT_NE(DescribeRewrite(rewrite), "");
    const ToolkitTree tree = ReadToolkitTree(rewrite.text);
    EXPECT_LE(tree.depth, limits.maxNesting);
    EXPECT_LE(tree.listDepth, limits.maxListNesting);
    EXPECT_LE(tree.tags, std::min(c.maxTags, limits.maxElements));
    // The toolkit writes each line break of preformatted text as a tag of its own.
    const std::size_t pre = rewrite.text.find("<pre>");
    if (pre != std::string::npos) {
      EXPECT_LE(tree.tags + static_cast<std::size_t>(std::count(rewrite.text.begin() + pre, rewrite.text.end(), '\n')),
                limits.maxElements);
    }
    // Only void elements are left without their end tag: the toolkit nests nothing else.
    for (const std::string& name : tree.withoutEnd) {
      EXPECT_TRUE(name == "BR" || name == "IMG" || name == "HR") << name;
    }
    // The text stays, up to the cut.
    if (c.text.size() < limits.maxCharacters) {
      EXPECT_NE(rewrite.text.find('X'), std::string::npos) << rewrite.text;
    }
    EXPECT_LE(rewrite.text.size(), limits.maxCharacters + limits.maxElements * 8);
    // Written once, the text needs nothing more.
    const MarkupRewrite again = Page(rewrite.text);
    EXPECT_FALSE(again.changed) << DescribeRewrite(again);
  }
}

TEST(MarkupRewriter, NumbersAreBoundedToTheScreen) {
  const struct {
    std::string text;
    std::string expected;
  } cases[] = {
      {"<table><tr><td colspan=1000000000 rowspan=2>x</td></tr></table>",
       "<table><tr><td colspan=1024 rowspan=2>x</td></tr></table>"},
      {"<table><tr><td colspan=\"0\" rowspan='99999'>", "<table><tr><td colspan=\"1\" rowspan='768'></td></tr></table>"},
      {"<table width=100000 border=1000000 cellspacing=-5 cellpadding=\"100px\">",
       "<table width=1024 border=384 cellspacing=0 cellpadding=\"100\"></table>"},
      {"<img src=a.bmp width=\"250%\" height=99999999999999999999>", "<img src=a.bmp width=\"100%\" height=768>"},
      {"<hr size=2000 width=50%>", "<hr size=768 width=50%>"},
      {"<font size=100>a</font><font size=-100>b</font><font size=+100>c</font><font size=\"+2\">d</font>",
       "<font size=7>a</font><font size=-2>b</font><font size=+4>c</font><font size=\"+2\">d</font>"},
      // Written plainly, whichever way the toolkit would have read it.
      {"<table><tr><td width=0x7fffffff>", "<table><tr><td width=0></td></tr></table>"},
      {"<table><tr><td width=\" 100\">", "<table><tr><td width=\"100\"></td></tr></table>"},
      {"<table><tr><td width=abc colspan=>", "<table><tr><td></td></tr></table>"},
      {"<table><tr><td width=0100>", "<table><tr><td width=0100></td></tr></table>"},
  };
  for (const auto& c : cases) {
    const MarkupRewrite rewrite = Page(c.text);
    EXPECT_EQ(rewrite.text, c.expected) << c.text;
  }
}

TEST(MarkupRewriter, TextsAreCutOutsideTagsCommentsAndReferences) {
  const std::string x998(998, 'x');
  const std::string x995(995, 'x');
  const struct {
    const char* what;
    std::string label;
    std::string expected;
    bool cut;
  } cases[] = {
      {"inside a decimal reference", x995 + "&#12354;" + "tail", x995, true},
      {"inside a hexadecimal reference", x995 + "&#x3042;", x995, true},
      {"inside a named reference", x998 + "&amp;", x998, true},
      {"right after a whole reference", std::string(992, 'x') + "&#12354;tail", std::string(992, 'x') + "&#12354;", true},
      {"after an ampersand of text", x998 + "& b", x998 + "& ", true},
      {"inside a tag", x995 + "<font color=red>a</font>", x995, true},
      {"inside a quoted value with a >", x995 + "<a title=\">\">a</a>", x995, true},
      {"inside a comment", x995 + "<!-- a -->b", x995, true},
      {"inside a script", x995 + "<script>a</script>b", x995, true},
      {"inside an element, which is closed", "<b>" + x995 + "bold</b>", "<b>" + x995 + "bo</b>", true},
      {"characters of three bytes that fit", x998 + "\xe6\x97\xa5\xe6\x9c\xac", x998 + "\xe6\x97\xa5\xe6\x9c\xac", false},
      {"between characters of three bytes", std::string(999, 'x') + "\xe6\x97\xa5\xe6\x9c\xac",
       std::string(999, 'x') + "\xe6\x97\xa5", true},
  };
  for (const auto& c : cases) {
    const MarkupRewrite rewrite = Label(c.label);
    EXPECT_EQ(rewrite.text, c.expected) << c.what;
    EXPECT_EQ(rewrite.cutAtCharacters != 0, c.cut) << c.what;
  }
}

TEST(MarkupRewriter, ReferencesToNoCharacterAreMended) {
  const struct {
    std::string text;
    std::string expected;
  } cases[] = {
      {"x&#x110000;y", "x&#xFFFD;y"},
      {"x&#99999999999;y", "x&#xFFFD;y"},
      {"x&#xD800;y &#XDFFF;", "x&#xFFFD;y &#xFFFD;"},
      {"x&#55296y", "x&#xFFFD;y"},
      // What the toolkit reads as a character stays as written.
      {"x&#x10FFFF;y&#4294967337;&#0;&#;&#x;&#12354", "x&#x10FFFF;y&#4294967337;&#0;&#;&#x;&#12354"},
      // In attributes too, and where text meets across a dropped tag.
      {"<font face=\"&#x110000;\">a</font>", "<font face=\"&#xFFFD;\">a</font>"},
      {"x&#x11<span>0000;y", "x&amp;#x110000;y"},
      {"a&<span>amp;b", "a&amp;amp;b"},
      {"x&#x11<title>t</title>0000;y", "x&amp;#x110000;y"},
      {"x&#x11<!-- c -->0000;y", "x&amp;#x110000;y"},
  };
  for (const auto& c : cases) EXPECT_EQ(Page(c.text).text, c.expected) << c.text;
}

// The toolkit reads the references of each piece of text between two tags on its own, and shows a
// piece that ends in "&" after another "&" with its part between the two written twice. Each
// piece of the text written is read here by the toolkit's own reader of references.
TEST(MarkupRewriter, AnAmpersandEndingATextAfterAnotherIsShownOnce) {
  const struct {
    std::string text;
    std::string expected;
    std::vector<std::string> shown;  // each piece between tags, as the toolkit reads it
  } cases[] = {
      {"a & b &", "a & b &amp;", {"a & b &"}},
      {"Terms &amp; conditions &<b>x</b>", "Terms &amp; conditions &amp;<b>x</b>", {"Terms & conditions &", "x"}},
      {"<b>a &#38; b &</b>c", "<b>a &#38; b &amp;</b>c", {"a & b &", "c"}},
      {"<pre>a & b &</pre>", "<pre>a & b &amp;</pre>", {"a & b &"}},
      {"a & b &<br>c & d &", "a & b &amp;<br>c & d &amp;", {"a & b &", "c & d &"}},
      // Text that meets across a dropped tag is one piece to the toolkit.
      {"a &<span>b &</span>", "a &amp;b &amp;", {"a &b &"}},
      {"a &<!-- c --> b &", "a & b &amp;", {"a & b &"}},
      // Cut after the characters of a label: the piece ends where the cut is.
      {std::string(995, 'x') + "& b & and more", std::string(995, 'x') + "& b &amp;",
       {std::string(995, 'x') + "& b &"}},
      // One "&" at the end, or none after the first: written as it is.
      {"a & b", "a & b", {"a & b"}},
      {"a &", "a &", {"a &"}},
      {"a &<b>b &</b>", "a &<b>b &</b>", {"a &", "b &"}},
      {"a &amp; b &amp;", "a &amp; b &amp;", {"a & b &"}},
  };
  wxHtmlEntitiesParser references;
  for (const auto& c : cases) {
    const MarkupRewrite rewrite = c.text.size() > 1000 ? Label(c.text) : Page(c.text);
    EXPECT_EQ(rewrite.text, c.expected) << c.text;
    std::vector<std::string> shown;
    MarkupTokenizer tokens(rewrite.text);
    for (MarkupToken token; tokens.Next(token);) {
      if (token.kind != MarkupToken::Kind::Text) continue;
      const std::string piece = rewrite.text.substr(token.begin, token.end - token.begin);
      shown.push_back(references.Parse(wxString::FromUTF8(piece)).utf8_string());
    }
    EXPECT_EQ(shown, c.shown) << c.text;
  }
  // The toolkit's fault itself, so that this test goes when the toolkit mends it.
  EXPECT_EQ(references.Parse("a & b &").utf8_string(), "a & b  b &");
  EXPECT_EQ(DescribeRewrite(Page("a & b &<br>c & d &")), "2 ampersands ending a text written as references");
}

TEST(MarkupRewriter, ElementsAreReadAsTheToolkitReadsThem) {
  const struct {
    std::string text;
    std::string expected;
  } cases[] = {
      // A start tag without its end tag holds the rest of what holds it.
      {"a<b>x y", "a<b>x y</b>"},
      {"<td><b>x</td>y", "<b>x</b>y"},
      {"<table><tr><td><b>x</td>y</table>", "<table><tr><td><b>x</b></td>y</tr></table>"},
      // An end tag closes its element and what was opened in it; one that closes nothing goes.
      {"<i><b>x</i> y</b>", "<i><b>x</b></i> y"},
      {"</b>x</p>", "x"},
      // A new row, cell or item ends the open one of its table or list; a paragraph ends an open
      // one that holds nothing open.
      {"<table><tr><td>a<td>b<tr><td>c</table>", "<table><tr><td>a</td><td>b</td></tr><tr><td>c</td></tr></table>"},
      {"<ul><li>a<li>b</ul>", "<ul><li>a</li><li>b</li></ul>"},
      {"<dl><dt>a<dd>b<dt>c</dl>", "<dl><dt>a</dt><dd>b</dd><dt>c</dt></dl>"},
      {"<p>a<p>b", "<p>a</p><p>b</p>"},
      {"<p>a<b>b<p>c", "<p>a<b>b<p>c</p></b></p>"},
      // "<b/>" is named "b/" by the toolkit, and no end tag has that name.
      {"<b/>x</b>y", "<b>xy</b>"},
      // "<" opens a tag whatever follows it.
      {"100 < 200 & 3 > 2", "100  2"},
      {"a<1>b<_x>c< >d<>e", "abcde"},
      // Comments, scripts, styles and closed titles show nothing; a lone "<!--" is skipped.
      {"a<!-- <b> -->b<script>x<b></script>c<style>p{}</style>d<title>t</title>e", "abcde"},
      {"a<!-- x <b>y</b>", "a x <b>y</b>"},
      // A comment ends at two dashes and more followed by blanks and dashes and a ">".
      {"a<!-- x -- >b<b>y</b>-->c", "ab<b>y</b>-->c"},
      {"a<!-- x --\n- \t>b", "ab"},
      {"a<!-- x - ->b-->c", "ac"},
      // An end tag ends at its first ">", quotes or not.
      {"a<b>x</b title=\"><i>y</i> \">b", "a<b>x</b><i>y</i> \">b"},
      {"a<title>x<b>y</b>b", "ax<b>y</b>b"},
      {"a<title>x<title>y</title></title>b<title>c", "abc"},
      {"a<script>x<b>y</b>", "ax<b>y</b>"},
      // A ">" in a quoted value does not end the tag.
      {"<a href=\"x\">a link with > in \"quotes\"</a><b", "<a href=\"x\">a link with > in \"quotes\"</a>"},
      {"<a title=\">\" href=x>l</a>", "<a href=x>l</a>"},
      // ... but a kept value's ">" is written as a reference, which the toolkit reads the same.
      {"<font face=\"a><pre>\">x</font>", "<font face=\"a&gt;<pre&gt;\">x</font>"},
      {"<a href='<b>>'>l</a>", "<a href='<b&gt;&gt;'>l</a>"},
      // Tags and attributes the screens do not use go, their text stays.
      {"<span style=\"font-size:900px\">a</span><p style=x align=left id=p>b</p>", "a<p align=left>b</p>"},
      {"<img src=x usemap=#m><map name=m><area href=y></map>", "<img src=x>"},
  };
  for (const auto& c : cases) EXPECT_EQ(Page(c.text).text, c.expected) << c.text;
}

// Pictures larger than the screen, or that are not pictures, go with their alt text kept.
class BigPictures : public MarkupPictures {
 public:
  PictureFacts Examine(std::string_view tag, std::string_view attribute, std::uint64_t limit) override {
    seen.emplace_back(tag);
    PictureFacts facts;
    facts.readable = tag.find("none") == std::string_view::npos;
    facts.width = tag.find("wide") != std::string_view::npos ? 1025u : 1024u;
    facts.height = tag.find("tall") != std::string_view::npos ? 769u : 768u;
    facts.pixels = static_cast<std::uint64_t>(facts.width) * facts.height;
    lastLimit = limit;
    (void)attribute;
    return facts;
  }
  std::vector<std::string> seen;
  std::uint64_t lastLimit = 0;
};

TEST(MarkupRewriter, PicturesPastTheScreenOrTheirShareGoWithTheirAltTextKept) {
  BigPictures pictures;
  const std::string text =
      "<img src=fits.bmp alt=A>1<img src=wide.bmp alt='B<c>'>2<img src=tall.bmp>3<img src=none.bmp alt=D>"
      "4<img alt=E>5<IMG SRC=\"fits.bmp\" WIDTH=100000>" + Repeat("<img src=fits.bmp alt=F>", 4) +
      "<body background=wide.bmp bgcolor=red>x</body>";
  const MarkupRewrite rewrite = RewriteMarkup(text, MarkupLimits{}, &pictures);
  EXPECT_EQ(rewrite.text,
            "<img src=fits.bmp alt=A>1B&lt;c>23D4E5<IMG SRC=\"fits.bmp\" WIDTH=1024>" +
                Repeat("<img src=fits.bmp alt=F>", 2) + "FF<body bgcolor=red>x</body>");
  EXPECT_EQ(rewrite.picturesDropped, 7u);
  // A tag written twice (without its background, here) counts its changes once.
  const MarkupRewrite body = RewriteMarkup("<body background=wide.bmp id=x>x</body>", MarkupLimits{}, &pictures);
  EXPECT_EQ(body.text, "<body>x</body>");
  EXPECT_EQ(DescribeRewrite(body), "1 tag written plainly, 1 attribute dropped, 1 picture dropped");
  // The examiner sees each tag as it will be written.
  EXPECT_NE(std::find(pictures.seen.begin(), pictures.seen.end(), "<IMG SRC=\"fits.bmp\" WIDTH=1024>"),
            pictures.seen.end());
}

wxImage Drawn(const std::string& html);

// Pictures on disk, examined where and as the toolkit opens them.
class ToolkitPicturesTest : public GuiTest {
 protected:
  void SetUp() override {
    GuiTest::SetUp();
    m_folder = fs::temp_directory_path() / ("quenlo_pictures_" + std::to_string(getpid()));
    fs::create_directories(m_folder);
  }
  void TearDown() override {
    fs::remove_all(m_folder);
    GuiTest::TearDown();
  }
  std::string Write(const std::string& name, const std::string& bytes) {
    std::ofstream(m_folder / name, std::ios::binary) << bytes;
    return (m_folder / name).string();
  }
  fs::path m_folder;
};

using quenlotest::LittleEndian;
using quenlotest::RunLengthBmp;

// A BMP of that size, every pixel red.
std::string RedBmp(std::uint32_t width, std::uint32_t height) {
  const std::uint32_t row = (width * 3 + 3) / 4 * 4;
  std::string pixels;
  for (std::uint32_t y = 0; y < height; ++y) {
    std::string line;
    for (std::uint32_t x = 0; x < width; ++x) line += std::string("\x00\x00\xff", 3);
    line.resize(row, '\0');
    pixels += line;
  }
  const std::string info = LittleEndian(40, 4) + LittleEndian(width, 4) + LittleEndian(height, 4) +
                           LittleEndian(1, 2) + LittleEndian(24, 2) + LittleEndian(0, 4) +
                           LittleEndian(static_cast<std::uint32_t>(pixels.size()), 4) + LittleEndian(2835, 4) +
                           LittleEndian(2835, 4) + LittleEndian(0, 4) + LittleEndian(0, 4);
  return "BM" + LittleEndian(static_cast<std::uint32_t>(54 + pixels.size()), 4) + LittleEndian(0, 4) +
         LittleEndian(54, 4) + info + pixels;
}

TEST_F(ToolkitPicturesTest, PicturesAreExaminedWhereTheToolkitOpensThem) {
  const std::string small = Write("small.bmp", RedBmp(20, 10));
  const std::string bomb = Write("bomb.bmp", RunLengthBmp(20000, 20000));
  const std::string wide = Write("wide.bmp", RunLengthBmp(1025, 1));
  const std::string text = Write("text.bmp", "not a picture");
  const std::string folder = m_folder.string();
  // Not regular files: the toolkit does not open them, and reading them would wait or never end.
  ASSERT_EQ(mkfifo((m_folder / "fifo.bmp").c_str(), 0600), 0);
  fs::create_directories(m_folder / "folder.bmp");
  ToolkitPictures pictures;
  const struct {
    const char* what;
    std::string page;
    bool kept;
  } cases[] = {
      {"a small picture", "<img src=\"" + small + "\" alt=Logo>", true},
      {"a picture of 20000 x 20000 in 64 bytes", "<img src=\"" + bomb + "\" alt=Logo>", false},
      {"a picture one pixel wider than the screen", "<img src=\"" + wide + "\" alt=Logo>", false},
      {"a file that is no picture", "<img src=\"" + text + "\" alt=Logo>", false},
      {"a file that is not there", "<img src=\"" + folder + "/missing.bmp\" alt=Logo>", false},
      {"a FIFO", "<img src=\"" + folder + "/fifo.bmp\" alt=Logo>", false},
      {"a folder", "<img src=\"" + folder + "/folder.bmp\" alt=Logo>", false},
      {"a device that never ends", "<img src=\"/dev/zero\" alt=Logo>", false},
      // The toolkit reads references in a value, and an unquoted value in upper case.
      {"a name with a reference", "<img src=\"" + folder + "/sm&#97;ll.bmp\" alt=Logo>", true},
      {"an unquoted name", "<img src=" + small + " alt=Logo>", false},
      {"a URL of the file", "<img src=\"file:" + small + "\" alt=Logo>", true},
      {"a background too large", "<body background=\"" + bomb + "\">Logo</body>", false},
  };
  for (const auto& c : cases) {
    const MarkupRewrite rewrite = RewriteMarkup(c.page, MarkupLimits{}, &pictures);
    EXPECT_EQ(rewrite.text == c.page, c.kept) << c.what << ": " << rewrite.text;
    EXPECT_NE(rewrite.text.find("Logo"), std::string::npos) << c.what;
    EXPECT_EQ(rewrite.picturesDropped, c.kept ? 0u : 1u) << c.what;
  }
  // A ">" in the name is written as a reference, and the toolkit opens the same file.
  const std::string angle = Write("a>b.bmp", RedBmp(20, 10));
  const MarkupRewrite angled = RewriteMarkup("<img src=\"" + angle + "\" alt=Logo>", MarkupLimits{}, &pictures);
  EXPECT_EQ(angled.picturesDropped, 0u) << angled.text;
  EXPECT_NE(angled.text.find("a&gt;b.bmp"), std::string::npos) << angled.text;
  EXPECT_EQ(Drawn(angled.text).GetRed(0, 0), 255);
  // Shown in a page, the picture that is kept is decoded by the toolkit: a red corner.
  const wxImage drawn = Drawn("<img src=\"" + small + "\">");
  ASSERT_GE(drawn.GetHeight(), 10);
  EXPECT_EQ(drawn.GetRed(0, 0), 255);
  EXPECT_EQ(drawn.GetGreen(0, 0), 0);
}

// Sloppy pages that real media might hold are written differently but shown the same: each is
// laid out by the toolkit as it was and as it is written, and the two are drawn the same.
wxImage Drawn(const std::string& html) {
  wxBitmap scratch(1, 1);
  wxMemoryDC measure(scratch);
  wxFileSystem files;
  wxHtmlWinParser parser;
  parser.SetDC(&measure, 1.0);
  parser.SetFS(&files);
  std::unique_ptr<wxHtmlContainerCell> cells(dynamic_cast<wxHtmlContainerCell*>(parser.Parse(wxString::FromUTF8(html))));
  parser.SetDC(nullptr);
  cells->Layout(400);
  const int width = std::max(400, cells->GetMaxTotalWidth());
  const int height = std::max(1, cells->GetHeight());
  wxBitmap bitmap(width, height);
  {
    wxMemoryDC dc(bitmap);
    dc.SetBackground(*wxWHITE_BRUSH);
    dc.Clear();
    wxHtmlRenderingInfo info;
    wxDefaultHtmlRenderingStyle style;
    info.SetStyle(&style);
    cells->Draw(dc, 0, 0, 0, height, info);
  }
  return bitmap.ConvertToImage();
}

bool SameImage(const wxImage& a, const wxImage& b) {
  return a.GetWidth() == b.GetWidth() && a.GetHeight() == b.GetHeight() &&
         std::memcmp(a.GetData(), b.GetData(), static_cast<std::size_t>(a.GetWidth()) * a.GetHeight() * 3) == 0;
}

class MarkupLayoutTest : public GuiTest {};

TEST_F(MarkupLayoutTest, SloppyPagesAreShownAsBefore) {
  const std::string pages[] = {
      "<!-- a note --><p>one<p>two",
      Repeat("<p>paragraph ", 30),
      "<ul>" + Repeat("<li>item", 30) + "</ul>",
      "<table border=1>" + Repeat("<tr><td>a<td>b", 20) + "</table>",
      "<dl><dt>term<dd>meaning<dt>term</dl>",
      "<center>centred<br>still",
      "<font color=red>x y",
      "a<b>x y",
      "<i><b>x</i> y</b>",
      "100 < 200 & 3 > 2",
      "<a href=\"x\">a link with > in \"quotes\"</a><b",
      "<p>a<b>b<p>c",
      "<br>x</br>y",
      "Line<br/>break <b />bold</b> <span>plain</span> <s>plain</s>",
      "a<title>hidden</title>b<script>hidden</script>c",
      "<table><tr><td colspan=2 width=\"100px\">a</td></tr><tr><td>b</td><td>c</td></tr></table>",
      "<font color=\"#ff0000\" face=\"a>b\">red</font> <b>bold</b>",
      "a<!-- note -- >b<b>c</b>",
  };
  for (const std::string& page : pages) {
    const MarkupRewrite rewrite = Page(page);
    EXPECT_TRUE(SameImage(Drawn(page), Drawn(rewrite.text))) << page << "\n -> " << rewrite.text;
  }
}

// The toolkit reads a start tag's quoted value only up to the end tag that ends the element
// holding it (paired at the first ">" of each tag): a value that goes on past there leaves the
// tag without attributes, hides what lies up to that end tag, and what follows it is shown.
TEST_F(MarkupLayoutTest, AValuePastTheEndOfItsElementEndsThere) {
  const struct {
    std::string page;
    std::string expected;
  } cases[] = {
      // A value that never closes.
      {"<p>k<font face=\"</p>hidden</p>shown", "<p>k</p>shown"},
      {"<p>k<font face='</p>hidden</p>shown", "<p>k</p>shown"},
      // One that closes past the element's end tag.
      {"<p><font face=\"a>b</p>c\">d</p>x", "<p></p>c\">dx"},
      {"<b>x<i title=\"1>2</b>3\">4</b>z", "<b>x</b>3\">4z"},
      {"<table><tr><td>a<font face=\"b>c</td>d\">e</td></tr></table>", "<table><tr><td>a</td>d\">e</tr></table>"},
      {"<ul><li><a href=\"x>y</li>z\">w</a></li></ul>", "<ul><li></li>z\">w</ul>"},
      // Inside an element that holds another: the nearer end counts.
      {"<center><b>x<font face=\"a>b</b>c</center>d\">e</center>f", "<center><b>x</b>c</center>d\">ef"},
      // The toolkit's own nesting counts, also where the rewriting ends an element earlier: here a
      // row in a cell outside a table ends that cell, which the toolkit holds open to its end tag.
      {"<td>a<p>b<tr></p><font face=\"x<td>c</td>\"d", "a<p>b</p>\"d"},
      // A tag whose own end tag lies inside its value holds nothing: the toolkit goes on after it.
      {"<font face=\"a></font>b\">c</font>d", "b\">cd"},
      {"<b>x<font face=\"a></font>b\">c</font>d</b>e", "<b>xb\">cd</b>e"},
      // A title is hidden up to its first end tag.
      {"<title>x<font face=\"a>b</title>c\">d</title>e", "c\">de"},
      // A value that closes within its element, or past an end tag that ends nothing, is read whole.
      {"<p><font face=\"a>b\">c</font></p>", "<p><font face=\"a&gt;b\">c</font></p>"},
      {"<font face=\"a></i>b\">c</font>", "<font face=\"a&gt;</i&gt;b\">c</font>"},
      {"<b><font face=\"a</b>c\">d</font></b>", "<b><font face=\"a</b&gt;c\">d</font></b>"},
  };
  for (const auto& c : cases) {
    const MarkupRewrite rewrite = Page(c.page);
    EXPECT_EQ(rewrite.text, c.expected) << c.page;
    EXPECT_TRUE(SameImage(Drawn(c.page), Drawn(rewrite.text))) << c.page << "\n -> " << rewrite.text;
  }
}

// An attribute's name is its first character whatever it is, "=" or a quote too: a quote right
// after such a name opens no value, and one after its "=" does.
TEST_F(MarkupLayoutTest, AnAttributeNameMayStartWithAnyCharacter) {
  const struct {
    std::string page;
    std::string expected;
  } cases[] = {
      {"<b =\"x>y\">q</b>", "<b>y\">q</b>"},
      {"<b = \"x>y\">q</b>", "<b>y\">q</b>"},
      {"<b color=red =\"y>z\">q</b>", "<b>z\">q</b>"},
      {"<font color=red =\"y>z\">q</font>", "<font color=red>z\">q</font>"},
      {"<b ==\"x>y\">q</b>", "<b>q</b>"},
      {"<b =\"x\" title=\"y>z\">q</b>", "<b>q</b>"},
      {"<b \"=\"x>y\">q</b>", "<b>q</b>"},
      {"<b =x>q</b>", "<b>q</b>"},
  };
  for (const auto& c : cases) {
    const MarkupRewrite rewrite = Page(c.page);
    EXPECT_EQ(rewrite.text, c.expected) << c.page;
    EXPECT_TRUE(SameImage(Drawn(c.page), Drawn(rewrite.text))) << c.page << "\n -> " << rewrite.text;
  }
}

// Inside a script or a style the toolkit reads every "</" as an end tag up to its first ">": one
// of another name that runs over the script's end tag leaves the script without one, and its
// content is shown as text and tags.
TEST_F(MarkupLayoutTest, AScriptEndsAtTheFirstEndTagOfItsNameAsTheToolkitReadsEndTags) {
  const struct {
    std::string page;
    std::string expected;
  } cases[] = {
      {"<script>a</</script>b", "ab"},
      {"<script>a</x</script>b", "ab"},
      {"<style>a</x</style>b", "ab"},
      {"<script>a</script</script>b", "ab"},
      {"<script>a<b>c</b></x</script>d", "a<b>c</b>d"},
      // An end tag of another name that ends before the script's: the script ends as written.
      {"<script>a</x>c</script>b", "b"},
      {"<script>a</x \"></script>b", "b"},
      {"<script>a<</script>b", "b"},
      {"<script>a</SCRIPT >b", "b"},
  };
  for (const auto& c : cases) {
    const MarkupRewrite rewrite = Page(c.page);
    EXPECT_EQ(rewrite.text, c.expected) << c.page;
    EXPECT_TRUE(SameImage(Drawn(c.page), Drawn(rewrite.text))) << c.page << "\n -> " << rewrite.text;
  }
}

TEST_F(MarkupLayoutTest, HostileShapesAreLaidOutOnceRewritten) {
  // Past every bound at once, as one page: the toolkit lays out what is left.
  const std::string page = Repeat("<ul><li>", 32) + Repeat("<b/>", 300) + Repeat("<br>", 300) +
                           "<table><tr><td colspan=1000000000 rowspan=1000000000>x</td></tr></table>" +
                           Repeat("<font color=/>", 300) + "X" + Repeat("</font>", 300) + Repeat("</br>", 300);
  const MarkupRewrite rewrite = Page(page);
  const wxImage drawn = Drawn(rewrite.text);
  EXPECT_TRUE(drawn.IsOk());
  EXPECT_LE(drawn.GetWidth(), 1024 + 400);
}

// A licence screen of media whose page texts and labels hold every shape that crashed or stalled
// the toolkit, a few times past each bound: it shows at once, the log says what was rewritten, and
// Decline ends the program.
TEST(MarkupRewriter, HostileMarkupShowsTheLicenceScreenAtOnce) {
  LauncherRun run;
  run.WriteMediaFile("bomb.bmp", RunLengthBmp(20000, 20000));
  const std::string head = Repeat("<br>", 200) + "Please" + Repeat("</br>", 200) + Repeat("<b/>", 200) + " read" +
                           Repeat("</b>", 200) + "<img src=\"" + (run.Media() / "bomb.bmp").string() + "\">" +
                           "<table><tr><td colspan=1000000>the</td></tr></table>";
  const std::string foot = Repeat("<font color=/>", 200) + "licence" + Repeat("</font>", 200) +
                           Repeat("<ul><li>", 30) + "now" + Repeat("</li></ul>", 30);
  run.SetProfile("architecture=0\nwow64=0\n");
  run.WriteMediaFile("Setup.ini", "[Setup]\r\nLanguage=en\r\nApp_Title=Licence\r\nApp_Head=" + head +
                                      "\r\nApp_Foot=" + foot + "\r\nApp_File=.\\Licenses\\eula.txt\r\n"
                                      "App_Button1=<table><tr><td colspan=1000000000 rowspan=2>Accept</td></tr></table>"
                                      "\r\nApp_Button2=" + Repeat("<ul><li>", 32) + "Decline" + Repeat("</li></ul>", 32) +
                                      "\r\nNav_Title=Destination\r\nInstallPath=Files\\Setup.exe\r\n");
  run.WriteMediaFile("Install/Config/NLS/en.nls", "[Global]\nDirBrowse=Choose\n");
  run.WriteMediaFile("Licenses/eula.txt", "Sample licence agreement.\r\n");
  std::string reason;
  if (!run.Start({}, &reason)) GTEST_SKIP() << reason;
  const auto controls = run.WaitForControls([](const std::vector<ProbedControl>& all) {
    return FindControl(all, "LicenseDialog").has_value();
  });
  ASSERT_FALSE(controls.empty()) << run.Wait(1000).output;
  const auto accept = FindControl(controls, "HtmlButton", 5100);
  const auto decline = FindControl(controls, "HtmlButton", 5101);
  ASSERT_TRUE(accept && decline);
  EXPECT_EQ(accept->label, "Accept");
  EXPECT_EQ(decline->label, "Decline");
  const std::string log = run.DebugLogText();
  EXPECT_EQ(Count(log, "Quenlo::A page text was rewritten for display: "), 2u) << log;
  EXPECT_EQ(Count(log, "Quenlo::A button label was rewritten for display: "), 2u) << log;
  EXPECT_NE(log.find("1 picture dropped"), std::string::npos) << log;
  EXPECT_NE(log.find("tags nested too deep dropped"), std::string::npos) << log;
  run.ClickAt(decline->CentreX(), decline->CentreY());
  const ChildResult result = run.Wait();
  EXPECT_FALSE(result.timedOut);
  EXPECT_EQ(result.exitCode, 0) << result.output;
}

}  // namespace markup_rewriter_test
