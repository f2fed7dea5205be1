// Typing into the dialog and message boxes of the stand-in on the display (xdotool).
#include "display_test_support.h"
#include "platform/win32.h"
#include "recording_dialog.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

class DialogKeys : public RecordingDialog {
protected:
    void SetUp() override {
        RecordingDialog::SetUp();
        if (!IsSkipped() && !HaveXdotool())
            GTEST_SKIP() << "no xdotool";
    }
    INT_PTR ShowWithKeys(const std::string& keys) {
        HANDLE typist = StartTyping("Cobalt", keys);
        INT_PTR result = Show();
        EXPECT_EQ(0u, FinishTyping(typist));
        return result;
    }
};

TEST_F(DialogKeys, EnterIsTheDefaultButton) {
    EXPECT_EQ(IDOK, ShowWithKeys("Return"));
    EXPECT_EQ(std::vector<WPARAM>{IDOK}, recorded.commands);
}

TEST_F(DialogKeys, EscapeIsCancel) {
    EXPECT_EQ(IDCANCEL, ShowWithKeys("Escape"));
    EXPECT_EQ(std::vector<WPARAM>{IDCANCEL}, recorded.commands);
}

TEST_F(DialogKeys, TabMovesAndSpaceTogglesTheAutomaticBoxes) {
    // Focus starts on Fullscreen; Tab reaches Loop, then Sound.
    EXPECT_EQ(IDOK, ShowWithKeys("Tab space Tab space Return"));
    EXPECT_EQ((std::vector<WPARAM>{kLoopBox, kSoundBox, IDOK}), recorded.commands);
    EXPECT_EQ(static_cast<UINT>(BST_CHECKED), recorded.fullscreen);
    EXPECT_EQ(static_cast<UINT>(BST_UNCHECKED), recorded.loop);
    EXPECT_EQ(static_cast<UINT>(BST_UNCHECKED), recorded.sound);
}

TEST_F(DialogKeys, SpaceOnThePlainBoxIsOnlyACommand) {
    EXPECT_EQ(IDOK, ShowWithKeys("space Return"));
    EXPECT_EQ((std::vector<WPARAM>{kFullscreenBox, IDOK}), recorded.commands);
    EXPECT_EQ(static_cast<UINT>(BST_CHECKED), recorded.fullscreen);
}

TEST_F(DialogKeys, EnterOnTheExitButtonIsItsCommand) {
    // Fullscreen, Loop, Sound, Run, Exit in template order.
    EXPECT_EQ(IDCANCEL, ShowWithKeys("Tab Tab Tab Tab Return"));
    EXPECT_EQ(std::vector<WPARAM>{IDCANCEL}, recorded.commands);
}

class MessageBoxKeys : public testing::Test {
protected:
    void SetUp() override {
        if (!HaveDisplay())
            GTEST_SKIP() << "no display";
        if (!HaveXdotool())
            GTEST_SKIP() << "no xdotool";
    }
};

TEST_F(MessageBoxKeys, EnterAnswersOkAndEscapeCancels) {
    HANDLE typist = StartTyping("Box one", "Return");
    EXPECT_EQ(IDOK, MessageBoxA(nullptr, "text", "Box one", MB_ICONINFORMATION));
    EXPECT_EQ(0u, FinishTyping(typist));
    typist = StartTyping("Box two", "Escape");
    EXPECT_EQ(IDCANCEL, MessageBoxA(nullptr, "text", "Box two", MB_OKCANCEL | MB_ICONQUESTION));
    EXPECT_EQ(0u, FinishTyping(typist));
}

}  // namespace
