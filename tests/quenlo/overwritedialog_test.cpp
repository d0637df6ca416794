// The overwrite question in process: closing it is cancel, whatever was answered before.
#include "guitest.h"
#include "overwritedialog.h"

#include <wx/frame.h>

namespace {

class OverwriteQuestionTest : public GuiTest {};

TEST_F(OverwriteQuestionTest, ACloseRequestAnswersCancel) {
  auto* owner = new wxFrame(nullptr, wxID_ANY, "owner");
  {
    OverWriteDialog question(owner, "Replace?", "a<b>.txt");
    question.CallAfter([&question] { question.Close(); });
    EXPECT_EQ(question.ShowModal(), 5101);
  }
  {
    // Outside a modal run the answer is kept as the return code and the question hides.
    OverWriteDialog question(owner, "Replace?", "b.txt");
    question.Show();
    question.Close();
    EXPECT_EQ(question.GetReturnCode(), 5101);
    EXPECT_FALSE(question.IsShown());
  }
  owner->Destroy();
}

}  // namespace
