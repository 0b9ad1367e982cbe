// The render-state word: exact device-state sequences on a recording of the
// calls, group by group, in the order the groups are applied.

#include "services/render/Material.h"
#include "services/render/MaterialDevice.h"
#include "tests/services/render/MaterialCalls.h"
#include "services/render/Render.h"
#include "tests/services/mesh/MeshTestSupport.h"
#include "tests/support/ResetGlobals.h"

namespace {

using Calls = MaterialCalls;

// Builds the expected record of one SetTransform call, so a case's expected list can hold
// transforms beside the RS and TSS records; the fields not set stay zero from the
// value-initialisation.
MaterialDeviceCall TF(D3DTRANSFORMSTATETYPE type, const D3DMATRIX& matrix) {
    MaterialDeviceCall c{};
    c.kind = MaterialDeviceCall::TRANSFORM;
    c.type = type;
    c.matrix = matrix;
    return c;
}

// Value-initialisation zeroes all sixteen entries and the loop sets the four diagonal ones to 1;
// the cases expect this matrix on a stage whose environment mapping is switched off.
D3DMATRIX Identity() {
    D3DMATRIX m{};
    for (int i = 0; i < 4; ++i) m.m[i][i] = 1.0f;
    return m;
}

// Each test starts and ends with the globals reset, and in between the material code's device
// calls are recorded into calls.
class MaterialWordTest : public MeshDeviceTest {
protected:
    Calls calls;
    void SetUp() override {
        MeshDeviceTest::SetUp();
        ResetGlobals();
        // The recording goes to this fixture's own member, so each test sees only the calls it
        // caused.
        g_MaterialCallLog = &calls;
    }
    void TearDown() override {
        ResetGlobals();
        MeshDeviceTest::TearDown();
    }
    // The calls one word makes after the last word was from.
    Calls Apply(uint32_t from, uint32_t word, uint32_t force = 0) {
        // Seeding lastWord makes from the word that SetRenderStateWord compares against, so only
        // groups that differ between from and word, plus the forced ones, should be set.
        g_MaterialState.lastWord = from;
        CQVEngine::GetInstance()->ForceRenderStates(force);
        // Cleared after the force call and the seeding, so the returned list holds only what
        // SetRenderStateWord itself made.
        calls.clear();
        CQVEngine::GetInstance()->SetRenderStateWord(word);
        return calls;
    }
};

// One case: from is the previous word, word the one applied, force the mask given to
// ForceRenderStates, and expected the exact calls in order.
struct WordChangeCase {
    const char* name;
    uint32_t from, word, force;
    Calls expected;
};
// Lets gtest print a failing case by its name rather than its raw bytes.
void PrintTo(const WordChangeCase& c, std::ostream* out) { *out << c.name; }

// Computed once at static initialisation; the environment cases expect exactly this matrix in
// their transform calls.
const D3DMATRIX kEnvironment = Material_EnvironmentMatrix();

// Expected lists are exact and ordered; the EveryGroupForced case shows the group order: depth,
// lighting, fog, stage 0 and stage 1 texture coordinates, culling, addressing, stage 1 colour,
// then alpha blending.
const WordChangeCase kWordChangeCases[] = {
    {"Unchanged", 0xB8, 0xB8, 0, {}},
    // A "Normal" material with full alpha after the start word: only the culling differs.
    {"NormalAfterStart", 0x78, 0xB8, 0, {RS(D3DRS_CULLMODE, D3DCULL_CCW)}},
    {"NormalFaded",
     0xB8,
     0xB9,
     0,
     {RS(D3DRS_ALPHABLENDENABLE, 1), RS(D3DRS_SRCBLEND, D3DBLEND_SRCALPHA), RS(D3DRS_DESTBLEND, D3DBLEND_INVSRCALPHA),
      TSS(0, D3DTSS_ALPHAOP, D3DTOP_SELECTARG1), TSS(0, D3DTSS_ALPHAARG1, D3DTA_DIFFUSE)}},
    {"BackToOpaque", 0xB9, 0xB8, 0, {RS(D3DRS_ALPHABLENDENABLE, 0)}},
    {"Additive",
     0xB8,
     0xBA,
     0,
     {RS(D3DRS_ALPHABLENDENABLE, 1), RS(D3DRS_SRCBLEND, D3DBLEND_SRCALPHA), RS(D3DRS_DESTBLEND, D3DBLEND_ONE),
      TSS(0, D3DTSS_ALPHAOP, D3DTOP_SELECTARG1), TSS(0, D3DTSS_ALPHAARG1, D3DTA_DIFFUSE)}},
    {"Multiply",
     0xB8,
     0xAB,
     0,
     {RS(D3DRS_ZWRITEENABLE, 0), RS(D3DRS_ALPHABLENDENABLE, 1), RS(D3DRS_SRCBLEND, D3DBLEND_ZERO),
      RS(D3DRS_DESTBLEND, D3DBLEND_SRCCOLOR)}},
    {"TextureAlpha",
     0xA8,
     0xAC,
     0,
     {RS(D3DRS_ALPHABLENDENABLE, 1), RS(D3DRS_SRCBLEND, D3DBLEND_SRCALPHA), RS(D3DRS_DESTBLEND, D3DBLEND_INVSRCALPHA),
      TSS(0, D3DTSS_ALPHAOP, D3DTOP_SELECTARG1), TSS(0, D3DTSS_ALPHAARG1, D3DTA_TEXTURE)}},
    {"TextureAlphaTimesDiffuse",
     0xA8,
     0xAD,
     0,
     {RS(D3DRS_ALPHABLENDENABLE, 1), RS(D3DRS_SRCBLEND, D3DBLEND_SRCALPHA), RS(D3DRS_DESTBLEND, D3DBLEND_INVSRCALPHA),
      TSS(0, D3DTSS_ALPHAOP, D3DTOP_MODULATE), TSS(0, D3DTSS_ALPHAARG1, D3DTA_TEXTURE),
      TSS(0, D3DTSS_ALPHAARG2, D3DTA_CURRENT)}},
    {"AlphaModesSixAndSevenSetNothing", 0xB8, 0xBE, 0, {}},
    {"TwoSidedUnlit", 0xB8, 0x18, 0, {RS(D3DRS_LIGHTING, 0), RS(D3DRS_CULLMODE, D3DCULL_NONE)}},
    // Bit 0x40 alone culls clockwise faces.
    {"ClockwiseCulling", 0x98, 0x58, 0, {RS(D3DRS_CULLMODE, D3DCULL_CW)}},
    {"Clamp",
     0xB8,
     0x1B8,
     0,
     {TSS(0, D3DTSS_ADDRESSU, D3DTADDRESS_CLAMP), TSS(0, D3DTSS_ADDRESSV, D3DTADDRESS_CLAMP)}},
    {"Unclamp",
     0x1B8,
     0xB8,
     0,
     {TSS(0, D3DTSS_ADDRESSU, D3DTADDRESS_WRAP), TSS(0, D3DTSS_ADDRESSV, D3DTADDRESS_WRAP)}},
    {"Stage1Added",
     0xB8,
     0x2B8,
     0,
     {TSS(1, D3DTSS_COLORARG1, D3DTA_TEXTURE), TSS(1, D3DTSS_COLOROP, D3DTOP_ADD), TSS(1, D3DTSS_COLORARG2, D3DTA_CURRENT),
      TSS(1, D3DTSS_ALPHAOP, D3DTOP_DISABLE)}},
    {"Stage1OtherBitsAreOff",
     0x2B8,
     0x10B8,
     0,
     {TSS(1, D3DTSS_COLOROP, D3DTOP_DISABLE), TSS(1, D3DTSS_ALPHAOP, D3DTOP_DISABLE)}},
    {"EnvironmentOnStage1",
     0xB8,
     0x40B8,
     0,
     {TF(D3DTS_TEXTURE1, kEnvironment), TSS(1, D3DTSS_TEXTURETRANSFORMFLAGS, D3DTTFF_COUNT2),
      TSS(1, D3DTSS_TEXCOORDINDEX, D3DTSS_TCI_CAMERASPACENORMAL)}},
    {"EnvironmentOff", 0x20B8, 0xB8, 0, {TF(D3DTS_TEXTURE0, Identity()), TSS(0, D3DTSS_TEXCOORDINDEX, 0)}},
    {"FogOn", 0xB8, 0x80B8, 0, {RS(D3DRS_FOGENABLE, 1)}},
    // "* 1(ENV) <Texture2Alpha> 2" with fog, everything forced: every group in order.
    {"EveryGroupForced",
     0xA6B9,
     0xA6B9,
     0xFFFFFFFF,
     {RS(D3DRS_ZENABLE, 1), RS(D3DRS_ZWRITEENABLE, 1), RS(D3DRS_LIGHTING, 1), RS(D3DRS_FOGENABLE, 1),
      TF(D3DTS_TEXTURE0, kEnvironment), TSS(0, D3DTSS_TEXTURETRANSFORMFLAGS, D3DTTFF_COUNT2),
      TSS(0, D3DTSS_TEXCOORDINDEX, D3DTSS_TCI_CAMERASPACENORMAL), TF(D3DTS_TEXTURE1, Identity()),
      TSS(1, D3DTSS_TEXCOORDINDEX, 0), RS(D3DRS_CULLMODE, D3DCULL_CCW), TSS(0, D3DTSS_ADDRESSU, D3DTADDRESS_WRAP),
      TSS(0, D3DTSS_ADDRESSV, D3DTADDRESS_WRAP), TSS(1, D3DTSS_COLORARG1, D3DTA_TEXTURE),
      TSS(1, D3DTSS_COLOROP, D3DTOP_BLENDTEXTUREALPHA), TSS(1, D3DTSS_COLORARG2, D3DTA_CURRENT),
      TSS(1, D3DTSS_ALPHAOP, D3DTOP_DISABLE), RS(D3DRS_ALPHABLENDENABLE, 1), RS(D3DRS_SRCBLEND, D3DBLEND_SRCALPHA),
      RS(D3DRS_DESTBLEND, D3DBLEND_INVSRCALPHA), TSS(0, D3DTSS_ALPHAOP, D3DTOP_SELECTARG1),
      TSS(0, D3DTSS_ALPHAARG1, D3DTA_DIFFUSE)}},
    // A forced group is set again although the word did not change it.
    {"ForcedStage1",
     0xB8,
     0xB8,
     RSW_STAGE1,
     {TSS(1, D3DTSS_COLOROP, D3DTOP_DISABLE), TSS(1, D3DTSS_ALPHAOP, D3DTOP_DISABLE)}},
};

// Joins the fixture with a parameter so each word-change case runs as its own named test.
class WordSequence : public MaterialWordTest, public testing::WithParamInterface<WordChangeCase> {};

TEST_P(WordSequence, SetsExactlyTheChangedGroups) {
    const WordChangeCase& c = GetParam();
    // After the change lastWord must hold the new word and the force mask must be back at 0, the
    // forced groups having been applied once.
    const Calls made = Apply(c.from, c.word, c.force);
    EXPECT_TRUE(made == c.expected) << "made:     " << Describe(made) << "\nexpected: " << Describe(c.expected);
    EXPECT_EQ(g_MaterialState.lastWord, c.word);
    EXPECT_EQ(CQVRender::Get().Materials().forceMask, 0u);
    // The same word again sets nothing: the force mask was used up.
    calls.clear();
    // The same word with no force left must record nothing, since every group now matches
    // lastWord.
    CQVEngine::GetInstance()->SetRenderStateWord(c.word);
    EXPECT_TRUE(calls.empty()) << Describe(calls);
}

// Test names come from each case's name field, so these must be unique and valid gtest
// identifiers.
INSTANTIATE_TEST_SUITE_P(Cases, WordSequence, testing::ValuesIn(kWordChangeCases),
                         [](const testing::TestParamInfo<WordChangeCase>& info) { return std::string(info.param.name); });

// Reads the device's own state rather than the recording: from 0x78 with every group forced,
// 0x2619 plus the fog bit must leave culling off, fog on, lighting off, camera-space normals on
// stage 0, stage 1 blending by texture alpha and the environment matrix on texture 0.
TEST_F(MaterialWordTest, TheDeviceHoldsWhatTheWordSet) {
    Apply(0x78, 0x2619 | RSW_FOG, 0xFFFFFFFF);
    uint32_t value = 0;
    Device()->GetRenderState(D3DRS_CULLMODE, &value);
    EXPECT_EQ(value, static_cast<uint32_t>(D3DCULL_NONE));
    Device()->GetRenderState(D3DRS_FOGENABLE, &value);
    EXPECT_EQ(value, 1u);
    Device()->GetRenderState(D3DRS_LIGHTING, &value);
    EXPECT_EQ(value, 0u);
    Device()->GetTextureStageState(0, D3DTSS_TEXCOORDINDEX, &value);
    EXPECT_EQ(value, static_cast<uint32_t>(D3DTSS_TCI_CAMERASPACENORMAL));
    Device()->GetTextureStageState(1, D3DTSS_COLOROP, &value);
    EXPECT_EQ(value, static_cast<uint32_t>(D3DTOP_BLENDTEXTUREALPHA));
    D3DMATRIX m;
    Device()->GetTransform(D3DTS_TEXTURE0, &m);
    // memcmp compares raw bytes, so the stored matrix must equal kEnvironment bit for bit, not
    // only within a float tolerance.
    EXPECT_EQ(std::memcmp(&m, &kEnvironment, sizeof m), 0);
}

}  // namespace
