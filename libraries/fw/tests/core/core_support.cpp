#include "core_support.h"

#include <unistd.h>

#include <cstdlib>

#include "fw_Mouse.h"
#include "fw_SyncTimer.h"
#include "fw_Timer.h"
#include "platform/d3d10.h"
#include "platform/win32.h"

namespace fs = boost::filesystem;

namespace core_test {

void ResetFramework() {
    // The clocks and the sync timer are the ones StartFrameClocks made.
    delete fw_Framework::mDemoTimer;
    delete fw_Framework::mRealTimer;
    delete fw_Framework::mSyncTimer;
    fw_Framework::ResetState();
}

void SetKeyDown(int virtualKey, bool down) {
    PostThreadMessageA(GetCurrentThreadId(), down ? WM_KEYDOWN : WM_KEYUP, static_cast<WPARAM>(virtualKey), 0);
    // Thread messages only (no window), and only key messages: nothing else is taken.
    MSG message;
    while (PeekMessageA(&message, reinterpret_cast<HWND>(static_cast<LONG_PTR>(-1)), WM_KEYDOWN, WM_KEYUP, PM_REMOVE)) {
    }
}

void StartFrameClocks(sync::Device* device, IDXGISwapChain* chain) {
    fw_Framework::mSyncTimer = new fw_SyncTimer();
    fw_Framework::mSyncDevice = device;
    fw_Framework::mDemoTimer = new fw_Timer();
    fw_Framework::mRealTimer = new fw_Timer();
    fw_Framework::mDemoTimer->Restart();
    fw_Framework::mRealTimer->Restart();
    if (chain)
        fw_Framework::mSwapChain = chain;
}

boost::filesystem::path RecordingAudioModule() {
    char self[4096] = {};
    const ssize_t length = readlink("/proc/self/exe", self, sizeof self - 1);
    if (length <= 0)
        return {};
    return boost::filesystem::path(self).parent_path() / "fake_bass.so";
}

}  // namespace core_test
