// The music player on the real audio module, playing a generated MP3 through SDL's
// disk audio driver, which writes every buffer it takes to a file: the music must be
// heard from the demo clock's time after every start, resume and seek.
#include <gtest/gtest.h>

#include <lame/lame.h>

#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <iterator>
#include <string>
#include <thread>
#include <vector>

#include <boost/filesystem.hpp>

#include "fw_Framework.h"
#include "fw_LibraryLoader.h"
#include "fw_Music.h"
#include "fw_SyncTimer.h"
#include "fw_Timer.h"

namespace fs = boost::filesystem;

namespace {

constexpr int kRate = 44100;

// Seconds of a two-tone stereo signal, encoded at 128 kbit/s.
std::vector<unsigned char> EncodeTestMusic(double seconds) {
    const int frames = static_cast<int>(seconds * kRate);
    std::vector<short> left(frames), right(frames);
    for (int i = 0; i < frames; ++i) {
        left[i] = static_cast<short>(8000.0 * std::sin(2.0 * M_PI * 440.0 * i / kRate));
        right[i] = static_cast<short>(8000.0 * std::sin(2.0 * M_PI * 660.0 * i / kRate));
    }
    lame_t lame = lame_init();
    lame_set_in_samplerate(lame, kRate);
    lame_set_out_samplerate(lame, kRate);
    lame_set_num_channels(lame, 2);
    lame_set_brate(lame, 128);
    lame_set_quality(lame, 5);
    EXPECT_GE(lame_init_params(lame), 0);
    std::vector<unsigned char> mp3(static_cast<size_t>(1.25 * frames + 7200));
    int used = lame_encode_buffer(lame, left.data(), right.data(), frames, mp3.data(), static_cast<int>(mp3.size()));
    EXPECT_GE(used, 0);
    used += lame_encode_flush(lame, mp3.data() + used, static_cast<int>(mp3.size()) - used);
    lame_close(lame);
    mp3.resize(static_cast<size_t>(used));
    return mp3;
}

void Wait(int ms) {
    std::this_thread::sleep_for(std::chrono::milliseconds(ms));
}

std::vector<float> ReadFloats(const fs::path& path) {
    std::ifstream in(path.string(), std::ios::binary);
    std::vector<char> bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    std::vector<float> samples(bytes.size() / sizeof(float));
    std::memcpy(samples.data(), bytes.data(), samples.size() * sizeof(float));
    return samples;
}

// What the device wrote (stereo float frames) against the decoded music at half volume.
struct Heard {
    std::vector<float> output;
    std::vector<float> music;

    bool Same(size_t outFrame, size_t musicFrame) const {
        for (int k = 0; k < 2; ++k)
            if (std::fabs(output[outFrame * 2 + k] - music[musicFrame * 2 + k] * 0.5f) > 1e-6f)
                return false;
        return true;
    }
    // Frames that follow the music from these two points on.
    size_t Run(size_t outFrame, size_t musicFrame) const {
        size_t n = 0;
        while (outFrame + n < output.size() / 2 && musicFrame + n < music.size() / 2 &&
               Same(outFrame + n, musicFrame + n))
            ++n;
        return n;
    }
    // The first output frame from 'from' on at which the music is heard from 'musicFrame' on
    // (for 256 frames at least) after something else, or -1.
    long Find(size_t from, size_t musicFrame) const {
        for (size_t f = from; f + 256 <= output.size() / 2; ++f)
            if (Run(f, musicFrame) >= 256 && (f == 0 || musicFrame == 0 || !Same(f - 1, musicFrame - 1)))
                return static_cast<long>(f);
        return -1;
    }
};

class PlaybackTest : public ::testing::Test {
protected:
    void SetUp() override {
        if (!fs::exists(fs::read_symlink("/proc/self/exe").parent_path() / "bass.so"))
            GTEST_SKIP() << "the audio module is not built";
        folder = fs::temp_directory_path() / fs::unique_path("fw-playback-%%%%-%%%%");
        fs::create_directories(folder);
        const std::vector<unsigned char> mp3 = EncodeTestMusic(8.0);
        std::ofstream((folder / "music.mp3").string(), std::ios::binary)
            .write(reinterpret_cast<const char*>(mp3.data()), static_cast<std::streamsize>(mp3.size()));
        setenv("SDL_AUDIODRIVER", "disk", 1);
        setenv("SDL_DISKAUDIOFILE", (folder / "heard.raw").c_str(), 1);

        fw_Framework::mDemoTimer = &clock;
        fw_Framework::mMusic = new fw_Music((folder / "music.mp3").string());
    }
    void TearDown() override {
        delete fw_Framework::mMusic;
        fw_Framework::mMusic = nullptr;
        fw_Framework::mDemoTimer = nullptr;
        if (!folder.empty())
            fs::remove_all(folder);
    }

