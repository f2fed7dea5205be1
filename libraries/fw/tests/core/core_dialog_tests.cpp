// The start dialog with the framework's procedure, shown for real on the display.
#include "core_dialog_support.h"

#include "fw_Framework.h"
#include "fw_StartDialog.h"
#include "platform/win32.h"

namespace {

using core_test::Commands;

class StartDialog : public core_test::StartDialogTest {};

TEST_F(StartDialog, RunWithoutTouchingAnythingGivesFullscreenLoopAndSound) {
    EXPECT_EQ(1, Show(Commands({IDOK})));
    EXPECT_TRUE(fw_Framework::mFullscreen);
    EXPECT_TRUE(fw_Framework::mLoop);
    EXPECT_TRUE(fw_Framework::mSound);
    EXPECT_FALSE(fw_Framework::mStereoChosen);  // no stereo box in this dialog
}

TEST_F(StartDialog, FullscreenOnceUnchecksIt) {
    EXPECT_EQ(1, Show(Commands({IDC_FULLSCREEN, IDOK})));
    EXPECT_FALSE(fw_Framework::mFullscreen);
    EXPECT_TRUE(fw_Framework::mLoop);
    EXPECT_TRUE(fw_Framework::mSound);
}

TEST_F(StartDialog, FullscreenTwiceLeavesItCheckedNeverIndeterminate) {
    EXPECT_EQ(1, Show(Commands({IDC_FULLSCREEN, IDC_FULLSCREEN, IDOK})));
    EXPECT_TRUE(fw_Framework::mFullscreen);
    EXPECT_EQ(1, Show(Commands({IDC_FULLSCREEN, IDC_FULLSCREEN, IDC_FULLSCREEN, IDOK})));
    EXPECT_FALSE(fw_Framework::mFullscreen);
}

TEST_F(StartDialog, RunTakesLoopAndSoundFromTheirBoxes) {
    EXPECT_EQ(1, Show([](HWND dialog) {
                  SendMessageA(GetDlgItem(dialog, IDC_LOOP), BM_CLICK, 0, 0);
                  SendMessageA(GetDlgItem(dialog, IDC_SOUND), BM_CLICK, 0, 0);
                  PostMessageA(dialog, WM_COMMAND, IDOK, 0);
              }));
    EXPECT_TRUE(fw_Framework::mFullscreen);
    EXPECT_FALSE(fw_Framework::mLoop);
    EXPECT_FALSE(fw_Framework::mSound);
}

TEST_F(StartDialog, ExitEndsWithTwoQueuesQuitAndKeepsTheOptions) {
    EXPECT_EQ(2, Show(Commands({IDCANCEL})));
    EXPECT_TRUE(TakeQueue());
    EXPECT_FALSE(fw_Framework::mFullscreen);
    EXPECT_FALSE(fw_Framework::mLoop);
    EXPECT_FALSE(fw_Framework::mSound);
}

TEST_F(StartDialog, CloseBoxIsExit) {
    EXPECT_EQ(2, Show([](HWND dialog) { PostMessageA(dialog, WM_CLOSE, 0, 0); }));
    EXPECT_TRUE(TakeQueue());
    EXPECT_FALSE(fw_Framework::mFullscreen);
}

TEST(StartDialogProcedure, UnknownCommandsAndMessagesAreNotHandled) {
    EXPECT_EQ(FALSE, StartDialogProc(nullptr, WM_COMMAND, 4711, 0));
    EXPECT_EQ(FALSE, StartDialogProc(nullptr, WM_PAINT, 0, 0));
}

}  // namespace
