// Playing streams. On an output the test pulls on a clock of its own, positions are exact:
// play, pause, seek, restart and stop, at the device's rate and another, with the samples
// mixed. On the real devices (SDL's disk and dummy drivers, the "no sound" device) the
// checks hold whatever the load: a position never runs ahead of the wall clock and keeps
// moving, the output holds the stream's samples, the fallback and concurrent use.
#include <platform/audio.h>

#include "../src/audio_internal.h"
#include "test_signals.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <iterator>
#include <random>
#include <thread>

using namespace audio_test;
using namespace std::chrono_literals;

namespace {

double Seconds(HSTREAM h) {
    return BASS_ChannelBytes2Seconds(h, BASS_ChannelGetPosition(h, BASS_POS_BYTE));
}

double Since(std::chrono::steady_clock::time_point t0) {
    return std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count();
}

// Zero crossings of the left channel of interleaved stereo frames [from, to).
int Crossings(const std::vector<float>& stereo, size_t from, size_t to) {
    int crossings = 0;
    for (size_t f = from + 1; f < to; ++f) {
        crossings += (stereo[(f - 1) * 2] < 0.0f) != (stereo[f * 2] < 0.0f);
    }
    return crossings;
}

// ---- the pulled output ----------------------------------------------------------------

double gNow = 0.0;
double TestClock() {
    return gNow;
}

constexpr int kBuffer = 1024;
constexpr double kBufferSeconds = static_cast<double>(kBuffer) / kRate;

// The library on the pulled output at 44.1 kHz, its clock at 100 s.
class Pulled {
public:
    explicit Pulled(double latency) {
        gNow = 100.0;
        ok = platform::audio::InitPulledOutput(kRate, latency, TestClock) != FALSE;
    }
    ~Pulled() { BASS_Free(); }
    // The device takes one buffer now.
    std::vector<float> Take() const {
        std::vector<float> out(kBuffer * 2, 1.0f);
        EXPECT_TRUE(platform::audio::PullOutput(out.data(), kBuffer));
        return out;
    }