    // The whole music, decoded by the player's decode stream.
    std::vector<float> DecodeMusic() {
        static PFN_BASS_ChannelGetData getData = nullptr;
        std::vector<float> music(8 * kRate * 2);
        const DWORD bytes = static_cast<DWORD>(music.size() * sizeof(float)) | BASS_DATA_FLOAT;
        const DWORD got =
            GetBassProc(getData, "BASS_ChannelGetData")(fw_Framework::mMusic->decodeStream, music.data(), bytes);
        EXPECT_NE(got, static_cast<DWORD>(-1));
        music.resize(got == static_cast<DWORD>(-1) ? 0 : got / sizeof(float));
        return music;
    }

    // Waits until the music is heard at 't' or beyond. The device takes buffers as long as
    // it plays, how soon depends on the machine: the 20 seconds only keep a device that
    // stopped from hanging the test.
    void WaitUntilHeard(float t) {
        const auto start = std::chrono::steady_clock::now();
        while (fw_Framework::mMusic->GetPosition() < t &&
               std::chrono::steady_clock::now() - start < std::chrono::seconds(20))
            Wait(2);
        ASSERT_GE(fw_Framework::mMusic->GetPosition(), t) << "the device does not play";
    }

    // The music is heard a latency after the device takes it, from where the clock stood when
    // it was started, resumed or moved: never ahead of the clock, however late the device runs.
    void ExpectNotAheadOfTheClock(double latency, const char* what) {
        const double heard = fw_Framework::mMusic->GetPosition();
        clock.Advance(1.0f);
        EXPECT_LE(heard, clock.GetSeconds() - latency + 1e-6) << what;
    }

    fs::path folder;
    fw_Timer clock;
    fw_SyncTimer timer;
};

}  // namespace

