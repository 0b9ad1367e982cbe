// Static sounds, volume, frequency, 3D placement and the layer's errors,
// heard through the loopback device.

#include "tests/services/sound/SoundTestSupport.h"

#include "platform/sound/SoundDevice.h"

#include <cmath>
#include <functional>
#include <limits>

namespace {

// The RMS of a sine is its peak over √2, so this tone gives about 0.354, and heard levels below
// are measured as a ratio to it.
const double kToneRms = 0.5 / std::sqrt(2.0);  // a sine at half of full scale

// The cases fit -5000 × (1 − factor), held to the range -5000 to 0: 0.25 gives -3750 and 0.4 (the
// product 0.5 × 0.8) gives -3000. Anything at or above 1 gives 0, and zero, negatives and NaN give
// -5000.
TEST(SoundVolume, HundredthsOfADecibelFromAFactor) {
    const std::pair<float, int32_t> cases[] = {
        {1.0f, 0},      {0.5f, -2500},  {1.5f, 0},        {-1.0f, -5000},
        {0.0f, -5000},  {0.25f, -3750}, {0.5f * 0.8f, -3000}, {std::numeric_limits<float>::quiet_NaN(), -5000}};
    for (const auto& [volume, hundredths] : cases) EXPECT_EQ(Sound_VolumeToHundredthsDb(volume), hundredths) << volume;
}

class StaticVolumeTest : public SoundTest, public testing::WithParamInterface<std::pair<float, double>> {};

// The one-second tone is rendered for 8820 frames and measured from frame 4410 on, against the
// expected gain with a 5 % margin plus 1e-4, so the quietest case still has room.
TEST_P(StaticVolumeTest, SamplesComeOutAtTheSetVolume) {
    const auto [volume, gain] = GetParam();
    CQVSoundBuffer* sound =
        Keep(Sound_CreateStatic(Wav("tone.wav", kStereo, Wav_Sine(kStereo, 441.0f, 0.5f, kMixRate)).c_str(), 0));
    ASSERT_NE(sound, nullptr) << Sound_GetLastError();
    Sound_SetVolume(sound, volume);
    Sound_Play(sound, 0);
    EXPECT_EQ(Sound_IsPlaying(sound), 1);
    EXPECT_NEAR(Render(8820).Rms(4410, 4410) / kToneRms, gain, gain * 0.05 + 1e-4);
}

// -2500 hundredths of a decibel is about 0.056 in amplitude.
INSTANTIATE_TEST_SUITE_P(Levels, StaticVolumeTest,
                         testing::Values(std::make_pair(1.0f, 1.0), std::make_pair(0.5f, 0.0562),
                                         std::make_pair(1.5f, 1.0), std::make_pair(-1.0f, 0.00316),
                                         std::make_pair(0.4f, 0.0316)));

// frames is how many frames the file holds, streamed picks Sound_CreateStream over
// Sound_CreateStatic, and seconds is the length the sound must report.
struct LengthCase {
    const char* name;
    WavFormat format;
    uint32_t frames;
    bool streamed;
    float seconds;
};

class LengthTest : public SoundTest, public testing::WithParamInterface<LengthCase> {};

// Bytes over bytes per second for both kinds: a 16-bit stereo sound is not
// four times as long as it plays.
TEST_P(LengthTest, IsTheDataOverTheByteRate) {
    const LengthCase& c = GetParam();
    const std::string path = Wav("sound.wav", c.format, Wav_Sine(c.format, 300.0f, 0.5f, c.frames));
    CQVSoundBuffer* sound = Keep(c.streamed ? Sound_CreateStream(path.c_str(), 0) : Sound_CreateStatic(path.c_str(), 0));
    ASSERT_NE(sound, nullptr) << Sound_GetLastError();
    // For example, 88200 frames of 16-bit stereo are 352800 bytes; over 44100 × 4 = 176400 bytes a
    // second that is 2.0 s. The 8-bit mono case has one byte a frame, giving 16538 / 11025.
    EXPECT_FLOAT_EQ(Sound_GetLength(sound), c.seconds);
    // The base frequency is the file's own rate, and the kind follows the creator used.
    EXPECT_EQ(sound->baseFrequency, c.format.sampleRate);
    EXPECT_EQ(sound->kind, c.streamed ? SOUND_KIND_STREAM : SOUND_KIND_STATIC);
}

INSTANTIATE_TEST_SUITE_P(
    Formats, LengthTest,
    testing::Values(LengthCase{"StaticStereo16", {2, 44100, 16}, 88200, false, 2.0f},
                    LengthCase{"StaticMono8", {1, 11025, 8}, 16538, false, 16538.0f / 11025.0f},
                    LengthCase{"StreamStereo16", {2, 44100, 16}, 88200, true, 2.0f},
                    LengthCase{"StreamMono16Short", {1, 22050, 16}, 5512, true, 5512.0f / 22050.0f},
                    // 1,852,200 bytes: ten and a half seconds.
                    LengthCase{"StreamTenAndAHalfSeconds", {2, 44100, 16}, 463050, true, 10.5f}),
    [](const testing::TestParamInfo<LengthCase>& info) { return std::string(info.param.name); });

TEST_F(SoundTest, FrequencyIsTheBaseRateTimesTheFactor) {
    const WavFormat format{2, 22050, 16};
    CQVSoundBuffer* sound =
        Keep(Sound_CreateStatic(Wav("tone.wav", format, Wav_Sine(format, 441.0f, 0.5f, 22050)).c_str(), 0));
    ASSERT_NE(sound, nullptr);
    Sound_Play(sound, 1);
    // Each measure renders a fresh half second of the playing tone after the new factor is set,
    // and takes its pitch from that mix.
    const auto measured = [] { return Render(kMixRate / 2).Frequency(0, 4410, kMixRate / 2 - 4410, kMixRate); };
    EXPECT_NEAR(measured(), 441.0, 2.0);
    // A 441 Hz tone in a 22050 Hz file is heard at 441 × factor: 2.0 gives 882, 0.5 gives 220.5
    // and 1.5 gives 661.5. A factor of 0 is heard at the base pitch again. Among the refused ones,
    // 0.001 would be about 22 Hz.
    const std::pair<float, double> steps[] = {
        {2.0f, 882.0}, {0.5f, 220.5}, {0.0f, 441.0}, {1.5f, 661.5},
        // Rates the buffer cannot play are refused: the pitch stays.
        {-1.0f, 661.5}, {1.0e9f, 661.5}, {std::numeric_limits<float>::quiet_NaN(), 661.5}, {0.001f, 661.5}};
    for (const auto& [factor, hz] : steps) {
        Sound_SetFrequency(sound, factor);
        EXPECT_NEAR(measured(), hz, hz * 0.01) << factor;
    }
}

TEST_F(SoundTest, StreamKeepsItsFrequencyFactor) {
    CQVSoundBuffer* sound =
        Keep(Sound_CreateStream(Wav("tone.wav", kStereo, Wav_Sine(kStereo, 441.0f, 0.5f, 44100)).c_str(), 0));
    ASSERT_NE(sound, nullptr);
    Sound_SetFrequency(sound, 0.75f);
    EXPECT_EQ(static_cast<CQVStreamSoundBuffer*>(sound)->frequencyFactor, 0.75f);
    // The stream keeps the factor as given, and its buffer plays at the base rate times it: 0.75 ×
    // 44100 = 33075.
    EXPECT_EQ(sound->buffer->GetFrequency(), 33075u);
}

TEST_F(SoundTest, StopRewindsAndPauseDoesNot) {
    CQVSoundBuffer* sound =
        Keep(Sound_CreateStatic(Wav("tone.wav", kStereo, Wav_Sine(kStereo, 441.0f, 0.5f, 44100)).c_str(), 0));
    Sound_Play(sound, 0);
    Render(1000);
    Sound_Pause(sound);
    EXPECT_EQ(Sound_IsPlaying(sound), 0);
    // 1000 rendered frames of 16-bit stereo are 4000 bytes, so the position counts bytes. Pausing
    // keeps it, and playing again goes on to 8000.
    EXPECT_EQ(sound->buffer->GetCurrentPosition(), 4000u);
    Sound_Play(sound, 0);
    Render(1000);
    EXPECT_EQ(sound->buffer->GetCurrentPosition(), 8000u);
    Sound_Stop(sound);
    EXPECT_EQ(Sound_IsPlaying(sound), 0);
    // Stop sets the position back to 0, and the render after it is silent.
    EXPECT_EQ(sound->buffer->GetCurrentPosition(), 0u);
    EXPECT_LT(Render(1000).Rms(0, 1000), 1e-4);
}

// A mono 3D tone placed in world units (centimetres).
class Sound3DTest : public SoundTest {
protected:
    // A null return lets the caller's ASSERT report Sound_GetLastError(). The tone is 4410 frames,
    // a tenth of a second, so it is played with 1 for the later renders to keep hearing it.
    CQVSoundBuffer* Place(const Vector3& position) {
        CQVSoundBuffer* sound =
            Keep(Sound_CreateStatic3D(Wav("mono.wav", kMono, Wav_Sine(kMono, 441.0f, 0.5f, 4410)).c_str(), 0));
        if (sound == nullptr) return nullptr;
        Sound_SetPosition(sound, position);
        Sound_Play(sound, 1);
        return sound;
    }
    // The second half of a tenth of a second, once the mix has settled.
    static std::pair<double, double> LeftRight() { return Render(4410).Sides(2205, 2205); }
};

TEST_F(Sound3DTest, LeftAndRightByPosition) {
    // With the listener as SoundTest leaves it, +x is on its right: at 300 units the right is over
    // twice the left, and at -300 the sides swap.
    CQVSoundBuffer* sound = Place(Vector3(300.0f, 0.0f, 0.0f));
    ASSERT_NE(sound, nullptr) << Sound_GetLastError();
    ASSERT_NE(sound->buffer3D, nullptr);
    // Each 3D test commits the listener after every change of place and before it renders.
    Sound_CommitListener();
    auto [left, right] = LeftRight();
    EXPECT_GT(right, 2.0 * left);
    Sound_SetPosition(sound, Vector3(-300.0f, 0.0f, 0.0f));
    Sound_CommitListener();
    std::tie(left, right) = LeftRight();
    EXPECT_GT(left, 2.0 * right);
    // The listener turned round (facing -z): the same sound is on the right.
    Sound_SetListenerFront(Vector3(0.0f, 0.0f, -1.0f));
    Sound_CommitListener();
    std::tie(left, right) = LeftRight();
    EXPECT_GT(right, 2.0 * left);
    // The state keeps the new front as given, while the top stays at +y, since only the front was
    // set.
    EXPECT_EQ(g_SoundState.listenerFront.z, -1.0f);
    EXPECT_EQ(g_SoundState.listenerTop.y, 1.0f);
}

TEST_F(Sound3DTest, SilentPastTheMaximumDistance) {
    // Distances in world units: 1 m and 10 m.
    CQVSoundBuffer* sound = Place(Vector3(0.0f, 0.0f, 100.0f));
    // With a minimum of 100 and a maximum of 1000, the sound 100 units ahead is the reference
    // level for the ratios below.
    Sound_SetDistances(sound, 100.0f, 1000.0f);
    Sound_CommitListener();
    const double near = Render(4410).Rms(2205, 2205);
    EXPECT_GT(near, 0.1);
    Sound_SetPosition(sound, Vector3(0.0f, 0.0f, 400.0f));
    Sound_CommitListener();
    // At 400 the sound is four times the minimum distance away, and the expected level is 100 /
    // 400 = 0.25 of the reference.
    EXPECT_NEAR(Render(4410).Rms(2205, 2205) / near, 0.25, 0.02);
    Sound_SetPosition(sound, Vector3(0.0f, 0.0f, 1200.0f));
    Sound_CommitListener();
    EXPECT_LT(Render(4410).Rms(2205, 2205), 1e-4);
    // The listener walks up to it.
    Sound_SetListenerPosition(Vector3(0.0f, 0.0f, 1100.0f));
    // The listener at 1100 and the sound at 1200 are 100 apart again, so the level matches the
    // reference, ratio 1.0.
    Sound_CommitListener();
    EXPECT_NEAR(Render(4410).Rms(2205, 2205) / near, 1.0, 0.02);
}

// Sound_CreateStatic gives no 3D control, so a place 5000 units to the right and distances of 1
// and 2 change nothing: the mono tone comes out equally on both sides.
TEST_F(Sound3DTest, WithoutThe3DControlPlacesAreIgnored) {
    CQVSoundBuffer* sound =
        Keep(Sound_CreateStatic(Wav("mono.wav", kMono, Wav_Sine(kMono, 441.0f, 0.5f, 4410)).c_str(), 0));
    ASSERT_NE(sound, nullptr);
    EXPECT_EQ(sound->buffer3D, nullptr);
    Sound_SetPosition(sound, Vector3(5000.0f, 0.0f, 0.0f));
    Sound_SetDistances(sound, 1.0f, 2.0f);
    Sound_Play(sound, 1);
    Sound_CommitListener();
    const auto [left, right] = LeftRight();
    EXPECT_GT(left, 0.1);
    EXPECT_NEAR(left, right, 0.01);
}

// One failing create: file builds the bytes to write, create is the creator under test, and error
// is the text Sound_GetLastError must then give.
struct CreateError {
    const char* name;
    std::function<std::vector<uint8_t>()> file;  // empty: no file at all
    std::function<CQVSoundBuffer*(const char*)> create;
    const char* error;
};

// 2205 frames of 16-bit stereo take 4 bytes each, hence the 2205 × 4 = 8820 bytes passed.
std::vector<uint8_t> StereoFile() {
    const WavFormat format{2, 22050, 16};
    return Wav_Encode(format, Wav_Sine(format, 300.0f, 0.5f, 2205).data(), 2205 * 4);
}
// Zero-filled samples of the given byte count under a header of the given format, so the failure
// comes from the header: no samples, no channels, 24 bits or a rate of 0.
std::vector<uint8_t> FileOfFormat(WavFormat format, uint32_t bytes) {
    const std::vector<uint8_t> samples(bytes, 0);
    return Wav_Encode(format, samples.data(), bytes);
}
// These wrappers pass flags 0, so each case can name its creator as a plain function.
CQVSoundBuffer* Static(const char* path) { return Sound_CreateStatic(path, 0); }
CQVSoundBuffer* Static3D(const char* path) { return Sound_CreateStatic3D(path, 0); }
CQVSoundBuffer* Stream(const char* path) { return Sound_CreateStream(path, 0); }
CQVSoundBuffer* Stream3D(const char* path) { return Sound_CreateStream3D(path, 0); }

class CreateErrorTest : public SoundTest, public testing::WithParamInterface<CreateError> {};

TEST_P(CreateErrorTest, GivesNullAndTheLayersText) {
    const CreateError& c = GetParam();
    // Without a file builder, the path points at a name in m_Dir that is never written.
    const std::string path = c.file ? RawFile("sound.wav", c.file()) : (m_Dir / "missing.wav").string();
    // The error text is set before the create, so the text compared below is the one this call
    // left.
    Sound_SetError("");
    EXPECT_EQ(Keep(c.create(path.c_str())), nullptr);
    EXPECT_STREQ(Sound_GetLastError(), c.error);
}

INSTANTIATE_TEST_SUITE_P(
    Cases, CreateErrorTest,
    testing::Values(
        CreateError{"MissingStatic", nullptr, Static, "File Open"},
        CreateError{"MissingStream", nullptr, Stream, "File Open"},
        // A stereo file cannot be a 3D sound.
        CreateError{"StereoStatic3D", StereoFile, Static3D, "Create Sound Buffer"},
        CreateError{"StereoStream3D", StereoFile, Stream3D, "Create Sound Buffer"},
        CreateError{"ShortHeader", [] { return std::vector<uint8_t>(30, 1); }, Static, "Create Sound Buffer"},
        CreateError{"ShortHeaderStream", [] { return std::vector<uint8_t>(30, 1); }, Stream, "Create Sound Buffer"},
        CreateError{"NoSamples", [] { return FileOfFormat({1, 22050, 16}, 0); }, Static, "Create Sound Buffer"},
        CreateError{"NoChannelsStream", [] { return FileOfFormat({0, 22050, 16}, 400); }, Stream,
                    "Create Sound Buffer"},
        CreateError{"TwentyFourBits", [] { return FileOfFormat({1, 22050, 24}, 600); }, Static,
                    "Create Sound Buffer"},
        CreateError{"RateZeroStream", [] { return FileOfFormat({1, 0, 16}, 600); }, Stream, "Create Sound Buffer"}),
    [](const testing::TestParamInfo<CreateError>& info) { return std::string(info.param.name); });

// A header that claims more samples than the file holds: the sound is what
// the file has.
TEST_F(SoundTest, HeaderClaimingMoreDataThanTheFileHoldsIsHeldToTheFile) {
    // 4410 frames of 16-bit stereo are 17640 data bytes, a tenth of a second at 44100 Hz.
    std::vector<uint8_t> file = Wav_Encode(kStereo, Wav_Sine(kStereo, 441.0f, 0.5f, 4410).data(), 4410 * 4);
    file[40] = file[41] = file[42] = 0xFF;  // data size about 16 MB
    file.push_back(0x12);                   // and a part frame at the end
    const std::string path = RawFile("lying.wav", file);
    CQVSoundBuffer* sound = Keep(Sound_CreateStatic(path.c_str(), 0));
    ASSERT_NE(sound, nullptr);
    EXPECT_FLOAT_EQ(Sound_GetLength(sound), 0.1f);
    CQVSoundBuffer* stream = Keep(Sound_CreateStream(path.c_str(), 0));
    ASSERT_NE(stream, nullptr);
    EXPECT_FLOAT_EQ(Sound_GetLength(stream), 0.1f);
    // The stream's data size is held to the 17640 bytes really present. The extra byte, less than
    // a frame, is not counted, so both kinds report 0.1 s.
    EXPECT_EQ(static_cast<CQVStreamSoundBuffer*>(stream)->dataSize, 4410u * 4);
    Sound_Play(sound, 0);
    // Above 0.3 is close to the tone's full RMS of about 0.354, so the held data plays the real
    // samples.
    EXPECT_GT(Render(4410).Rms(0, 4410), 0.3);
}

// A null sound is taken by every call without effect. The queries give 0, 0.0 and null.
TEST_F(SoundTest, EveryOperationTakesANullSound) {
    Sound_Play(nullptr, 1);
    Sound_Stop(nullptr);
    Sound_Pause(nullptr);
    Sound_SetVolume(nullptr, 0.5f);
    Sound_SetFrequency(nullptr, 2.0f);
    Sound_SetPosition(nullptr, Vector3(1.0f, 2.0f, 3.0f));
    Sound_SetDistances(nullptr, 1.0f, 2.0f);
    Sound_Release(nullptr);
    EXPECT_EQ(Sound_IsPlaying(nullptr), 0);
    EXPECT_EQ(Sound_GetLength(nullptr), 0.0f);
    EXPECT_EQ(Sound_Duplicate(nullptr, 0), nullptr);
    EXPECT_EQ(Sound_Duplicate3D(nullptr, 0), nullptr);
}

TEST_F(SoundTest, DuplicatePlaysTheSameSamples) {
    const std::string path = Wav("mono.wav", kMono, Wav_Sine(kMono, 441.0f, 0.5f, 44100));
    CQVSoundBuffer* source = Keep(Sound_CreateStatic(path.c_str(), 0));
    ASSERT_NE(source, nullptr);
    CQVSoundBuffer* copy = Keep(Sound_Duplicate(source, 0x10));
    ASSERT_NE(copy, nullptr);
    // The duplicate carries the source's kind, base rate and length and is marked as a duplicate.
    EXPECT_EQ(copy->duplicate, 1u);
    EXPECT_EQ(copy->kind, SOUND_KIND_STATIC);
    EXPECT_EQ(copy->baseFrequency, source->baseFrequency);
    EXPECT_EQ(copy->length, source->length);
    EXPECT_EQ(copy->buffer3D, nullptr);  // a plain duplicate has no 3D control
    Sound_Play(copy, 0);
    // Only the copy was played, so the source still reports not playing while the copy is heard.
    EXPECT_EQ(Sound_IsPlaying(source), 0);
    const double heard = Render(4410).Rms(2205, 2205);
    EXPECT_GT(heard, 0.1);
    // A 3D duplicate of mono samples can be placed.
    CQVSoundBuffer* placed = Keep(Sound_Duplicate3D(source, 0));
    ASSERT_NE(placed, nullptr);
    ASSERT_NE(placed->buffer3D, nullptr);
    // The plain copy is stopped first, so that only the placed duplicate is in the mix.
    Sound_Stop(copy);
    Sound_SetPosition(placed, Vector3(300.0f, 0.0f, 0.0f));
    Sound_Play(placed, 1);
    Sound_CommitListener();
    const StereoMix mix = Render(4410);
    // Placed at +x, channel 1 carries more than twice channel 0, as the right did over the left in
    // the 3D tests.
    EXPECT_GT(mix.Rms(1, 2205, 2205), 2.0 * mix.Rms(0, 2205, 2205));
}

TEST_F(SoundTest, DuplicateOfAStreamOpensItsFileAgain) {
    const std::string path = Wav("mono.wav", kMono, Wav_Sine(kMono, 441.0f, 0.5f, 44100));
    auto* source = static_cast<CQVStreamSoundBuffer*>(Keep(Sound_CreateStream(path.c_str(), 0)));
    ASSERT_NE(source, nullptr);
    auto* copy = static_cast<CQVStreamSoundBuffer*>(Keep(Sound_Duplicate(source, 0)));
    ASSERT_NE(copy, nullptr);
    EXPECT_EQ(copy->kind, SOUND_KIND_STREAM);
    EXPECT_EQ(copy->fileName, path);
    // A stream duplicate keeps the source's file name but holds an open file of its own, not the
    // source's.
    EXPECT_NE(copy->file, source->file);
    EXPECT_EQ(copy->buffer3D, nullptr);
    // Sound_Duplicate3D of the mono stream adds the 3D control that the plain duplicate lacks.
    auto* copy3D = static_cast<CQVStreamSoundBuffer*>(Keep(Sound_Duplicate3D(source, 0)));
    ASSERT_NE(copy3D, nullptr);
    EXPECT_NE(copy3D->buffer3D, nullptr);
}

TEST_F(SoundTest, ItemFlagsChooseTheKind) {
    const std::string mono = Wav("mono.wav", kMono, Wav_Sine(kMono, 441.0f, 0.5f, 4410));
    const struct {
        uint32_t flags;
        uint32_t kind;
        bool placed;
    } cases[] = {{0, SOUND_KIND_STREAM, false}, {1, SOUND_KIND_STATIC, false},
                 {2, SOUND_KIND_STREAM, true},  {3, SOUND_KIND_STATIC, true}};
    for (const auto& c : cases) {
        CQVSoundBuffer* sound = Keep(Sound_CreateForItem(mono.c_str(), c.flags));
        ASSERT_NE(sound, nullptr) << c.flags;
        EXPECT_EQ(sound->kind, c.kind) << c.flags;
        EXPECT_EQ(sound->buffer3D != nullptr, c.placed) << c.flags;
    }
}

// Runs after the suites above closed their devices: without a device
// nothing is made and the listener is left alone.
TEST(SoundWithoutDevice, CreatesNothingAndIgnoresTheListener) {
    Sound_CloseDevice();
    Sound_Reset();
    const std::string path = (std::filesystem::temp_directory_path() / "qv_sound_nodevice.wav").string();
    const WavFormat format{1, 22050, 16};
    ASSERT_TRUE(Wav_Write(path, format, Wav_Sine(format, 300.0f, 0.5f, 2205)));
    // With no device open, even a valid file gives null, with the text "Create Sound Buffer".
    EXPECT_EQ(Sound_CreateStatic(path.c_str(), 0), nullptr);
    EXPECT_STREQ(Sound_GetLastError(), "Create Sound Buffer");
    EXPECT_EQ(Sound_CreateStream(path.c_str(), 0), nullptr);
    Sound_SetListenerFront(Vector3(1.0f, 0.0f, 0.0f));
    // The front set to +x is not taken: its z is still 1.0.
    EXPECT_EQ(g_SoundState.listenerFront.z, 1.0f);
    Sound_CommitListener();
    // Rendering the mix without a device gives 0.
    EXPECT_EQ(Sound_RenderMix(nullptr, 0), 0);
    std::filesystem::remove(path);
}

}  // namespace