    bool ok = false;
};

// Play, pause, resume, seek, play again, restart and stop on the pulled output: the device
// takes a buffer every buffer's time, and a buffer taken at t is heard from t + latency on,
// so a channel that the device first took at 'taken' is at base + (now - taken - latency),
// and never before base. Positions are checked to the frame, half way through each buffer
// and at its end. At the device's rate the buffers are compared with the decoded stream.
void CheckPositionsOnThePulledOutput(double latency, int rate) {
    Pulled output(latency);
    ASSERT_TRUE(output.ok);
    const std::vector<uint8_t> mp3 = EncodeMp3(Sine(440.0, 0.3, 4.0, 2, rate), 128);
    const HSTREAM h = BASS_StreamCreateFile(TRUE, mp3.data(), 0, mp3.size(), BASS_STREAM_PRESCAN);
    ASSERT_NE(h, 0u);
    const HSTREAM decode =
        BASS_StreamCreateFile(TRUE, mp3.data(), 0, mp3.size(), BASS_STREAM_PRESCAN | BASS_STREAM_DECODE);
    ASSERT_NE(decode, 0u);
    std::vector<float> reference(static_cast<size_t>(4.0 * rate) * 2);
    const DWORD got = BASS_ChannelGetData(decode, reference.data(),
                                          static_cast<DWORD>(reference.size() * sizeof(float)) | BASS_DATA_FLOAT);
    ASSERT_NE(got, static_cast<DWORD>(-1));
    reference.resize(got / sizeof(float));
    ASSERT_TRUE(BASS_SetConfig(BASS_CONFIG_GVOL_STREAM, 5000));
    ASSERT_TRUE(BASS_ChannelSetAttribute(h, BASS_ATTRIB_VOL, 0.8f));
    const float gain = 0.8f * 0.5f;

    const double frame = 1.0 / rate;
    double base = 0.0;   // where the channel was started, resumed or moved to
    double taken = 0.0;  // when the device first took a buffer of it since
    const std::string label = "latency " + std::to_string(latency) + ", rate " + std::to_string(rate);
    auto expectAt = [&](double seconds, const char* what) {
        EXPECT_NEAR(Seconds(h), seconds, 1.01 * frame) << what << " (" << label << ")";
    };
    auto expected = [&] { return base + std::max(0.0, gNow - taken - latency); };
    // The buffer the device takes now holds the stream from 'seconds' on.
    auto expectSamples = [&](const std::vector<float>& buffer, double seconds, const char* what) {
        if (rate != kRate) {
            return;
        }
        const size_t from = static_cast<size_t>(std::lround(seconds * rate)) * 2;
        ASSERT_LE(from + buffer.size(), reference.size());
        for (size_t i = 0; i < buffer.size(); ++i) {
            ASSERT_NEAR(buffer[i], reference[from + i] * gain, 1e-6f)
                << what << ", sample " << i << " (" << label << ")";
        }
    };
    auto play = [&](int buffers, const char* what) {
        for (int i = 0; i < buffers; ++i) {
            output.Take();
            gNow += kBufferSeconds / 2;
            expectAt(expected(), what);
            gNow += kBufferSeconds / 2;
            expectAt(expected(), what);
        }
    };
    auto silence = [&](int buffers, const char* what) {
        const double position = Seconds(h);
        for (int i = 0; i < buffers; ++i) {
            const std::vector<float> buffer = output.Take();
            EXPECT_TRUE(std::all_of(buffer.begin(), buffer.end(), [](float x) { return x == 0.0f; }))
                << what << " (" << label << ")";
            gNow += kBufferSeconds;
            EXPECT_EQ(Seconds(h), position) << what << " (" << label << ")";
        }
    };
    auto firstTake = [&](const char* what) {
        taken = gNow;
        expectSamples(output.Take(), base, what);
        gNow += kBufferSeconds;
        expectAt(expected(), what);
    };
    EXPECT_EQ(Seconds(h), 0.0);

    // Started; nothing moves before the device takes the first buffer.
    ASSERT_TRUE(BASS_ChannelPlay(h, TRUE));
    gNow += 0.005;
    expectAt(0.0, "before the first buffer");
    firstTake("the first buffer");
    play(10, "while playing");

    // Pausing a quarter into a buffer keeps the position heard then; the device gets silence.
    output.Take();
    gNow += kBufferSeconds / 4;
    const double pausedAt = expected();
    ASSERT_TRUE(BASS_ChannelPause(h));
    expectAt(pausedAt, "at the pause");
    EXPECT_FALSE(BASS_ChannelPause(h));
    EXPECT_EQ(BASS_ErrorGetCode(), BASS_ERROR_ALREADY);
    silence(3, "while paused");

    // Resuming continues where the pause was heard: what was mixed after it is played again.
    gNow += 0.003;
    base = Seconds(h);
    ASSERT_TRUE(BASS_ChannelPlay(h, FALSE));
    expectAt(base, "when resumed");
    gNow += 0.002;
    expectAt(base, "before the first buffer after resuming");
    firstTake("the first buffer after resuming");
    play(6, "after resuming");

    // A seek while playing is heard from the new position on; the buffers mixed before it
    // are dropped.
    gNow += kBufferSeconds / 3;
    base = 2.5;
    ASSERT_TRUE(BASS_ChannelSetPosition(h, BASS_ChannelSeconds2Bytes(h, 2.5), BASS_POS_BYTE));
    expectAt(2.5, "after a seek");
    firstTake("the first buffer after a seek");
    play(6, "after a seek");

    // Playing again without restart changes nothing.
    ASSERT_TRUE(BASS_ChannelPlay(h, FALSE));
    expectAt(expected(), "played again");
    play(4, "after playing again");

    // Restart goes back to the beginning.
    gNow += kBufferSeconds / 5;
    base = 0.0;
    ASSERT_TRUE(BASS_ChannelPlay(h, TRUE));
    expectAt(0.0, "after a restart");
    firstTake("the first buffer after a restart");
    play(4, "after a restart");

    // Stop keeps the position heard; a seek while stopped moves it.
    output.Take();
    gNow += kBufferSeconds / 3;
    const double stoppedAt = expected();
    ASSERT_TRUE(BASS_ChannelStop(h));
    expectAt(stoppedAt, "at the stop");
    silence(2, "while stopped");
    EXPECT_FALSE(BASS_ChannelPause(h));
    EXPECT_EQ(BASS_ErrorGetCode(), BASS_ERROR_NOPLAY);
    ASSERT_TRUE(BASS_ChannelSetPosition(h, BASS_ChannelSeconds2Bytes(h, 1.0), BASS_POS_BYTE));
    EXPECT_EQ(Seconds(h), 1.0);
    EXPECT_TRUE(BASS_StreamFree(h));
    EXPECT_TRUE(BASS_SetConfig(BASS_CONFIG_GVOL_STREAM, 10000));
}

// ---- the real devices ------------------------------------------------------------------

// Owns the output device: the real default device under the given SDL driver, or the
// "no sound" device.
class Device {
public:
    explicit Device(const char* driver, const std::string& diskFile = "") {
        if (driver != nullptr) {
            setenv("SDL_AUDIODRIVER", driver, 1);
            if (!diskFile.empty()) {
                setenv("SDL_DISKAUDIOFILE", diskFile.c_str(), 1);
            }
            ok = BASS_Init(-1, 44100, BASS_DEVICE_LATENCY, nullptr, nullptr) != FALSE;
        } else {
            ok = BASS_Init(0, 44100, BASS_DEVICE_LATENCY, nullptr, nullptr) != FALSE;
        }
        BASS_INFO info{};
        if (ok && BASS_GetInfo(&info)) {
            // Reported in whole milliseconds: at most half of one less than the true latency.
            latency = std::max(0.0, (info.latency - 0.5) / 1000.0);
        }
    }
    ~Device() {
        BASS_Free();
        unsetenv("SDL_AUDIODRIVER");
        unsetenv("SDL_DISKAUDIOFILE");
    }

