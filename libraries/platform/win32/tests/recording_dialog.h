// A fixture that shows the dialog template 101 (Fullscreen, a plain three-state box; Loop and
// Sound, automatic boxes; Run and Exit) with a procedure of its own: the procedure checks the
// three boxes on WM_INITDIALOG, records every command it is sent and the boxes' states at
// Run or Exit, and ends the dialog with that command's id.
#pragma once

#include "display_test_support.h"
#include "platform/win32.h"

#include <gtest/gtest.h>

#include <functional>
#include <vector>

namespace {

enum : int { kFullscreenBox = 1001, kLoopBox = 1003, kSoundBox = 1004 };

// What the procedure was sent, and the boxes' states when the dialog ended.
struct Recorded {
    std::vector<WPARAM> commands;
    UINT fullscreen = ~0u, loop = ~0u, sound = ~0u;
};
Recorded recorded;
std::function<void(HWND)> afterInit;

INT_PTR CALLBACK RecordingProc(HWND dialog, UINT message, WPARAM wParam, LPARAM) {
    if (message == WM_INITDIALOG) {
        for (int box : {kFullscreenBox, kLoopBox, kSoundBox})
            CheckDlgButton(dialog, box, BST_CHECKED);
        if (afterInit)
            afterInit(dialog);
        return TRUE;
    }
    if (message != WM_COMMAND)
        return FALSE;
    recorded.commands.push_back(wParam);
    if (wParam == IDOK || wParam == IDCANCEL) {
        recorded.fullscreen = IsDlgButtonChecked(dialog, kFullscreenBox);
        recorded.loop = IsDlgButtonChecked(dialog, kLoopBox);
        recorded.sound = IsDlgButtonChecked(dialog, kSoundBox);
        EndDialog(dialog, static_cast<INT_PTR>(wParam));
    }
    return TRUE;
}

class RecordingDialog : public testing::Test {
protected:
    void SetUp() override {
        if (!HaveDisplay())
            GTEST_SKIP() << "no display";
        recorded = Recorded{};
        afterInit = nullptr;
    }
    void TearDown() override {
        afterInit = nullptr;
        MSG m;
        while (PeekMessageA(&m, nullptr, 0, 0, PM_REMOVE)) {
        }
    }
    static INT_PTR Show() { return DialogBoxParamA(nullptr, MAKEINTRESOURCEA(101), nullptr, RecordingProc, 0); }
};

}  // namespace
