#pragma once
// The start dialog as a person meets it: shown for real on the display with the framework's
// procedure, then answered.

#include <gtest/gtest.h>

#include <functional>
#include <vector>

#include "platform/win32.h"

namespace core_test {

// What is done with the start dialog once it is there.
using DialogAnswer = std::function<void(HWND dialog)>;

// Posts the commands to the dialog as WM_COMMAND, in order.
DialogAnswer Commands(std::vector<WPARAM> commands);

// For a start that shows the dialog itself: on a thread of its own, waits up to 10 seconds
// for the start dialog and answers it. The thread ends with 0, or with 1 when no dialog came.
HANDLE AnswerStartDialog(DialogAnswer answer);

// The framework reset with the options all off; skipped without a display.
class StartDialogTest : public testing::Test {
protected:
    void SetUp() override;
    void TearDown() override;
    // Shows the start dialog; `answer` runs on this thread once the framework's procedure has
    // initialised it. The dialog's result.
    static INT_PTR Show(DialogAnswer answer);
    // Empties the thread's queue, dispatching what is for a window (a window of other tests
    // keeps asking to be painted until it is); true when a WM_QUIT with code 0 was in it.
    static bool TakeQueue();
};

}  // namespace core_test
