// The dialog stand-in on the display: the start dialog's template, shown with the tests' own
// procedure (recording_dialog.h).
#include "platform/win32.h"
#include "recording_dialog.h"

#include <gtest/gtest.h>

#include <vector>

namespace {

TEST(DialogResource, StartDialogTemplate) {
    const PlatformDialogTemplate* t = PlatformFindDialog(101);
    ASSERT_NE(nullptr, t);
    EXPECT_EQ(0x80C800C0u, t->style);
    EXPECT_EQ(0u, t->exStyle);
    EXPECT_EQ(320, t->x);
    EXPECT_EQ(256, t->y);
    EXPECT_EQ(230, t->cx);
    EXPECT_EQ(132, t->cy);
    EXPECT_STREQ("Cobalt", t->caption);
    EXPECT_EQ(8, t->pointSize);
    EXPECT_STREQ("MS Sans Serif", t->faceName);
    ASSERT_EQ(7, t->controlCount);
    struct Expected {
        int id;
        const char* className;
        const char* text;
        DWORD style;
        short x, y, cx, cy;
    };
    const Expected expected[] = {
        {-1, "static", "quiet zendra", 0x50020000, 17, 17, 320, 8},
        {-1, "static", "by Tarnwick.", 0x50020000, 17, 33, 320, 8},
        {1001, "button", "Fullscreen", 0x50010005, 18, 69, 85, 8},
        {1003, "button", "Loop", 0x50010003, 18, 79, 85, 8},
        {1004, "button", "Sound", 0x50010003, 18, 89, 85, 8},
        {1, "button", "Run", 0x50010001, 120, 68, 93, 13},
        {2, "button", "Exit", 0x50012000, 120, 88, 93, 13},
    };
    for (int i = 0; i < 7; ++i) {
        const PlatformDialogControl& c = t->controls[i];
        EXPECT_EQ(expected[i].id, c.id) << i;
        EXPECT_STREQ(expected[i].className, c.className) << i;
        EXPECT_STREQ(expected[i].text, c.text) << i;
        EXPECT_EQ(expected[i].style, c.style) << i;
        EXPECT_EQ(expected[i].x, c.x) << i;
        EXPECT_EQ(expected[i].y, c.y) << i;
        EXPECT_EQ(expected[i].cx, c.cx) << i;
        EXPECT_EQ(expected[i].cy, c.cy) << i;
    }
}

TEST(DialogResource, MissingTemplateFails) {
    EXPECT_EQ(-1, DialogBoxParamA(nullptr, MAKEINTRESOURCEA(4711), nullptr, RecordingProc, 0));
    EXPECT_EQ(static_cast<DWORD>(ERROR_RESOURCE_NAME_NOT_FOUND), GetLastError());
}

TEST_F(RecordingDialog, ControlsAreFoundByIdAndTheDialogByItsCaption) {
    afterInit = [](HWND dialog) {
        EXPECT_EQ(nullptr, GetDlgItem(dialog, 1000));
        EXPECT_NE(nullptr, GetDlgItem(dialog, kFullscreenBox));
        EXPECT_EQ(kFullscreenBox, GetDlgCtrlID(GetDlgItem(dialog, kFullscreenBox)));
        EXPECT_EQ(dialog, FindWindowA(nullptr, "Cobalt"));
        PostMessageA(dialog, WM_COMMAND, IDOK, 0);
    };
    EXPECT_EQ(IDOK, Show());
    EXPECT_EQ(std::vector<WPARAM>{IDOK}, recorded.commands);
    // The states the procedure set stay until it reads them.
    EXPECT_EQ(static_cast<UINT>(BST_CHECKED), recorded.fullscreen);
    EXPECT_EQ(static_cast<UINT>(BST_CHECKED), recorded.loop);
    EXPECT_EQ(static_cast<UINT>(BST_CHECKED), recorded.sound);
    EXPECT_EQ(nullptr, FindWindowA(nullptr, "Cobalt"));
}

TEST_F(RecordingDialog, CloseBoxIsTheCancelCommand) {
    afterInit = [](HWND dialog) { PostMessageA(dialog, WM_CLOSE, 0, 0); };
    EXPECT_EQ(IDCANCEL, Show());
    EXPECT_EQ(std::vector<WPARAM>{IDCANCEL}, recorded.commands);
}

TEST_F(RecordingDialog, ClicksOnThePlainAndTheAutomaticBoxes) {
    // Both clicks are commands; only the automatic box (Loop) changes on its own.
    afterInit = [](HWND dialog) {
        SendMessageA(GetDlgItem(dialog, kFullscreenBox), BM_CLICK, 0, 0);
        SendMessageA(GetDlgItem(dialog, kLoopBox), BM_CLICK, 0, 0);
        PostMessageA(dialog, WM_COMMAND, IDOK, 0);
    };
    EXPECT_EQ(IDOK, Show());
    EXPECT_EQ((std::vector<WPARAM>{kFullscreenBox, kLoopBox, IDOK}), recorded.commands);
    EXPECT_EQ(static_cast<UINT>(BST_CHECKED), recorded.fullscreen);
    EXPECT_EQ(static_cast<UINT>(BST_UNCHECKED), recorded.loop);
    EXPECT_EQ(static_cast<UINT>(BST_CHECKED), recorded.sound);
}

TEST_F(RecordingDialog, ThreeStatesAndPushedState) {
    afterInit = [](HWND dialog) {
        CheckDlgButton(dialog, kFullscreenBox, BST_INDETERMINATE);
        EXPECT_EQ(static_cast<UINT>(BST_INDETERMINATE), IsDlgButtonChecked(dialog, kFullscreenBox));
        CheckDlgButton(dialog, kFullscreenBox, BST_UNCHECKED);
        EXPECT_EQ(static_cast<UINT>(BST_UNCHECKED), IsDlgButtonChecked(dialog, kFullscreenBox));
        HWND sound = GetDlgItem(dialog, kSoundBox);
        SendMessageA(sound, BM_SETSTATE, 2, 0);
        EXPECT_TRUE(SendMessageA(sound, BM_GETSTATE, 0, 0) & BST_PUSHED);
        EXPECT_TRUE(SendMessageA(sound, BM_GETSTATE, 0, 0) & BST_CHECKED);
        EXPECT_EQ(static_cast<UINT>(BST_UNCHECKED), IsDlgButtonChecked(dialog, 1000));
        PostMessageA(dialog, WM_COMMAND, IDOK, 0);
    };
    EXPECT_EQ(IDOK, Show());
    EXPECT_EQ(static_cast<UINT>(BST_UNCHECKED), recorded.fullscreen);
    EXPECT_EQ(std::vector<WPARAM>{IDOK}, recorded.commands);  // setting states sends no command
}

TEST_F(RecordingDialog, EndDialogDuringInitNeverShows) {
    afterInit = [](HWND dialog) { EndDialog(dialog, 7); };
    EXPECT_EQ(7, Show());
    EXPECT_TRUE(recorded.commands.empty());
}

}  // namespace