    bool ok = false;
    double latency = 0.0;  // seconds, never more than the device's
};

// Waits until the channel is heard at 'seconds' or beyond. The device thread keeps taking
// buffers, but how soon depends on when the machine runs it: the 20 seconds only stop a
// device that no longer plays from hanging the test.
bool WaitUntilHeard(HSTREAM h, double seconds) {
    const auto t0 = std::chrono::steady_clock::now();
    while (Seconds(h) < seconds) {
        if (Since(t0) > 20.0) {
            return false;
        }
        std::this_thread::sleep_for(2ms);
    }
    return true;
}

// A channel started, resumed or moved to 'base' at t0 (taken before the call) is heard from
// base on, and a buffer is heard no sooner than the latency after it: the position lies in
// [base, base + wall time since t0 - latency] however late the device thread runs.
void ExpectHeardSince(const Device& device, HSTREAM h, double base, std::chrono::steady_clock::time_point t0,
                      const char* what) {
    const double heard = Seconds(h);
    const double bound = base + std::max(0.0, Since(t0) - device.latency);
    EXPECT_GE(heard, base) << what;
    EXPECT_LE(heard, bound + 1e-9) << what;
}

// Play, pause, resume, seek and restart on a real device, each position against the wall
// clock of the same run (the exact timing is checked on the pulled output).
void CheckPositionsFollowTheClock(const Device& device, int rate = kRate) {
    const std::vector<uint8_t> mp3 = EncodeMp3(Sine(440.0, 0.3, 4.0, 2, rate), 128);
    const HSTREAM h = BASS_StreamCreateFile(TRUE, mp3.data(), 0, mp3.size(), BASS_STREAM_PRESCAN);
    ASSERT_NE(h, 0u);
    EXPECT_EQ(Seconds(h), 0.0);

    auto t0 = std::chrono::steady_clock::now();
    ASSERT_TRUE(BASS_ChannelPlay(h, TRUE));
    ExpectHeardSince(device, h, 0.0, t0, "when started");
    ASSERT_TRUE(WaitUntilHeard(h, 0.15)) << "the device does not play";
    ExpectHeardSince(device, h, 0.0, t0, "while playing");

    // Pausing keeps the position heard at that moment.
    const double lastHeard = Seconds(h);
    ASSERT_TRUE(BASS_ChannelPause(h));
    const double paused = Seconds(h);
    EXPECT_GE(paused, lastHeard);
    EXPECT_LE(paused, Since(t0) - device.latency);
    EXPECT_FALSE(BASS_ChannelPause(h));
    EXPECT_EQ(BASS_ErrorGetCode(), BASS_ERROR_ALREADY);
    std::this_thread::sleep_for(150ms);
    EXPECT_EQ(Seconds(h), paused);

    // Resuming continues where the pause was heard.
    t0 = std::chrono::steady_clock::now();
    ASSERT_TRUE(BASS_ChannelPlay(h, FALSE));
    ExpectHeardSince(device, h, paused, t0, "when resumed");
    ASSERT_TRUE(WaitUntilHeard(h, paused + 0.1));
    ExpectHeardSince(device, h, paused, t0, "after resuming");

    // A seek while playing is heard from the new position on.
    t0 = std::chrono::steady_clock::now();
    ASSERT_TRUE(BASS_ChannelSetPosition(h, BASS_ChannelSeconds2Bytes(h, 2.5), BASS_POS_BYTE));
    ExpectHeardSince(device, h, 2.5, t0, "after a seek");
    ASSERT_TRUE(WaitUntilHeard(h, 2.6));
    ExpectHeardSince(device, h, 2.5, t0, "playing after a seek");
    // Playing again without restart changes nothing: the position goes on, no faster than
    // the wall clock (in whole frames: one more at most).
    t0 = std::chrono::steady_clock::now();
    const double before = Seconds(h);
    ASSERT_TRUE(BASS_ChannelPlay(h, FALSE));
    const double after = Seconds(h);
    EXPECT_GE(after, before);
    EXPECT_LE(after, before + Since(t0) + 1.0 / rate);

    // Restart goes back to the beginning.
    t0 = std::chrono::steady_clock::now();
    ASSERT_TRUE(BASS_ChannelPlay(h, TRUE));
    ExpectHeardSince(device, h, 0.0, t0, "after a restart");
    ASSERT_TRUE(WaitUntilHeard(h, 0.1));
    ExpectHeardSince(device, h, 0.0, t0, "playing after a restart");

    // Stop keeps the position heard; a seek while stopped moves it.
    ASSERT_TRUE(BASS_ChannelStop(h));
    const double stopped = Seconds(h);
    std::this_thread::sleep_for(100ms);
    EXPECT_EQ(Seconds(h), stopped);
    EXPECT_FALSE(BASS_ChannelPause(h));
    EXPECT_EQ(BASS_ErrorGetCode(), BASS_ERROR_NOPLAY);
    ASSERT_TRUE(BASS_ChannelSetPosition(h, BASS_ChannelSeconds2Bytes(h, 1.0), BASS_POS_BYTE));
    EXPECT_EQ(Seconds(h), 1.0);
    EXPECT_TRUE(BASS_StreamFree(h));
}

std::vector<float> ReadFloats(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    std::vector<char> bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    std::vector<float> samples(bytes.size() / sizeof(float));
    std::memcpy(samples.data(), bytes.data(), samples.size() * sizeof(float));
    return samples;
}

}  // namespace

