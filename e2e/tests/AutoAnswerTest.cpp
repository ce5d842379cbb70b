/*
 * Runs a message box, a modal dialog and a beep with automatic answers installed, and checks the
 * results and the log line of each. A second test reads the answer from the environment.
 */
#include "e2e/AutoAnswer.h"

#include "platform/prompt.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <string>
#include <vector>

TEST(AutoAnswer, AnswersEveryQuestionAndReportsIt)
{
    for (int answer : {IDYES, 0}) {
        std::vector<std::string> log;
        plat::PromptHandler before = plat::SetPromptHandler({});
        InstallAutoAnswers(answer, [&log](const std::string& line) { log.push_back(line); });
        bool ran = false;
        // A positive answer comes back as it is; 0 gives IDOK, even for a yes/no box.
        EXPECT_EQ(plat::MessageBox("Overwrite?", "Tessora", MB_YESNO), answer > 0 ? answer : IDOK);
        EXPECT_EQ(plat::DoModal("CPasswordDlg", [&ran] { return ran = true, IDOK; }), IDCANCEL);
        plat::Beep();
        // The callback refers to this round's log, so it must go before log does.
        plat::SetPromptHandler(before);
        EXPECT_FALSE(ran) << "a dialog must not open";
        EXPECT_EQ(log, (std::vector<std::string>{"MESSAGE Overwrite?", "DIALOG CPasswordDlg", "BEEP"}));
    }
}

TEST(AutoAnswer, TakesTheAnswerFromTheEnvironment)
{
    ::unsetenv("TESSORA_AUTO_ANSWER");
    EXPECT_FALSE(AutoAnswerFromEnvironment());
    ::setenv("TESSORA_AUTO_ANSWER", "2", 1);
    EXPECT_EQ(AutoAnswerFromEnvironment(), 2);
    ::unsetenv("TESSORA_AUTO_ANSWER");
}
