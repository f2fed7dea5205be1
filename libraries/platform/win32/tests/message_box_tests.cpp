#include "display_test_support.h"
#include "platform/win32.h"

#include <gtest/gtest.h>

#include <atomic>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

namespace {

class MessageBox : public testing::Test {
protected:
    void SetUp() override {
        if (!HaveDisplay())
            GTEST_SKIP() << "no display";
    }
};

// A self-closing box as the framework's log builds it: the title counts the seconds down.
struct Countdown {
    char title[80] = {};
    DWORD timeout = 0;
    std::atomic<int> boxResult{0};
    std::atomic<int> timedOut{0};
    std::atomic<int> retitles{0};
    std::atomic<int> titleSeenByX{-1};
};

// The countdown on a virtual clock: it starts once the box is up and moves one second at
// each check, so that the sequence does not depend on how soon a loaded machine shows the
// box or runs this thread (the framework's own countdown is tested on such a clock too).
DWORD WINAPI CountdownProc(LPVOID param) {
    auto* c = static_cast<Countdown*>(param);
    HWND shown = nullptr;
    while (c->boxResult == 0 && !(shown = FindWindowA(nullptr, c->title)))
        Sleep(5);
    for (DWORD now = 1000; c->boxResult == 0; now += 1000) {
        HWND box = FindWindowA(nullptr, c->title);
        if (now >= c->timeout) {
            c->timedOut = 1;
            PostMessageA(shown, WM_CLOSE, 0, 0);  // also when a retitle was lost
            return 0;
        }
        if (box) {
            char* blank = std::strrchr(c->title, ' ');
            std::snprintf(blank + 1, sizeof c->title - size_t(blank + 1 - c->title), "%u",
                          unsigned(std::ceil((c->timeout - now) / 1000.0)));
            SetWindowTextA(box, c->title);
            ++c->retitles;
            if (c->retitles == 1 && HaveXdotool()) {
                // The window system shows the new title. Other tests open and close windows
                // on the same display, and a search that meets a window as it goes away fails
                // with an X error: such a search is tried again.
                std::string command =
                    std::string("timeout 5 xdotool search --sync --name '^") + c->title + "$' >/dev/null 2>&1";
                int seen = 0;
                for (int attempt = 0; attempt < 5 && !seen; ++attempt)
                    seen = std::system(command.c_str()) == 0 ? 1 : 0;
                c->titleSeenByX = seen;
            }
        }
        Sleep(5);
    }
    return 0;
}

TEST_F(MessageBox, CountdownBoxRetitlesAndClosesItselfFromAnotherThread) {
    Countdown c;
    c.timeout = 5000;
    std::snprintf(c.title, sizeof c.title, "%s: %d", "quiet zendra", 5);
    HANDLE thread = CreateThread(nullptr, 0, CountdownProc, &c, 0, nullptr);
    int result = MessageBoxA(nullptr, "WARNING: 100% of 1 issue %s", c.title, MB_ICONINFORMATION);
    c.boxResult = result;
    WaitForSingleObject(thread, INFINITE);
    CloseHandle(thread);
    EXPECT_EQ(IDOK, result);
    EXPECT_EQ(1, c.timedOut.load());
    EXPECT_EQ(c.retitles.load(), 4);  // 4, 3, 2, 1 seconds left, each found under its new title
    EXPECT_STREQ("quiet zendra: 1", c.title);
    if (HaveXdotool()) {
        EXPECT_EQ(1, c.titleSeenByX.load());
    }
    EXPECT_EQ(nullptr, FindWindowA(nullptr, c.title));
}

TEST_F(MessageBox, ShownFromAWorkerThreadAndClosedFromTheMainThread) {
    std::atomic<int> result{-1};
    HANDLE worker = CreateThread(
        nullptr, 0,
        [](LPVOID param) -> DWORD {
            static_cast<std::atomic<int>*>(param)->store(MessageBoxA(nullptr, "from a worker", "Worker box", MB_OK));
            return 0;
        },
        &result, 0, nullptr);
    // The box comes up when the worker gets to it; the 30 seconds only keep a box that never
    // shows from hanging the test.
    HWND box = nullptr;
    for (DWORD start = GetTickCount(); !box && GetTickCount() - start < 30000;) {
        box = FindWindowA(nullptr, "Worker box");
        Sleep(10);
    }
    ASSERT_NE(nullptr, box);
    char title[32];
    EXPECT_EQ(10, GetWindowTextA(box, title, sizeof title));
    EXPECT_STREQ("Worker box", title);
    EXPECT_TRUE(PostMessageA(box, WM_CLOSE, 0, 0));
    EXPECT_EQ(WAIT_OBJECT_0, WaitForSingleObject(worker, 10000));
    CloseHandle(worker);
    EXPECT_EQ(IDOK, result.load());
    EXPECT_FALSE(PostMessageA(box, WM_CLOSE, 0, 0));  // gone: refused, nothing crashes
}

}  // namespace