TEST(PulledOutput, PositionsFollowTheDeviceClock) {
    for (const double latency : {0.0, kBufferSeconds}) {
        for (const int rate : {kRate, 48000}) {
            CheckPositionsOnThePulledOutput(latency, rate);
        }
    }
}

TEST(PulledOutput, ResampledStreamKeepsItsOwnRate) {
    Pulled output(kBufferSeconds);
    ASSERT_TRUE(output.ok);
    // A 1 kHz tone at 48 kHz comes out of the 44.1 kHz output at 1 kHz.
    const std::vector<uint8_t> mp3 = EncodeMp3(Sine(1000.0, 0.5, 1.0, 2, 48000));
    const HSTREAM h = BASS_StreamCreateFile(TRUE, mp3.data(), 0, mp3.size(), BASS_STREAM_PRESCAN);
    ASSERT_NE(h, 0u);
    EXPECT_EQ(BASS_ChannelSeconds2Bytes(h, 1.0), 192000u);
    ASSERT_TRUE(BASS_ChannelPlay(h, TRUE));
    std::vector<float> played;
    for (int i = 0; i < 22; ++i) {
        const std::vector<float> buffer = output.Take();
        played.insert(played.end(), buffer.begin(), buffer.end());
        gNow += kBufferSeconds;
    }
    EXPECT_NEAR(Seconds(h), 21 * kBufferSeconds, 1.0 / 48000);
    // 0.3 s of it hold 300 periods.
    const size_t end = played.size() / 2;
    EXPECT_NEAR(Crossings(played, end - 13230, end), 600, 6);
}

