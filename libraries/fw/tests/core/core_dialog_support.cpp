#include "core_dialog_support.h"

#include <cstdlib>
#include <memory>
#include <utility>

#include "core_support.h"
#include "fw_Framework.h"
#include "fw_StartDialog.h"

namespace core_test {

namespace {

DWORD WINAPI AnswerDialog(LPVOID param) {
    std::unique_ptr<DialogAnswer> answer(static_cast<DialogAnswer*>(param));
    HWND dialog = nullptr;
    for (int i = 0; i < 1000 && !(dialog = FindWindowA(nullptr, "Cobalt")); ++i)
        Sleep(10);
    if (!dialog)
        return 1;
    (*answer)(dialog);
    return 0;
}

DialogAnswer gAnswer;

INT_PTR CALLBACK AnsweredStartDialogProc(HWND dialog, UINT message, WPARAM wParam, LPARAM lParam) {
    const INT_PTR handled = StartDialogProc(dialog, message, wParam, lParam);
    if (message == WM_INITDIALOG && gAnswer) {
        const DialogAnswer answer = std::move(gAnswer);
        gAnswer = nullptr;
        answer(dialog);
    }
    return handled;
}

}  // namespace

DialogAnswer Commands(std::vector<WPARAM> commands) {
    return [commands = std::move(commands)](HWND dialog) {
        for (WPARAM command : commands)
            PostMessageA(dialog, WM_COMMAND, command, 0);
    };
}

HANDLE AnswerStartDialog(DialogAnswer answer) {
    return CreateThread(nullptr, 0, AnswerDialog, new DialogAnswer(std::move(answer)), 0, nullptr);
}

void StartDialogTest::SetUp() {
    if (!std::getenv("DISPLAY"))
        GTEST_SKIP() << "no display";
    ResetFramework();
    fw_Framework::mFullscreen = false;
    fw_Framework::mLoop = false;
    fw_Framework::mSound = false;
    fw_Framework::mStereoChosen = true;
}

void StartDialogTest::TearDown() {
    TakeQueue();
    ResetFramework();
}

INT_PTR StartDialogTest::Show(DialogAnswer answer) {
    gAnswer = std::move(answer);
    const INT_PTR result = DialogBoxParamA(nullptr, MAKEINTRESOURCEA(101), nullptr, AnsweredStartDialogProc, 0);
    EXPECT_EQ(nullptr, gAnswer) << "the start dialog never showed";
    gAnswer = nullptr;
    return result;
}

bool StartDialogTest::TakeQueue() {
    bool quit = false;
    MSG m;
    while (PeekMessageA(&m, nullptr, 0, 0, PM_REMOVE)) {
        if (m.message == WM_QUIT)
            quit = quit || m.wParam == 0;
        else
            DispatchMessageA(&m);
    }
    return quit;
}

}  // namespace core_test
