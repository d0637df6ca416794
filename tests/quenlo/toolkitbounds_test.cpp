// Media texts that the toolkit would take minutes over, or lay out wider than any display: bounded
// before the toolkit sees them, while the texts of real media pass unchanged.
#include "guitest.h"
#include "htmlbutton.h"
#include "launcherrun.h"
#include "licencelines.h"
#include "screenmarkup.h"
#include "toolkitbounds.h"

#include <gtest/gtest.h>
#include <wx/frame.h>

#include <algorithm>
#include <sstream>
#include <string>
#include <vector>

namespace toolkit_bounds_test {

std::size_t LongestLine(const std::string& text) {
  std::size_t longest = 0;
  std::istringstream lines(text);
  for (std::string line; std::getline(lines, line);) longest = std::max(longest, line.size());
  return longest;
}

std::size_t Count(const std::string& text, const std::string& what) {
  std::size_t count = 0;
  for (std::size_t at = text.find(what); at != std::string::npos; at = text.find(what, at + 1)) ++count;
  return count;
}

std::string Repeat(const std::string& text, int times) {
  std::string all;
  for (int i = 0; i < times; ++i) all += text;
  return all;
}

TEST(ToolkitBounds, PagesNestedTooDeepLoseTheirDeepTagsButNotTheirText) {
  // Nesting alone: the pages are read whole, past the bound on a page's size.
  MarkupLimits limits = PageTextLimits();
  limits.maxCharacters = 10 * 1000 * 1000;
  const auto rewritten = [&](const std::string& page) { return RewriteMarkup(page, limits, nullptr).text; };
  const std::string deep = Repeat("<table><tr><td>", 3000) + "deep";
  const std::string closed = deep + Repeat("</td></tr></table>", 3000) + "after";
  const std::string deepPage = rewritten(deep);
  EXPECT_EQ(Count(deepPage, "<table>"), 22u);  // 64 tags: 22 tables, 21 rows, 21 cells
  EXPECT_EQ(Count(deepPage, "<td>"), 21u);
  EXPECT_NE(deepPage.find("<table>deep</table>"), std::string::npos);
  // The end tags of the dropped elements go with them; the kept ones are all closed.
  const std::string closedPage = rewritten(closed);
  EXPECT_EQ(Count(closedPage, "<table>"), 22u);
  EXPECT_EQ(Count(closedPage, "</table>"), 22u);
  EXPECT_EQ(Count(closedPage, "</td>"), 21u);
  EXPECT_NE(closedPage.find("<table>deep</table></td>"), std::string::npos);
  EXPECT_EQ(closedPage.substr(closedPage.size() - 13), "</table>after");
  EXPECT_EQ(deepPage, closedPage.substr(0, closedPage.size() - 5));

  // Dropped elements close with the kept one that holds them; end tags that close nothing go,
  // and are matched against the open elements by name, so a page of them costs no more than its size.
  const std::string stray =
      rewritten(Repeat("<div>", 70) + "<b>x" + Repeat("</div>", 7) + "y</b>" + Repeat("</i>", 20000));
  EXPECT_EQ(stray, Repeat("<div>", 64) + "x</div>y" + Repeat("</div>", 63));
  // Likewise a page of tags opened under 200,000 names, each its own (once minutes of work).
  std::string distinct;
  for (int i = 0; i < 200000; ++i) distinct += "<t" + std::to_string(i) + ">";
  EXPECT_EQ(rewritten(distinct + "<table><td>deep</table><td>text"), "<table><td>deep</td></table>text");

  // What real pages hold stays as it is (sloppy pages that are written differently are shown as
  // before: markuprewriter_test.cpp).
  const std::string unchanged[] = {
      "<b>Please read</b> the licence",
      "<font face=\"Arial\" color=\"#ff0000\"><b><i>x</i></b></font><br>",
      Repeat("<p>paragraph</p>", 300),
      "<ul>" + Repeat("<li>item</li>", 300) + "</ul>",
      "<table>" + Repeat("<tr><td>a</td><td>b</td></tr>", 200) + "</table>",
      Repeat("line<br>", 300) + Repeat("<br/>", 100),
      Repeat("<div>", 60) + "x" + Repeat("</div>", 60),
      "<a href=\"x\">a link with > in \"quotes\"</a>",
  };
  for (const std::string& page : unchanged) EXPECT_EQ(rewritten(page), page) << page.substr(0, 60);
}

class BoundedButtonTest : public GuiTest {};

TEST_F(BoundedButtonTest, AMegabyteLabelMakesAButtonThatFitsTheScreen) {
  auto* frame = new wxFrame(nullptr, wxID_ANY, "Bounds", wxPoint(0, 0), wxSize(420, 200));
  constexpr long kScreenStyle = HtmlButtonThemed | HtmlButtonFocusInset | HtmlButtonFrame;
  auto* huge = new HtmlButton(frame, 5101, wxString(1000000, 'D'), wxDefaultPosition, wxDefaultSize,
                              kScreenStyle);
  auto* words = new HtmlButton(frame, 5100, "<b>" + Repeat("Decline ", 200000) + "</b>",
                               wxDefaultPosition, wxDefaultSize, kScreenStyle);
  const std::string kept = "<i>" + std::string(kMaxButtonLabel - 5, 'x');
  auto* split = new HtmlButton(frame, 5103, kept + "<font color=\"red\">more</font></i>",
                               wxDefaultPosition, wxDefaultSize, kScreenStyle);
  auto* plain = new HtmlButton(frame, 5102, "<b>Accept</b>", wxDefaultPosition, wxDefaultSize,
                               kScreenStyle);
  const std::string before = std::string(kMaxButtonLabel - 5, 'x');
  auto* reference = new HtmlButton(frame, 5104, before + "&#12354;&#12354;", wxDefaultPosition, wxDefaultSize,
                                   kScreenStyle);
  EXPECT_EQ(huge->GetNormalCell()->GetLabel().length(), kMaxButtonLabel);
  // Cut after the first kMaxButtonLabel characters, with the bold closed.
  EXPECT_EQ(words->GetNormalCell()->GetLabel(),
            ("<b>" + Repeat("Decline ", 200000)).substr(0, kMaxButtonLabel) + "</b>");
  // Cut before the tag that the cut would split.
  EXPECT_EQ(split->GetNormalCell()->GetLabel(), kept + "</i>");
  // And before the reference: "&#123" of "&#12354;" would show "{".
  EXPECT_EQ(reference->GetNormalCell()->GetLabel(), before);
  EXPECT_EQ(reference->GetLabel().find('{'), wxString::npos);
  for (HtmlButton* button : {huge, words, split}) {
    EXPECT_EQ(button->GetBestSize().x, kMaxButtonWidth);
    EXPECT_LE(button->GetBestSize().y, kMaxButtonHeight);
  }
  // A label of words wraps, and the button is as tall as the wrapped label, up to the bound.
  EXPECT_GT(words->GetBestSize().y, plain->GetBestSize().y);
  EXPECT_EQ(plain->GetNormalCell()->GetLabel(), "<b>Accept</b>");
  EXPECT_LT(plain->GetBestSize().x, kMaxButtonWidth);
  EXPECT_EQ(plain->GetLabel(), "Accept");
}

// A licence screen of hostile media: a licence of one line ten times the bound, page texts nested
// 3,000 tables deep and a decline label twenty times the bound (at 200,000 characters and a
// megabyte the screen once took minutes; the bounds are the same at any size past them). The
// toolkit holds nothing past its bounds, and Decline is on the display and ends the program.
TEST(ToolkitBounds, HostileMediaShowALicenceScreenThatFitsTheDisplay) {
  LauncherRun run;
  const std::string nested = Repeat("<table><tr><td>", 3000) + "Please read";
  run.SetProfile("architecture=0\nwow64=0\n");
  run.WriteMediaFile("Setup.ini", "[Setup]\r\nLanguage=en\r\nApp_Title=Licence\r\nApp_Head=" + nested +
                                      "\r\nApp_Foot=" + nested + "\r\nApp_File=.\\Licenses\\eula.txt\r\n"
                                      "App_Button1=Accept\r\nApp_Button2=" + std::string(20 * kMaxButtonLabel, 'D') +
                                      "\r\nNav_Title=Destination\r\nInstallPath=Files\\Setup.exe\r\n");
  run.WriteMediaFile("Install/Config/NLS/en.nls", "[Global]\nDirBrowse=Choose\n");
  run.WriteMediaFile("Licenses/eula.txt", std::string(10 * kMaxLicenceLine, 'x') + "\r\n");
  std::string reason;
  if (!run.Start({}, &reason)) GTEST_SKIP() << reason;
  const auto controls = run.WaitForControls([](const std::vector<ProbedControl>& all) {
    return FindControl(all, "LicenseDialog").has_value();
  });
  ASSERT_FALSE(controls.empty()) << run.Wait(1000).output;
  const auto screen = FindControl(controls, "LicenseDialog");
  const auto text = FindControl(controls, "wxTextCtrl");
  const auto decline = FindControl(controls, "HtmlButton", 5101);
  ASSERT_TRUE(screen && text && decline);
  EXPECT_EQ(Count(text->label, "x"), 10 * kMaxLicenceLine);
  EXPECT_LE(LongestLine(text->label), kMaxLicenceLine);
  EXPECT_LE(decline->label.size(), kMaxButtonLabel);
  EXPECT_LE(decline->width, kMaxButtonWidth);
  // The display of the tests is 1024 x 768.
  EXPECT_LE(screen->width, 1024);
  EXPECT_GE(decline->x, 0);
  EXPECT_LE(decline->x + decline->width, 1024);
  EXPECT_LE(decline->y + decline->height, 768);
  EXPECT_NE(run.DebugLogText().find("Quenlo::Licence lines longer than"), std::string::npos);
  run.ClickAt(decline->CentreX(), decline->CentreY());
  const ChildResult result = run.Wait();
  EXPECT_FALSE(result.timedOut);
  EXPECT_EQ(result.exitCode, 0) << result.output;
}

}  // namespace toolkit_bounds_test