TEST(PulledOutput, OpensOnlyWhenNoDeviceIs) {
    std::vector<float> buffer(kBuffer * 2, 1.0f);
    EXPECT_FALSE(platform::audio::PullOutput(buffer.data(), kBuffer));  // nothing is open
    ASSERT_TRUE(BASS_Init(0, 44100, 0, nullptr, nullptr));
    EXPECT_FALSE(platform::audio::PullOutput(buffer.data(), kBuffer));  // a device thread mixes
    EXPECT_EQ(buffer[0], 1.0f);
    EXPECT_FALSE(platform::audio::InitPulledOutput(kRate, 0.0, TestClock));
    EXPECT_EQ(BASS_ErrorGetCode(), BASS_ERROR_ALREADY);
    EXPECT_TRUE(BASS_Free());
    {
        Pulled output(0.0);
        ASSERT_TRUE(output.ok);
        EXPECT_FALSE(BASS_Init(0, 44100, 0, nullptr, nullptr));
        EXPECT_EQ(BASS_ErrorGetCode(), BASS_ERROR_ALREADY);
        BASS_INFO info{};
        ASSERT_TRUE(BASS_GetInfo(&info));
        EXPECT_EQ(info.freq, 44100u);
    }
    EXPECT_FALSE(platform::audio::PullOutput(buffer.data(), kBuffer));  // closed by BASS_Free
}

TEST(NoSoundDevice, PositionsFollowTheClock) {
    Device device(nullptr);
    ASSERT_TRUE(device.ok);
    EXPECT_EQ(device.latency, 0.0);
    CheckPositionsFollowTheClock(device);
}

TEST(DiskDevice, PositionsFollowTheClock) {
    const std::string out = TempPath("audio-disk-clock") + ".raw";
    {
        Device device("disk", out);
        ASSERT_TRUE(device.ok) << BASS_ErrorGetCode();
        EXPECT_GT(device.latency, 0.0);
        CheckPositionsFollowTheClock(device);
    }
    std::remove(out.c_str());
}

TEST(DiskDevice, ResampledStreamKeepsItsOwnRate) {
    const std::string out = TempPath("audio-disk-rate") + ".raw";
    {
        Device device("disk", out);
        ASSERT_TRUE(device.ok) << BASS_ErrorGetCode();
        CheckPositionsFollowTheClock(device, 48000);
        // A 1 kHz tone at 48 kHz, played for half a second of what the device takes.
        const std::vector<uint8_t> mp3 = EncodeMp3(Sine(1000.0, 0.5, 1.0, 2, 48000));
        const HSTREAM h = BASS_StreamCreateFile(TRUE, mp3.data(), 0, mp3.size(), BASS_STREAM_PRESCAN);
        ASSERT_NE(h, 0u);
        EXPECT_EQ(BASS_ChannelSeconds2Bytes(h, 1.0), 192000u);
        ASSERT_TRUE(BASS_ChannelPlay(h, TRUE));
        ASSERT_TRUE(WaitUntilHeard(h, 0.5));
        ASSERT_TRUE(BASS_ChannelPause(h));
    }
    const std::vector<float> output = ReadFloats(out);
    std::remove(out.c_str());
    // Silence follows the pause; the 0.3 s before it hold the tone at 1 kHz.
    size_t end = output.size() / 2;
    while (end > 0 && output[(end - 1) * 2] == 0.0f && output[(end - 1) * 2 + 1] == 0.0f) {
        --end;
    }
    ASSERT_GT(end, 13230u);
    EXPECT_NEAR(Crossings(output, end - 13230, end), 600, 6);
}

