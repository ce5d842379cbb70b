/*
 * Checks the answers to message boxes, dialogs and beeps when no user is there, first without a
 * handler and then with a ScriptedPrompts object. The handler is shared by the whole process, so
 * the first test puts back the one it took away, and a script restores the one before it at the
 * end of its scope.
 */
#include "platform/prompt.h"

#include <gtest/gtest.h>

namespace {

TEST(PromptTest, WithNoHandlerTheDefaultAnswerComesBack)
{
    // Passing null removes the handler and gives back the one that was set.
    plat::PromptHandler saved = plat::SetPromptHandler(nullptr);
    struct {
        UINT style;
        int answer;
    } cases[] = {
        {MB_OK, IDOK},
        {MB_OKCANCEL | MB_ICONQUESTION, IDOK},
        {MB_YESNO, IDYES},
        {MB_YESNOCANCEL | MB_DEFBUTTON2, IDYES},
        {MB_RETRYCANCEL, IDRETRY},
        {MB_ABORTRETRYIGNORE, IDABORT},
    };
    testing::internal::CaptureStderr();
    for (auto& c : cases)
        EXPECT_EQ(plat::MessageBox("Text", "Caption", c.style), c.answer) << c.style;
    bool ran = false;
    // The dialog body must not run without a handler; IDCANCEL comes back although the body would
    // return IDOK.
    EXPECT_EQ(plat::DoModal("CPasswordDlg",
                            [&] {
                                ran = true;
                                return IDOK;
                            }),
              IDCANCEL);
    plat::Beep();
    std::string err = testing::internal::GetCapturedStderr();
    EXPECT_FALSE(ran);
    EXPECT_NE(err.find("Caption: Text"), std::string::npos);
    plat::SetPromptHandler(saved);
}

TEST(PromptTest, ScriptAnswersInTurnAndRecordsWhatWasAsked)
{
    // Two answers serve three questions, because a beep uses none and the last answer repeats.
    plat::ScriptedPrompts script({IDNO, IDOK});
    EXPECT_EQ(plat::MessageBox("Dispense 1 l?", "Tessora", MB_YESNO | MB_ICONQUESTION), IDNO);
    plat::Beep();
    bool ran = false;
    // The body would return IDCANCEL, so IDOK can only come from the script.
    EXPECT_EQ(plat::DoModal("CPasswordDlg",
                            [&] {
                                ran = true;
                                return IDCANCEL;
                            }),
              IDOK);
    EXPECT_EQ(plat::MessageBox("again"), IDOK); // the last answer repeats
    EXPECT_FALSE(ran);
    ASSERT_EQ(script.Asked().size(), 4u);
    EXPECT_EQ(script.Asked()[0].text, "Dispense 1 l?");
    EXPECT_EQ(script.Asked()[0].caption, "Tessora");
    EXPECT_EQ(script.Asked()[0].style, MB_YESNO | MB_ICONQUESTION);
    EXPECT_EQ(script.Asked()[1].kind, plat::PromptRequest::Beep);
    EXPECT_EQ(script.Asked()[2].kind, plat::PromptRequest::Dialog);
    EXPECT_EQ(script.Asked()[2].dialog, "CPasswordDlg");

    // With no answers left, the replies are the same as without a handler.
    script.SetAnswers({});
    EXPECT_EQ(plat::MessageBox("x", "", MB_RETRYCANCEL), IDRETRY);
    EXPECT_EQ(plat::DoModal("D", [] { return IDOK; }), IDCANCEL);
}

TEST(PromptTest, ScriptsNestAndRestoreTheHandlerBefore)
{
    plat::ScriptedPrompts outer({IDYES});
    {
        plat::ScriptedPrompts inner({IDNO});
        EXPECT_EQ(plat::MessageBox("inner", "", MB_YESNO), IDNO);
    }
    EXPECT_EQ(plat::MessageBox("outer", "", MB_YESNO), IDYES);
    // The inner question was recorded by the inner script only.
    ASSERT_EQ(outer.Asked().size(), 1u);
    EXPECT_EQ(outer.Asked()[0].text, "outer");
}

} // namespace