// The device takes buffers when the machine lets it, so how far the music lags the clock
// on a busy machine is not the player's: the checks are what the player decides. The music
// never runs ahead of the clock, and what the device took (its output file) is the music
// from the clock's time at every start, resume and seek, sample for sample.
TEST_F(PlaybackTest, PositionFollowsTheClockThroughPlayPauseAndSeek) {
    fw_Music& music = *fw_Framework::mMusic;
    ASSERT_NE(music.stream, 0u);
    ASSERT_NE(music.decodeStream, 0u);
    // Reported in whole milliseconds: at most half of one less than the true latency.
    const double latency = (music.GetLatency() - 0.5) / 1000.0;
    ASSERT_GT(latency, 0.0);
    Heard heard;
    heard.music = DecodeMusic();
    ASSERT_EQ(heard.music.size(), 8u * kRate * 2);

    // Start as the run loop does: clock from zero, music from its beginning.
    clock.Restart();
    music.Play(0.0f);
    ASSERT_NO_FATAL_FAILURE(WaitUntilHeard(0.1f));
    ExpectNotAheadOfTheClock(latency, "after starting");

    // Pause both: neither moves.
    timer.Pause();
    clock.Advance(1.0f);
    const double pausedAt = clock.GetSeconds();
    const float heardAtPause = music.GetPosition();
    EXPECT_LE(heardAtPause, pausedAt - latency + 1e-6) << "at the pause";
    for (int frame = 0; frame < 20; ++frame) {  // frames go on while paused
        Wait(5);
        clock.Advance(1.0f);
    }
    EXPECT_EQ(music.GetPosition(), heardAtPause);
    EXPECT_EQ(clock.GetSeconds(), pausedAt);

    // Resume: the music continues at the clock's time.
    timer.Play();
    ASSERT_NO_FATAL_FAILURE(WaitUntilHeard(static_cast<float>(pausedAt) + 0.05f));
    ExpectNotAheadOfTheClock(latency, "after resuming");

    // A seek while paused (row 68, about 4 s): the clock stays paused there, the music
    // is moved there.
    timer.Pause();
    timer.SetRow(68.0f);
    const double row68 = clock.GetSeconds();
    EXPECT_FALSE(timer.IsPlaying());
    EXPECT_NEAR(row68, 68.0 / fw_SyncTimer::kRowRate, 1e-6);
    EXPECT_NEAR(music.GetPosition(), row68, 1.0 / kRate) << "after seeking";
    Wait(20);
    clock.Advance(1.0f);
    EXPECT_EQ(clock.GetSeconds(), row68);
    timer.Play();
    ASSERT_NO_FATAL_FAILURE(WaitUntilHeard(static_cast<float>(row68) + 0.05f));
    ExpectNotAheadOfTheClock(latency, "playing after the seek");

    // A seek while playing, as the frame loop makes it: SetRow, then Play at once.
    const auto seekStart = std::chrono::steady_clock::now();
    timer.SetRow(34.0f);
    const double row34 = clock.GetSeconds();
    timer.Play();
    ASSERT_NO_FATAL_FAILURE(WaitUntilHeard(static_cast<float>(row34) + 0.05f));
    ExpectNotAheadOfTheClock(latency, "after a seek while playing");
    // The clock runs on from the row's time, no faster than the wall clock.
    const double sinceSeek = std::chrono::duration<double>(std::chrono::steady_clock::now() - seekStart).count();
    EXPECT_GT(clock.GetSeconds(), row34);
    EXPECT_LE(clock.GetSeconds(), row34 + sinceSeek);

    delete fw_Framework::mMusic;  // closes the device and its file
    fw_Framework::mMusic = nullptr;
    heard.output = ReadFloats(folder / "heard.raw");

    // The device heard the music from 0, from the clock's time at the pause, from row 68 and
    // from row 34, in this order; everything heard before the pause had been taken.
    auto frameAt = [](double t) {
        return static_cast<size_t>(std::floor(static_cast<double>(static_cast<float>(t)) * kRate));
    };
    // The music begins with silence: its first sound places its beginning in the output.
    size_t sound = 0;
    while (sound < heard.music.size() / 2 && heard.music[sound * 2] == 0.0f && heard.music[sound * 2 + 1] == 0.0f)
        ++sound;
    long started = -1;
    for (size_t f = sound; f + 256 <= heard.output.size() / 2 && started < 0; ++f)
        if (heard.Run(f, sound) >= 256)
            started = static_cast<long>(f - sound);
    ASSERT_GE(started, 0) << "the music's beginning is not in the output";
    size_t end = static_cast<size_t>(started) + heard.Run(static_cast<size_t>(started), 0);
    EXPECT_GE(static_cast<double>(end - static_cast<size_t>(started)), std::floor(heardAtPause * kRate) - 1.0);
    const std::pair<double, const char*> starts[] = {{pausedAt, "the clock's time at the pause, after resuming"},
                                                     {row68, "row 68, after the seek while paused"},
                                                     {row34, "row 34, after the seek while playing"}};
    for (const auto& [t, what] : starts) {
        long found = -1;
        size_t f = frameAt(t) - 1;
        for (; f <= frameAt(t) + 1 && found < 0; ++f)
            found = heard.Find(end, f);
        ASSERT_GE(found, 0) << "the output does not go on from " << what << " (frame " << frameAt(t) << ")";
        end = static_cast<size_t>(found) + heard.Run(static_cast<size_t>(found), f - 1);
    }
}

TEST_F(PlaybackTest, SpectrumAtATimeDoesNotDependOnPlayback) {
    fw_Music& music = *fw_Framework::mMusic;
    music.GetFFT(2.0f);
    const std::vector<float> first = music.fft;
    ASSERT_EQ(first.size(), 256u);
    clock.Restart();
    music.Play(0.0f);
    Wait(200);
    music.GetFFT(2.0f);
    EXPECT_EQ(music.fft, first);
    // A 440 Hz tone dominates its bin (44100 / 256 Hz a bin: bin 2 or 3).
    float peak = 0.0f;
    int peakBin = 0;
    for (int i = 1; i < 128; ++i)
        if (music.fft[i] > peak) {
            peak = music.fft[i];
            peakBin = i;
        }
    EXPECT_TRUE(peakBin == 2 || peakBin == 3 || peakBin == 4) << peakBin;
}