TEST(DummyDevice, PositionsFollowTheClock) {
    Device device("dummy");
    ASSERT_TRUE(device.ok) << BASS_ErrorGetCode();
    CheckPositionsFollowTheClock(device);
}

TEST(DiskDevice, OutputHoldsTheStreamsSamples) {
    const std::string out = TempPath("audio-disk-output") + ".raw";
    const Sound sound = Mix(Sine(330.0, 0.3, 3.0), Clicks(0.2, 3.0));
    const std::vector<uint8_t> mp3 = EncodeMp3(sound);
    std::vector<float> reference;
    size_t startFrame = 0;
    double pausedAt = 0.0;
    {
        Device device("disk", out);
        ASSERT_TRUE(device.ok) << BASS_ErrorGetCode();
        ASSERT_TRUE(BASS_SetConfig(BASS_CONFIG_GVOL_STREAM, 5000));
        const HSTREAM decode =
            BASS_StreamCreateFile(TRUE, mp3.data(), 0, mp3.size(), BASS_STREAM_PRESCAN | BASS_STREAM_DECODE);
        ASSERT_NE(decode, 0u);
        reference.resize(sound.samples.size());
        ASSERT_EQ(
            BASS_ChannelGetData(decode, reference.data(), static_cast<DWORD>(reference.size() * 4) | BASS_DATA_FLOAT),
            reference.size() * 4);

        const HSTREAM h = BASS_StreamCreateFile(TRUE, mp3.data(), 0, mp3.size(), BASS_STREAM_PRESCAN);
        ASSERT_NE(h, 0u);
        ASSERT_TRUE(BASS_ChannelSetAttribute(h, BASS_ATTRIB_VOL, 0.8f));
        const QWORD start = BASS_ChannelSeconds2Bytes(h, 0.5);
        startFrame = start / 4;
        ASSERT_TRUE(BASS_ChannelSetPosition(h, start, BASS_POS_BYTE));
        ASSERT_TRUE(BASS_ChannelPlay(h, FALSE));
        ASSERT_TRUE(WaitUntilHeard(h, 0.8));
        ASSERT_TRUE(BASS_ChannelPause(h));
        pausedAt = Seconds(h);
        std::this_thread::sleep_for(100ms);
    }
    BASS_SetConfig(BASS_CONFIG_GVOL_STREAM, 10000);
    const std::vector<float> output = ReadFloats(out);
    std::remove(out.c_str());

    // The stream starts at a buffer boundary, with silence before it.
    const float gain = 0.8f * 0.5f;
    auto matches = [&](size_t outFrame, size_t frames) {
        for (size_t i = 0; i < frames * 2; ++i) {
            if (std::abs(output[outFrame * 2 + i] - reference[startFrame * 2 + i] * gain) > 1e-6f) {
                return false;
            }
        }
        return true;
    };
    size_t first = output.size();
    for (size_t f = 0; f + 2048 < output.size() / 2; ++f) {
        if (output[f * 2] != 0.0f || output[f * 2 + 1] != 0.0f) {
            first = f;
            break;
        }
    }
    ASSERT_LT(first, output.size());
    // The first samples of the stream may be exact zeros: look a little before.
    size_t found = output.size();
    for (size_t f = first >= 64 ? first - 64 : 0; f <= first; ++f) {
        if (matches(f, 256)) {
            found = f;
            break;
        }
    }
    ASSERT_LT(found, output.size()) << "the stream's samples are not in the output";
    // Everything played matches sample for sample, then silence follows the pause.
    size_t played = 0;
    while (found + played < output.size() / 2 && startFrame + played < reference.size() / 2 &&
           std::abs(output[(found + played) * 2] - reference[(startFrame + played) * 2] * gain) <= 1e-6f &&
           std::abs(output[(found + played) * 2 + 1] - reference[(startFrame + played) * 2 + 1] * gain) <= 1e-6f) {
        ++played;
    }
    // Everything heard at the pause was mixed (how much more depends on when the device
    // thread last ran; the exact amount is checked on the pulled output).
    const double playedSeconds = static_cast<double>(played) / 44100.0;
    EXPECT_GE(playedSeconds + 1.0 / 44100.0, pausedAt - 0.5);
    for (size_t i = (found + played) * 2; i < output.size(); ++i) {
        ASSERT_EQ(output[i], 0.0f) << "sound after the pause at frame " << i / 2;
    }
}

