#include "tessora/shell/FolderDialog.h"
#include "tessora/shell/ScreenCheck.h"

#include "platform/prompt.h"

#include <gtest/gtest.h>

TEST(ScreenTest, SizeAndDepthRule)
{
    EXPECT_TRUE(ScreenIsSufficient(1024, 768, 16));
    EXPECT_FALSE(ScreenIsSufficient(800, 600, 8));
    EXPECT_TRUE(ScreenIsSufficient(800, 600, 15));
    EXPECT_FALSE(ScreenIsSufficient(799, 600, 32));
    EXPECT_FALSE(ScreenIsSufficient(800, 599, 32));
}

TEST(DialogTest, BrowseFolderGoesThroughThePromptSeam)
{
    plat::ScriptedPrompts script({IDCANCEL});
    EXPECT_EQ(BrowseFolder(nullptr, "Folder", "/tmp"), "");
    ASSERT_EQ(script.Asked().size(), 1u);
    EXPECT_EQ(script.Asked()[0].kind, plat::PromptRequest::Dialog);
}