TEST(DiskDevice, StreamEndsAtItsLength) {
    const std::string out = TempPath("audio-disk-end") + ".raw";
    {
        Device device("disk", out);
        ASSERT_TRUE(device.ok);
        const std::vector<uint8_t> mp3 = EncodeMp3(Sine(440.0, 0.3, 0.3));
        const HSTREAM h = BASS_StreamCreateFile(TRUE, mp3.data(), 0, mp3.size(), BASS_STREAM_PRESCAN);
        ASSERT_NE(h, 0u);
        ASSERT_TRUE(BASS_ChannelPlay(h, TRUE));
        ASSERT_TRUE(WaitUntilHeard(h, 0.3));
        std::this_thread::sleep_for(100ms);
        EXPECT_EQ(BASS_ChannelGetPosition(h, BASS_POS_BYTE), BASS_ChannelSeconds2Bytes(h, 0.3));
        EXPECT_FALSE(BASS_ChannelPause(h));
        EXPECT_EQ(BASS_ErrorGetCode(), BASS_ERROR_NOPLAY);
        // Restart plays it again.
        const auto t0 = std::chrono::steady_clock::now();
        ASSERT_TRUE(BASS_ChannelPlay(h, TRUE));
        ExpectHeardSince(device, h, 0.0, t0, "after a restart");
        EXPECT_TRUE(BASS_ChannelPause(h));
    }
    std::remove(out.c_str());
}

TEST(NoSoundDevice, SpectraOfTheDecodeStreamLeaveThePlayStreamAlone) {
    Device device(nullptr);
    ASSERT_TRUE(device.ok);
    const std::vector<uint8_t> mp3 = EncodeMp3(Mix(Sine(20 * 44100.0 / 256.0, 0.3, 3.0), Clicks(0.25, 3.0)), 128);
    const HSTREAM play = BASS_StreamCreateFile(TRUE, mp3.data(), 0, mp3.size(), BASS_STREAM_PRESCAN);
    const HSTREAM decode =
        BASS_StreamCreateFile(TRUE, mp3.data(), 0, mp3.size(), BASS_STREAM_PRESCAN | BASS_STREAM_DECODE);
    ASSERT_NE(play, 0u);
    ASSERT_NE(decode, 0u);
    ASSERT_TRUE(BASS_ChannelSetPosition(play, BASS_ChannelSeconds2Bytes(play, 1.0), BASS_POS_BYTE));
    const auto t0 = std::chrono::steady_clock::now();
    ASSERT_TRUE(BASS_ChannelPlay(play, FALSE));
    std::vector<float> first(256), again(256);
    for (int i = 0; i < 20; ++i) {
        const QWORD at = BASS_ChannelSeconds2Bytes(decode, 0.1 * i);
        ASSERT_TRUE(BASS_ChannelSetPosition(decode, at, BASS_POS_BYTE));
        ASSERT_EQ(BASS_ChannelGetData(decode, first.data(), BASS_DATA_FFT256), 1024u);
        std::this_thread::sleep_for(5ms);
        ASSERT_TRUE(BASS_ChannelSetPosition(decode, at, BASS_POS_BYTE));
        ASSERT_EQ(BASS_ChannelGetData(decode, again.data(), BASS_DATA_FFT256), 1024u);
        EXPECT_EQ(first, again) << "at " << 0.1 * i << " s";
    }
    ExpectHeardSince(device, play, 1.0, t0, "while the decode stream seeks");
}

TEST(Fallback, NoDeviceFallsBackToNoSound) {
    setenv("SDL_AUDIODRIVER", "no-such-driver", 1);
    EXPECT_FALSE(BASS_Init(-1, 44100, BASS_DEVICE_LATENCY, nullptr, nullptr));
    EXPECT_EQ(BASS_ErrorGetCode(), BASS_ERROR_DRIVER);
    unsetenv("SDL_AUDIODRIVER");
    ASSERT_TRUE(BASS_Init(0, 44100, BASS_DEVICE_LATENCY, nullptr, nullptr));
    const std::vector<uint8_t> mp3 = EncodeMp3(Sine(440.0, 0.3, 1.0));
    const HSTREAM h = BASS_StreamCreateFile(TRUE, mp3.data(), 0, mp3.size(), BASS_STREAM_PRESCAN);
    ASSERT_NE(h, 0u);
    ASSERT_TRUE(BASS_ChannelPlay(h, TRUE));
    EXPECT_TRUE(WaitUntilHeard(h, 0.1));
    EXPECT_TRUE(BASS_Free());
}

TEST(Concurrency, CallsWhileTheDevicePlays) {
    const std::string out = TempPath("audio-disk-threads") + ".raw";
    {
        Device device("disk", out);
        ASSERT_TRUE(device.ok);
        const std::vector<uint8_t> mp3 = EncodeMp3(Mix(Sine(440.0, 0.3, 2.0), Clicks(0.1, 2.0)), 128);
        const HSTREAM h = BASS_StreamCreateFile(TRUE, mp3.data(), 0, mp3.size(), BASS_STREAM_PRESCAN);
        ASSERT_NE(h, 0u);
        ASSERT_TRUE(BASS_ChannelPlay(h, TRUE));
        std::atomic<bool> stop{false};
        std::atomic<int> bad{0};
        std::thread churn([&] {
            // Streams come and go while the mixer runs.
            while (!stop) {
                const HSTREAM s = BASS_StreamCreateFile(TRUE, mp3.data(), 0, mp3.size(), BASS_STREAM_PRESCAN);
                if (s == 0 || !BASS_ChannelPlay(s, TRUE)) {
                    ++bad;
                }
                std::this_thread::sleep_for(5ms);
                BASS_StreamFree(s);
            }
        });
        std::mt19937 random(11);
        const auto t0 = std::chrono::steady_clock::now();
        while (Since(t0) < 1.0) {
            switch (random() % 5) {
                case 0:
                    BASS_ChannelPause(h);
                    break;
                case 1:
                    BASS_ChannelPlay(h, random() % 2);
                    break;
                case 2:
                    BASS_ChannelSetPosition(h, (random() % 80000) * 4, BASS_POS_BYTE);
                    break;
                case 3:
                    BASS_ChannelSetAttribute(h, BASS_ATTRIB_VOL, (random() % 100) / 100.0f);
                    break;
                default: {
                    const QWORD p = BASS_ChannelGetPosition(h, BASS_POS_BYTE);
                    if (p == static_cast<QWORD>(-1) || p % 4 != 0 || p > BASS_ChannelSeconds2Bytes(h, 2.0)) {
                        ++bad;
                    }
                }
            }
            std::this_thread::sleep_for(1ms);
        }
        stop = true;
        churn.join();
        EXPECT_EQ(bad, 0);
    }
    std::remove(out.c_str());
}
