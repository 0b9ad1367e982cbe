/*
 * Holds the fixed-function Direct3D 8 device state and turns it into GLSL programs. The matrix
 * helpers, the light table and SetDefaults keep render states, texture stage states, transforms
 * and lights. Fvf_Decode turns a vertex format into byte offsets. Shader_MakeKey reduces the state
 * and that layout to a ShaderKey, dropping settings that cannot change the output, so equal
 * effective state gives equal keys. Shader_VertexSource and Shader_FragmentSource then build the
 * vertex and fragment shaders from that key alone; the uniform array names they emit must match
 * kConstantGroupNames.
 */
#include "platform/graphics/DeviceState.h"

#include <algorithm>
#include <cmath>
#include <cstddef>
#include <cstring>

namespace {

// Returns a float's raw bit pattern; memcpy avoids type-punning through a pointer. Float render
// states such as fog end or point size are stored in the uint32_t state array this way.
uint32_t FloatBits(float value) {
    uint32_t bits;
    std::memcpy(&bits, &value, sizeof bits);
    return bits;
}

}  // namespace

// The zero initialiser clears every element, so only the diagonal needs setting.
D3DMATRIX Matrix_Identity() {
    D3DMATRIX m{};
    for (int i = 0; i < 4; ++i) m.m[i][i] = 1.0f;
    return m;
}

// Row i of a times column j of b. With row vectors, as Direct3D uses them, v * (a * b) applies a
// first, so world * view * projection transforms in that order.
D3DMATRIX Matrix_Multiply(const D3DMATRIX& a, const D3DMATRIX& b) {
    D3DMATRIX r{};
    for (int i = 0; i < 4; ++i)
        for (int j = 0; j < 4; ++j)
            r.m[i][j] = a.m[i][0] * b.m[0][j] + a.m[i][1] * b.m[1][j] + a.m[i][2] * b.m[2][j] + a.m[i][3] * b.m[3][j];
    return r;
}

// The fourth row and column of the result stay as in the identity; only the upper 3x3 block takes
// the inverse transpose, because normals ignore translation.
D3DMATRIX Matrix_NormalMatrix(const D3DMATRIX& m) {
    // Cofactors of the 3x3 part divided by the determinant give the inverse
    // transpose directly.
    const float(*a)[4] = m.m;
    // c[i][j] is the cofactor of element (i, j); dividing c itself rather than its transpose is
    // what yields the inverse transpose.
    float c[3][3];
    c[0][0] = a[1][1] * a[2][2] - a[1][2] * a[2][1];
    c[0][1] = a[1][2] * a[2][0] - a[1][0] * a[2][2];
    c[0][2] = a[1][0] * a[2][1] - a[1][1] * a[2][0];
    c[1][0] = a[0][2] * a[2][1] - a[0][1] * a[2][2];
    c[1][1] = a[0][0] * a[2][2] - a[0][2] * a[2][0];
    c[1][2] = a[0][1] * a[2][0] - a[0][0] * a[2][1];
    c[2][0] = a[0][1] * a[1][2] - a[0][2] * a[1][1];
    c[2][1] = a[0][2] * a[1][0] - a[0][0] * a[1][2];
    c[2][2] = a[0][0] * a[1][1] - a[0][1] * a[1][0];
    // The determinant is expanded along the first row using the cofactors already computed.
    const float det = a[0][0] * c[0][0] + a[0][1] * c[0][1] + a[0][2] * c[0][2];
    D3DMATRIX r = Matrix_Identity();
    // A nearly singular matrix, such as one with a zero scale, gives a zero 3x3 block instead of
    // infinities, so its normals come out as zero vectors.
    const float inv = std::fabs(det) > 1e-20f ? 1.0f / det : 0.0f;
    for (int i = 0; i < 3; ++i)
        for (int j = 0; j < 3; ++j) r.m[i][j] = c[i][j] * inv;
    return r;
}

// Returns a pointer into the map, or null for an index never set or enabled. The pointer stays
// valid until Clear or erasure, because map nodes do not move on insertion.
const LightSlot* LightTable::Find(uint32_t index) const {
    auto found = slots.find(index);
    return found != slots.end() ? &found->second : nullptr;
}

// Returns true only when the index's enabled state actually changes, so callers can tell whether
// anything needs resending.
bool LightTable::Enable(uint32_t index, bool on) {
    auto found = slots.find(index);
    if (found == slots.end()) {
        // Disabling a light that was never defined creates no slot and reports no change.
        if (!on) return false;
        // Enabling an undefined light gives it a default: a white directional light along +z.
        LightSlot slot;
        slot.light.Type = D3DLIGHT_DIRECTIONAL;
        slot.light.Diffuse = D3DCOLORVALUE{1, 1, 1, 0};
        slot.light.Direction = D3DVECTOR{0, 0, 1};
        found = slots.emplace(index, slot).first;
    }
    // A repeated enable or disable is a no-op. This also keeps the enabled list free of
    // duplicates.
    if (found->second.enabled == on) return false;
    found->second.enabled = on;
    // The enabled list stays sorted ascending, and it holds exactly the indices whose slot flag is
    // set. On a disable that rule means lower_bound lands on the index itself, which is what the
    // erase relies on.
    auto at = std::lower_bound(enabled.begin(), enabled.end(), index);
    // Example: enabled holds {0, 3}; enabling 2 inserts it before 3, giving {0, 2, 3}.
    if (on) enabled.insert(at, index);
    else enabled.erase(at);
    return true;
}

// operator[] creates the slot if needed. The enabled flag and the enabled list are left as they
// were.
void LightTable::Set(uint32_t index, const D3DLIGHT8& light) {
    // Setting a light's parameters never enables it; that is Enable's job.
    LightSlot& slot = slots[index];
    slot.light = light;
    slot.viewVersion = 0;
}

// Both containers are cleared together so the enabled list never names a missing slot.
void LightTable::Clear() {
    slots.clear();
    enabled.clear();
}

// Zeroes every render state and then writes the non-zero defaults, so any state not listed here
// starts at 0. Depth testing follows whether an automatic depth-stencil buffer exists.
void DeviceState::SetDefaults(bool autoDepthStencil, uint32_t width, uint32_t height) {
    std::memset(renderStates, 0, sizeof renderStates);
    uint32_t* rs = renderStates;
    rs[D3DRS_ZENABLE] = autoDepthStencil ? D3DZB_TRUE : D3DZB_FALSE;
    rs[D3DRS_FILLMODE] = D3DFILL_SOLID;
    rs[D3DRS_SHADEMODE] = D3DSHADE_GOURAUD;
    rs[D3DRS_ZWRITEENABLE] = 1;
    rs[D3DRS_LASTPIXEL] = 1;
    rs[D3DRS_SRCBLEND] = D3DBLEND_ONE;
    rs[D3DRS_DESTBLEND] = D3DBLEND_ZERO;
    rs[D3DRS_CULLMODE] = D3DCULL_CCW;
    rs[D3DRS_ZFUNC] = D3DCMP_LESSEQUAL;
    rs[D3DRS_ALPHAFUNC] = D3DCMP_ALWAYS;
    // Float-valued states hold bit patterns, so 1.0f is stored as its bits and not as the integer
    // 1.
    rs[D3DRS_FOGEND] = FloatBits(1.0f);
    rs[D3DRS_FOGDENSITY] = FloatBits(1.0f);
    rs[D3DRS_STENCILFAIL] = D3DSTENCILOP_KEEP;
    rs[D3DRS_STENCILZFAIL] = D3DSTENCILOP_KEEP;
    rs[D3DRS_STENCILPASS] = D3DSTENCILOP_KEEP;
    rs[D3DRS_STENCILFUNC] = D3DCMP_ALWAYS;
    rs[D3DRS_STENCILMASK] = 0xFFFFFFFFu;
    rs[D3DRS_STENCILWRITEMASK] = 0xFFFFFFFFu;
    rs[D3DRS_TEXTUREFACTOR] = 0xFFFFFFFFu;
    rs[D3DRS_CLIPPING] = 1;
    rs[D3DRS_LIGHTING] = 1;
    rs[D3DRS_COLORVERTEX] = 1;
    rs[D3DRS_LOCALVIEWER] = 1;
    rs[D3DRS_DIFFUSEMATERIALSOURCE] = D3DMCS_COLOR1;
    rs[D3DRS_SPECULARMATERIALSOURCE] = D3DMCS_COLOR2;
    rs[D3DRS_SOFTWAREVERTEXPROCESSING] = 1;
    rs[D3DRS_POINTSIZE] = FloatBits(1.0f);
    rs[D3DRS_POINTSIZE_MIN] = FloatBits(0.0f);
    rs[D3DRS_POINTSIZE_MAX] = FloatBits(64.0f);
    rs[D3DRS_POINTSCALE_A] = FloatBits(1.0f);
    rs[D3DRS_MULTISAMPLEANTIALIAS] = 1;
    rs[D3DRS_MULTISAMPLEMASK] = 0xFFFFFFFFu;
    rs[D3DRS_PATCHSEGMENTS] = FloatBits(1.0f);
    rs[D3DRS_COLORWRITEENABLE] = 0xF;
    rs[D3DRS_BLENDOP] = D3DBLENDOP_ADD;
    rs[D3DRS_POSITIONORDER] = 3;  // cubic
    rs[D3DRS_NORMALORDER] = 1;    // linear

    // Every stage gets the same defaults, except that only stage 0 has active colour and alpha
    // operations.
    for (uint32_t s = 0; s < D3D_MAX_TEXTURE_STAGES; ++s) {
        uint32_t* ts = stageStates[s];
        std::memset(ts, 0, sizeof stageStates[s]);
        // Stage 0 modulates its texture with the vertex colour and takes the
        // texture's alpha; the stages above are off.
        ts[D3DTSS_COLOROP] = s == 0 ? D3DTOP_MODULATE : D3DTOP_DISABLE;
        ts[D3DTSS_COLORARG1] = D3DTA_TEXTURE;
        ts[D3DTSS_COLORARG2] = D3DTA_CURRENT;
        ts[D3DTSS_ALPHAOP] = s == 0 ? D3DTOP_SELECTARG1 : D3DTOP_DISABLE;
        ts[D3DTSS_ALPHAARG1] = D3DTA_TEXTURE;
        ts[D3DTSS_ALPHAARG2] = D3DTA_CURRENT;
        // Each stage reads, by default, the coordinate set with its own number.
        ts[D3DTSS_TEXCOORDINDEX] = s;
        ts[D3DTSS_ADDRESSU] = D3DTADDRESS_WRAP;
        ts[D3DTSS_ADDRESSV] = D3DTADDRESS_WRAP;
        ts[D3DTSS_ADDRESSW] = D3DTADDRESS_WRAP;
        ts[D3DTSS_MAGFILTER] = D3DTEXF_POINT;
        ts[D3DTSS_MINFILTER] = D3DTEXF_POINT;
        ts[D3DTSS_MIPFILTER] = D3DTEXF_NONE;
        ts[D3DTSS_MAXANISOTROPY] = 1;
        ts[D3DTSS_COLORARG0] = D3DTA_CURRENT;
        ts[D3DTSS_ALPHAARG0] = D3DTA_CURRENT;
        ts[D3DTSS_RESULTARG] = D3DTA_CURRENT;
        // Unbinding every texture matters: Shader_MakeKey treats a stage without a texture as
        // passing its input on.
        textures[s] = nullptr;
        textureTransforms[s] = Matrix_Identity();
    }
    // The three transforms start as identity, and the material starts all zero.
    world = view = projection = Matrix_Identity();
    std::memset(&material, 0, sizeof material);
    lights.Clear();
    // The viewport covers the full width and height with a depth range of 0 to 1.
    viewport = D3DVIEWPORT8{0, 0, width, height, 0.0f, 1.0f};
    fvf = 0;
    stream = nullptr;
    streamStride = 0;
    indices = nullptr;
    baseVertexIndex = 0;
}

// Offsets follow the Direct3D 8 FVF order: position, blend weights, normal, point size, diffuse,
// specular, then texture coordinates. Example: XYZ | NORMAL | DIFFUSE | TEX1 with two-component
// coordinates puts the normal at 12, diffuse at 24 and texture set 0 at 28, for a stride of 36.
FvfLayout Fvf_Decode(uint32_t fvf) {
    FvfLayout layout;
    uint32_t offset = 0;
    const uint32_t position = fvf & D3DFVF_POSITION_MASK;
    // A format with no position, or with the reserved bit set, returns a layout whose valid flag
    // is left at its default.
    if (position == 0 || (fvf & D3DFVF_RESERVED2)) return layout;
    // A pre-transformed position takes four floats, x, y, z and rhw, so 16 bytes.
    if (position == D3DFVF_XYZRHW) {
        layout.rhw = true;
        offset = 16;
    } else {
        // An untransformed position takes three floats; any blend weights follow it.
        offset = 12;
        // Each XYZBn position code sits two above the previous one, so XYZB1 gives (XYZB1 -
        // XYZRHW) / 2 = 1 weight and XYZB3 gives 3. Plain XYZ is below XYZB1 and gets none.
        if (position >= D3DFVF_XYZB1) layout.blendWeights = (position - D3DFVF_XYZRHW) / 2;
        offset += layout.blendWeights * 4;
    }
    if (fvf & D3DFVF_NORMAL) {
        layout.normal = static_cast<int>(offset);
        offset += 12;
    }
    if (fvf & D3DFVF_PSIZE) {
        layout.pointSize = static_cast<int>(offset);
        offset += 4;
    }
    if (fvf & D3DFVF_DIFFUSE) {
        layout.diffuse = static_cast<int>(offset);
        offset += 4;
    }
    if (fvf & D3DFVF_SPECULAR) {
        layout.specular = static_cast<int>(offset);
        offset += 4;
    }
    // The texture coordinate count comes from the TEXCOUNT bits.
    layout.texSets = (fvf & D3DFVF_TEXCOUNT_MASK) >> D3DFVF_TEXCOUNT_SHIFT;
    // More than 8 sets returns early with the count filled in but the layout not marked valid.
    if (layout.texSets > 8) return layout;
    // Each set has a 2-bit size code at bit 16 + 2 * set. Codes 0, 1, 2 and 3 mean 2, 3, 4 and 1
    // floats, which is why 1 comes last in this table.
    static const uint32_t kSetSizes[4] = {2, 3, 4, 1};
    for (uint32_t set = 0; set < layout.texSets; ++set) {
        layout.texOffset[set] = static_cast<int>(offset);
        // Example: a code of 1 for set 0 (bits 16 and 17) makes that set three floats, or 12
        // bytes.
        layout.texSize[set] = kSetSizes[(fvf >> (set * 2 + 16)) & 3];
        offset += layout.texSize[set] * 4;
    }
    // The stride is the offset just past the last element, so its value is complete only once
    // every set has been added.
    layout.stride = offset;
    layout.valid = true;
    return layout;
}

// The names are in the order of the constant groups and must match the array names that the shader
// builders pass to Names and Matrix.
const char* const kConstantGroupNames[GROUP_COUNT] = {"vsTransform", "vsMaterial", "vsGlobal",
                                                       "vsTexture",   "vsLights",   "fsConst"};

// Returns the first class whose size can hold the light count. The last class takes any count and
// is never compared. Example: with three classes of sizes 2, 8 and 32, five lights give class 1
// and forty lights give class 2.
uint32_t Shader_LightClass(uint32_t lights, const uint32_t (&classSizes)[kLightClassCount]) {
    for (uint32_t c = 0; c + 1 < kLightClassCount; ++c)
        if (lights <= classSizes[c]) return c;
    return kLightClassCount - 1;
}

namespace {

// The identity matrix is built once here for the byte comparison in Shader_MakeKey. Only a matrix
// with exactly 0.0f and 1.0f bit patterns compares equal to it.
const D3DMATRIX kIdentity = Matrix_Identity();

// Reports whether an operation reads the stage's texture, either through an argument or, for the
// texture-alpha blends, implicitly.
bool ReadsTexture(uint8_t op, uint8_t a0, uint8_t a1, uint8_t a2) {
    auto texture = [](uint8_t arg) { return (arg & D3DTA_SELECTMASK) == D3DTA_TEXTURE; };
    switch (op) {
    case D3DTOP_SELECTARG1: return texture(a1);
    case D3DTOP_SELECTARG2: return texture(a2);
    // These operations take the texture's alpha as their blend factor whatever their arguments
    // are.
    case D3DTOP_BLENDTEXTUREALPHA:
    case D3DTOP_BLENDTEXTUREALPHAPM: return true;
    // Only these two three-argument operations read arg0.
    case D3DTOP_MULTIPLYADD:
    case D3DTOP_LERP: return texture(a0) || texture(a1) || texture(a2);
    default: return texture(a1) || texture(a2);
    }
}

// Clears the arguments an operation ignores, so that leftovers cannot split otherwise identical
// keys.
void NormaliseArguments(uint8_t op, uint32_t stage, uint8_t* a0, uint8_t* a1, uint8_t* a2) {
    // Arg0 is kept only for MULTIPLYADD and LERP.
    if (op != D3DTOP_MULTIPLYADD && op != D3DTOP_LERP) *a0 = 0;
    if (op == D3DTOP_SELECTARG1) *a2 = 0;
    if (op == D3DTOP_SELECTARG2) *a1 = 0;
    // At stage 0 there is no earlier result, so current is replaced by diffuse. The complement and
    // alpha-replicate modifier bits are kept.
    if (stage == 0) {
        for (uint8_t* arg : {a0, a1, a2})
            if ((*arg & D3DTA_SELECTMASK) == D3DTA_CURRENT) *arg = static_cast<uint8_t>((*arg & ~D3DTA_SELECTMASK) | D3DTA_DIFFUSE);
    }
}

// Whether the alpha a draw leaves can matter: blending by source alpha,
// alpha testing, a back buffer that keeps alpha.
bool AlphaReachesThePixel(const uint32_t* rs, bool backBufferAlpha) {
    // These blend factors read the source alpha in either the source or the destination factor.
    auto sourceAlpha = [](uint32_t blend) {
        return blend == D3DBLEND_SRCALPHA || blend == D3DBLEND_INVSRCALPHA || blend == D3DBLEND_SRCALPHASAT ||
               blend == D3DBLEND_BOTHSRCALPHA || blend == D3DBLEND_BOTHINVSRCALPHA;
    };
    // Blending counts only when it is enabled.
    if (rs[D3DRS_ALPHABLENDENABLE] && (sourceAlpha(rs[D3DRS_SRCBLEND]) || sourceAlpha(rs[D3DRS_DESTBLEND]))) return true;
    // An ALWAYS alpha test cannot reject anything, so it does not count as reading alpha.
    if (rs[D3DRS_ALPHATESTENABLE] && rs[D3DRS_ALPHAFUNC] != D3DCMP_ALWAYS) return true;
    // A back buffer with alpha counts only if alpha writes are enabled in the colour write mask.
    return backBufferAlpha && (rs[D3DRS_COLORWRITEENABLE] & D3DCOLORWRITEENABLE_ALPHA);
}

// Whether a colour operation reads an alpha the cascade computed (of current
// or temp), rather than one of the texture or the vertex.
bool ColorReadsComputedAlpha(const ShaderStageKey& st) {
    // A current or temp argument counts as computed alpha here only when alpha-replicate is set on
    // it.
    auto computed = [](uint8_t arg) {
        const uint8_t which = arg & D3DTA_SELECTMASK;
        return (which == D3DTA_CURRENT || which == D3DTA_TEMP) && (arg & D3DTA_ALPHAREPLICATE);
    };
    // These variants read arg1's alpha implicitly, so any current or temp arg1 counts, modifiers
    // or not.
    auto computedSource = [](uint8_t arg) {
        const uint8_t which = arg & D3DTA_SELECTMASK;
        return which == D3DTA_CURRENT || which == D3DTA_TEMP;
    };
    // BLENDCURRENTALPHA always reads current.a, whatever its arguments.
    switch (st.colorOp) {
    case D3DTOP_BLENDCURRENTALPHA: return true;
    case D3DTOP_MODULATEALPHA_ADDCOLOR:
    case D3DTOP_MODULATECOLOR_ADDALPHA:
    case D3DTOP_MODULATEINVALPHA_ADDCOLOR:
    case D3DTOP_MODULATEINVCOLOR_ADDALPHA:
        if (computedSource(st.colorArg1)) return true;
        break;
    default: break;
    }
    // Otherwise, only an explicit alpha-replicate of a computed source reads computed alpha.
    return computed(st.colorArg0) || computed(st.colorArg1) || computed(st.colorArg2);
}

}  // namespace

// The key must hold exactly what the generated code depends on: everything else is zeroed or
// normalised so that states drawing the same way map to one program.
ShaderKey Shader_MakeKey(const DeviceState& state, const FvfLayout& layout, uint32_t lightClass,
                         bool backBufferAlpha) {
    ShaderKey key;
    // Zeroing the whole key clears padding and unused stages, so two keys built from the same
    // effective state are equal byte for byte.
    std::memset(&key, 0, sizeof key);
    const uint32_t* rs = state.renderStates;
    key.rhw = layout.rhw;
    // Pre-transformed vertices are neither lit nor fogged.
    key.lighting = !layout.rhw && rs[D3DRS_LIGHTING] != 0;
    // The light class is recorded only when lighting is on, so it cannot tell unlit keys apart.
    if (key.lighting) key.lightClass = static_cast<uint8_t>(lightClass);
    key.specular = rs[D3DRS_SPECULARENABLE] != 0;
    const uint32_t table = rs[D3DRS_FOGTABLEMODE];
    // Only the table fog modes from EXP to LINEAR give pixel fog, and only for untransformed
    // vertices. The value stored is the D3DFOGMODE itself, which the fragment shader reads back as
    // 1, 2 or 3.
    if (rs[D3DRS_FOGENABLE] && !layout.rhw && table >= D3DFOG_EXP && table <= D3DFOG_LINEAR)
        key.pixelFog = static_cast<uint8_t>(table);
    key.flat = rs[D3DRS_SHADEMODE] == D3DSHADE_FLAT;
    key.alphaTest = rs[D3DRS_ALPHATESTENABLE] != 0 && rs[D3DRS_ALPHAFUNC] != D3DCMP_ALWAYS;

    for (uint32_t s = 0; s < D3D_MAX_TEXTURE_STAGES; ++s) {
        const uint32_t* ts = state.stageStates[s];
        const uint32_t colorOp = ts[D3DTSS_COLOROP];
        // An unknown operation ends the cascade as a disabled stage does.
        if (colorOp <= D3DTOP_DISABLE || colorOp > D3DTOP_LERP) break;
        ShaderStageKey& stage = key.stages[s];
        stage.colorOp = static_cast<uint8_t>(colorOp);
        // The arguments are masked to their selector and modifier bits.
        stage.colorArg0 = static_cast<uint8_t>(ts[D3DTSS_COLORARG0] & 0x3F);
        stage.colorArg1 = static_cast<uint8_t>(ts[D3DTSS_COLORARG1] & 0x3F);
        stage.colorArg2 = static_cast<uint8_t>(ts[D3DTSS_COLORARG2] & 0x3F);
        const uint32_t alphaOp = ts[D3DTSS_ALPHAOP];
        // An alpha operation out of range is treated as disabled, but unlike a bad colour
        // operation it does not end the cascade.
        stage.alphaOp = static_cast<uint8_t>(alphaOp > D3DTOP_DISABLE && alphaOp <= D3DTOP_LERP ? alphaOp : D3DTOP_DISABLE);
        stage.alphaArg0 = static_cast<uint8_t>(ts[D3DTSS_ALPHAARG0] & 0x3F);
        stage.alphaArg1 = static_cast<uint8_t>(ts[D3DTSS_ALPHAARG1] & 0x3F);
        stage.alphaArg2 = static_cast<uint8_t>(ts[D3DTSS_ALPHAARG2] & 0x3F);
        // Only the selector bits decide whether the result goes to temp; everything else writes to
        // current.
        stage.resultTemp = (ts[D3DTSS_RESULTARG] & D3DTA_SELECTMASK) == D3DTA_TEMP;
        // A stage is textured when something is bound to it, whatever the vertex format holds.
        stage.textured = state.textures[s] != nullptr;
        // A stage without a texture passes on what it was given wherever its
        // operation would read the texture: what a previous user left in the
        // stage cannot change the result of a draw that binds nothing there.
        if (!stage.textured) {
            // The whole colour operation is replaced, so a stage that only modulates the texture
            // with diffuse becomes select current.
            if (ReadsTexture(stage.colorOp, stage.colorArg0, stage.colorArg1, stage.colorArg2)) {
                stage.colorOp = D3DTOP_SELECTARG1;
                stage.colorArg1 = D3DTA_CURRENT;
                stage.colorArg0 = stage.colorArg2 = 0;
            }
            if (stage.alphaOp != D3DTOP_DISABLE &&
                ReadsTexture(stage.alphaOp, stage.alphaArg0, stage.alphaArg1, stage.alphaArg2)) {
                stage.alphaOp = D3DTOP_SELECTARG1;
                stage.alphaArg1 = D3DTA_CURRENT;
                stage.alphaArg0 = stage.alphaArg2 = 0;
            }
        }
        // Arguments an operation does not read, and current at the first
        // stage (which is the diffuse colour there), do not change the code:
        // state a previous draw left in them must not give another program.
        NormaliseArguments(stage.colorOp, s, &stage.colorArg0, &stage.colorArg1, &stage.colorArg2);
        // With alpha off, all three alpha arguments are zeroed, since the fragment code passes
        // current.a on without reading them.
        if (stage.alphaOp != D3DTOP_DISABLE)
            NormaliseArguments(stage.alphaOp, s, &stage.alphaArg0, &stage.alphaArg1, &stage.alphaArg2);
        else
            stage.alphaArg0 = stage.alphaArg1 = stage.alphaArg2 = 0;
        if (stage.textured) {
            const uint32_t index = ts[D3DTSS_TEXCOORDINDEX];
            // The high 16 bits of the coordinate index select how coordinates are generated; a
            // value past COORD_REFLECTION falls back to passing them through.
            stage.coordGen = static_cast<uint8_t>((index >> 16) <= COORD_REFLECTION ? index >> 16 : 0u);
            // The low 16 bits name a vertex coordinate set. A set the format lacks becomes
            // kMissingCoordSet, and the vertex shader then feeds fixed coordinates.
            stage.coordSet = static_cast<uint8_t>((index & 0xFFFF) < layout.texSets ? index & 0xFFFF : kMissingCoordSet);
            const uint32_t flags = ts[D3DTSS_TEXTURETRANSFORMFLAGS];
            // An identity transform without the projection changes nothing
            // (materials leave the flags set after an environment map).
            const bool noOp = !(flags & D3DTTFF_PROJECTED) && std::memcmp(&state.textureTransforms[s], &kIdentity, 64) == 0;
            // Pre-transformed vertices never get a texture transform. A count outside 1 to 4,
            // including disabled, leaves transformCount at 0.
            if ((flags & 0xFF) >= D3DTTFF_COUNT1 && (flags & 0xFF) <= D3DTTFF_COUNT4 && !layout.rhw && !noOp) {
                stage.transformCount = static_cast<uint8_t>(flags & 0xFF);
                stage.projected = (flags & D3DTTFF_PROJECTED) != 0;
                // The input size matters only for coordinates read from the vertex, since it
                // decides how they are widened before the matrix is applied.
                if (stage.coordGen == COORD_PASS && stage.coordSet != kMissingCoordSet)
                    stage.coordSize = static_cast<uint8_t>(layout.texSize[stage.coordSet]);
            }
        }
        // stageCount ends one past the last stage that passed the checks.
        key.stageCount = static_cast<uint8_t>(s + 1);
    }
    // Where nothing reads the alpha the stages compute, how they compute it
    // makes no difference: one program serves every alpha setup (so the
    // program of an opaque material does not depend on the material drawn
    // before it). That program takes the diffuse alpha through the stages,
    // as a faded draw of the material does (which blends by it): the whole
    // and the faded draw of a material share one program, and a software
    // driver builds its vertex code once for both.
    bool alphaRead = AlphaReachesThePixel(rs, backBufferAlpha);
    // The scan stops as soon as one stage reads a computed alpha.
    for (uint32_t s = 0; s < key.stageCount && !alphaRead; ++s) alphaRead = ColorReadsComputedAlpha(key.stages[s]);
    // Example: a stage 0 setup of MODULATE texture with diffuse, with blending and alpha testing
    // off, has its alpha operation rewritten to select diffuse, whatever alpha setup the material
    // had.
    if (!alphaRead) {
        for (uint32_t s = 0; s < key.stageCount; ++s) {
            ShaderStageKey& st = key.stages[s];
            // Every stage but the first has its alpha disabled, so the fragment code passes stage
            // 0's diffuse alpha unchanged through the cascade.
            st.alphaOp = s == 0 ? D3DTOP_SELECTARG1 : D3DTOP_DISABLE;
            st.alphaArg0 = st.alphaArg2 = 0;
            st.alphaArg1 = D3DTA_DIFFUSE;  // read at the first stage only
        }
    }
    return key;
}

namespace {

// Converts a number to decimal text for splicing into GLSL.
std::string Str(uint32_t value) { return std::to_string(value); }

// The named vectors of a constants record, as elements of its uniform array.
template <typename Record>
std::string Names(const char* array, std::initializer_list<std::pair<const char*, size_t>> fields) {
    // The array holds one vec4 per 16 bytes of the record, so the record's size should be a
    // multiple of 16.
    std::string s = std::string("uniform vec4 ") + array + "[" + Str(sizeof(Record) / 16) + "];\n";
    // Each field becomes a macro for its element. Example: a field at byte 32 of record array a
    // gives "#define name a[2]". An offset that is not a multiple of 16 is truncated.
    for (const auto& [name, offset] : fields)
        s += std::string("#define ") + name + " " + array + "[" + Str(static_cast<uint32_t>(offset / 16)) + "]\n";
    return s;
}

// Builds a mat4 from four consecutive vec4 elements. GLSL's mat4 constructor takes each vec4 as a
// column, so the record must store the matrix column by column. Example: offset 64 in array a
// gives mat4(a[4 + 0], a[4 + 1], a[4 + 2], a[4 + 3]).
std::string Matrix(const char* array, size_t offset) {
    const std::string base = Str(static_cast<uint32_t>(offset / 16));
    std::string s = "mat4(";
    for (uint32_t i = 0; i < 4; ++i) s += std::string(i ? ", " : "") + array + "[" + base + " + " + Str(i) + "]";
    return s + ")";
}

// The specular varying is needed when specular is added at the end or when any stage argument
// selects it, even though lighting may not produce it.
bool UsesSpecular(const ShaderKey& key) {
    if (key.specular) return true;
    auto reads = [](uint8_t arg) { return (arg & D3DTA_SELECTMASK) == D3DTA_SPECULAR; };
    for (uint32_t i = 0; i < key.stageCount; ++i) {
        const ShaderStageKey& st = key.stages[i];
        if (reads(st.colorArg0) || reads(st.colorArg1) || reads(st.colorArg2) || reads(st.alphaArg0) ||
            reads(st.alphaArg1) || reads(st.alphaArg2))
            return true;
    }
    return false;
}
// Only textured stages with a transform read the texture matrix group, so the vsTexture array is
// declared only when one exists.
bool UsesTextureMatrices(const ShaderKey& key) {
    for (uint32_t i = 0; i < key.stageCount; ++i)
        if (key.stages[i].textured && key.stages[i].transformCount) return true;
    return false;
}
// Projected coordinates keep all four components for the divide in the fragment shader; the others
// need only two.
const char* TexType(const ShaderStageKey& st) { return st.projected ? "vec4" : "vec2"; }

// Emits a fog factor for the modes 1 (exp), 2 (exp squared) and 3 (linear). Any other mode value
// takes the exp-squared branch. The fog vector's y and w serve the linear form and z is the
// density.
std::string FogFactor(const char* mode, const char* z, const char* fog) {
    const std::string f = fog, Z = z;
    // Example: mode 1 with a density of 0.5 at depth 2 gives exp(-1), about 0.37; a factor of 1
    // means no fog.
    return std::string("(") + mode + " == 3.0 ? (" + f + ".y - " + Z + ") * " + f + ".w : " + mode + " == 1.0 ? exp(-" +
           f + ".z * " + Z + ") : exp(-(" + f + ".z * " + Z + ") * (" + f + ".z * " + Z + ")))";
}

}  // namespace

// The source is built only from the key and lightCapacity. It declares each uniform array, input
// and output that the key's features need, then emits main.
std::string Shader_VertexSource(const ShaderKey& key, uint32_t lightCapacity) {
    std::string s = "#version 330 core\n";
    // The transform record has no vector fields, only matrices, so it is named by the Matrix
    // macros below.
    s += Names<TransformConstants>("vsTransform", {});
    s += "#define worldViewProj " + Matrix("vsTransform", offsetof(TransformConstants, worldViewProj)) + "\n";
    s += "#define worldView " + Matrix("vsTransform", offsetof(TransformConstants, worldView)) + "\n";
    s += "#define normalMatrix " + Matrix("vsTransform", offsetof(TransformConstants, normalMatrix)) + "\n";
    s += Names<GlobalConstants>("vsGlobal", {{"globalAmbient", offsetof(GlobalConstants, ambient)},
                                             {"fog", offsetof(GlobalConstants, fog)},
                                             {"options", offsetof(GlobalConstants, options)},
                                             {"sources", offsetof(GlobalConstants, sources)},
                                             {"screen", offsetof(GlobalConstants, screen)},
                                             {"pixel", offsetof(GlobalConstants, pixel)},
                                             {"depthRange", offsetof(GlobalConstants, depth)}});
    // Material constants and the light block are declared only for lit keys, so an unlit program
    // does not reference them.
    if (key.lighting) {
        s += Names<MaterialConstants>("vsMaterial", {{"materialDiffuse", offsetof(MaterialConstants, diffuse)},
                                                     {"materialAmbient", offsetof(MaterialConstants, ambient)},
                                                     {"materialSpecular", offsetof(MaterialConstants, specular)},
                                                     {"materialEmissive", offsetof(MaterialConstants, emissive)}});
        // The lights live in a buffer of their own, sent when they change:
        // the other constants change with every draw, and GL sends a
        // program's plain uniforms all together.
        s += "layout(std140) uniform LightBlock {\n  vec4 vsLights[" +
             Str(1 + (kFixedPointLights + lightCapacity) * kLightVectors) + "];\n};\n";
    }
    // This must agree with UsesTextureMatrices, because the coordinate code below references
    // vsTexture only for transformed stages.
    if (UsesTextureMatrices(key)) s += Names<TextureConstants>("vsTexture", {});
    // Flat shading applies to the colour varyings on both sides, and the fragment builder must
    // make the same choice for them to link.
    const char* interp = key.flat ? "flat " : "";
    s += "in vec4 inPosition;\nin vec3 inNormal;\nin vec4 inDiffuse;\nin vec4 inSpecular;\n";
    // Vertex inputs are declared only for sets that some textured stage reads directly, as a
    // bitmask of set numbers.
    uint32_t sets = 0;
    for (uint32_t i = 0; i < key.stageCount; ++i)
        if (key.stages[i].textured && key.stages[i].coordGen == COORD_PASS && key.stages[i].coordSet != kMissingCoordSet)
            sets |= 1u << key.stages[i].coordSet;
    for (uint32_t i = 0; i < 8; ++i)
        if (sets & (1u << i)) s += "in vec4 inTex" + Str(i) + ";\n";
    // The same test in the fragment builder keeps vSpecular declared on both sides or on neither.
    const bool specularOut = UsesSpecular(key);
    s += std::string(interp) + "out vec4 vDiffuse;\n";
    if (specularOut) s += std::string(interp) + "out vec4 vSpecular;\n";
    // Pre-transformed vertices get no fog varying, matching the fragment side, which applies no
    // fog to them.
    if (!key.rhw) s += "out float vFog;\n";
    if (key.pixelFog) s += "out float vViewZ;\n";
    for (uint32_t i = 0; i < key.stageCount; ++i)
        if (key.stages[i].textured) s += std::string("out ") + TexType(key.stages[i]) + " vTex" + Str(i) + ";\n";
    if (key.lighting) {
        // A material colour, or the vertex colour standing in for it.
        s += "vec4 source(float which, vec4 material) {\n"
             "  return which == 1.0 ? inDiffuse : which == 2.0 ? inSpecular : material;\n}\n";
    }
    s += "void main() {\n";
    // Multiplying gl_Position by w makes the rasteriser divide it back out while still
    // interpolating the varyings by 1 / rhw.
    if (key.rhw) {
        // Screen pixels, y down, pixel centres on integers; rhw is 1 / w. The
        // depth is the depth buffer's value itself, whatever the viewport's range.
        s += "  float w = (inPosition.w > 0.0 && !isinf(inPosition.w)) ? 1.0 / inPosition.w : 1.0;\n"
             "  vec2 ndc = (inPosition.xy - screen.xy) * screen.zw - 1.0 + pixel.xy;\n"
             "  float z = (inPosition.z - depthRange.x) * depthRange.y * 2.0 - 1.0;\n"
             "  gl_Position = vec4(ndc.x, ndc.y * pixel.z, z, 1.0) * w;\n"
             "  vec3 viewPos = vec3(0.0);\n  vec3 normal = vec3(0.0);\n";
    } else {
        // Left-handed clip space with depth 0..w and y up becomes GL's clip
        // space with depth -w..w; rows are stored top first or bottom first.
        s += "  vec4 clip = worldViewProj * vec4(inPosition.xyz, 1.0);\n"
             "  gl_Position = vec4(clip.x + clip.w * pixel.x, (clip.w * pixel.y - clip.y) * pixel.z, "
             "2.0 * clip.z - clip.w, clip.w);\n"
             "  vec3 viewPos = (worldView * vec4(inPosition.xyz, 1.0)).xyz;\n"
             "  vec3 normal = mat3(normalMatrix) * inNormal;\n";
    }
    // Pixel fog takes the depth in view space, which is why viewPos must be computed on both
    // paths.
    if (key.pixelFog) s += "  vViewZ = viewPos.z;\n";
    if (key.lighting) {
        // Normalisation is switched by options.w; a zero normal is left as it is rather than
        // normalised to NaN.
        s += "  if (options.w != 0.0 && dot(normal, normal) > 0.0) normal = normalize(normal);\n"
             "  vec3 ambientSum = vec3(0.0), diffuseSum = vec3(0.0), specularSum = vec3(0.0);\n";
        // With local viewer off, the eye direction is a constant; otherwise it points from the
        // vertex to the eye.
        if (key.specular) s += "  vec3 toEye = options.z != 0.0 ? normalize(-viewPos) : vec3(0.0, 0.0, -1.0);\n";
        // The lights come grouped by type (directional, point, spot; the
        // counts in the first vector), one loop a type: each light runs only
        // the code of its own type, and the types stay constants.
        const std::string stride = Str(kLightVectors);
        // Builds the ambient, diffuse and optional specular contributions of one light at base b.
        // The att text multiplies each term; directional lights pass an empty one.
        auto accumulate = [&](const char* att) {
            // Each light uses six vectors: diffuse at b, position and range at b + 1, direction at
            // b + 2, attenuation (with the cosine of phi in w) at b + 3, ambient (with the cosine
            // of theta in w) at b + 4, specular at b + 5.
            std::string a = "    float nDotL = max(dot(normal, L), 0.0);\n"
                            "    ambientSum += vsLights[b + 4].rgb" + std::string(att) + ";\n"
                            "    diffuseSum += vsLights[b].rgb * nDotL" + att + ";\n";
            if (key.specular) {
                a += "    vec3 H = normalize(L + toEye);\n"
                     "    float nDotH = dot(normal, H);\n"
                     "    if (nDotL > 0.0 && nDotH > 0.0) specularSum += vsLights[b + 5].rgb * pow(nDotH, materialEmissive.w)" +
                     std::string(att) + ";\n";
            }
            return a;
        };
        // Beyond its range a point or spot light gives nothing.
        const std::string toLight = "    vec4 position = vsLights[b + 1], attenuation = vsLights[b + 3];\n"
                                    "    vec3 toLight = position.xyz - viewPos;\n"
                                    "    float d = length(toLight);\n"
                                    "    vec3 L = d > 0.0 ? toLight / d : vec3(0.0);\n"
                                    "    float att = d > position.w ? 0.0 : 1.0 / (attenuation.x + attenuation.y * d + attenuation.z * d * d);\n";
        // The point lights in the fixed places are lit without a loop or a
        // branch (a place left over adds nothing): their constants are read
        // at places known when the shader is built, where a place counted in
        // a loop could differ between vertices and a software rasterizer
        // reads it vertex by vertex.
        s += "  ivec4 lightCounts = ivec4(vsLights[0]);\n";
        // Each fixed place has a constant base of 1 + k * kLightVectors; vector 0 holds the light
        // counts.
        for (uint32_t k = 0; k < kFixedPointLights; ++k)
            s += "  {\n    const int b = " + Str(1 + k * kLightVectors) + ";\n" + toLight + accumulate(" * att") + "  }\n";
        // The point light loop starts counting at kFixedPointLights, so lightCounts.y includes the
        // fixed ones. Example: with two fixed places and a count of 5, the loop covers lights 2 to
        // 4. b carries on across the three loops, so the directional lights must follow the point
        // lights and the spot lights come last.
        s += "  int b = " + Str(1 + kFixedPointLights * kLightVectors) + ";\n"
             "  for (int i = " + Str(kFixedPointLights) + "; i < lightCounts.y; ++i, b += " + stride + ") {\n" + toLight +
             accumulate(" * att") + "  }\n"
             "  for (int i = 0; i < lightCounts.x; ++i, b += " + stride + ") {\n"
             "    vec3 L = -vsLights[b + 2].xyz;\n" + accumulate("") + "  }\n"
             "  for (int i = 0; i < lightCounts.z; ++i, b += " + stride + ") {\n" + toLight +
             "    vec4 direction = vsLights[b + 2];\n"
             "    float rho = dot(-direction.xyz, L), cosPhi = attenuation.w, cosTheta = vsLights[b + 4].w;\n"
             "    if (rho <= cosPhi) att = 0.0;\n"
             "    else if (rho <= cosTheta)\n"
             "      att *= pow(clamp((rho - cosPhi) / (cosTheta - cosPhi), 0.0, 1.0), direction.w);\n" +
             accumulate(" * att") + "  }\n";
        // sources picks, for each material colour, the material value or a vertex colour; the
        // diffuse alpha comes from that source.
        s += "  vec4 mDiffuse = source(sources.x, materialDiffuse);\n"
             "  vec4 mAmbient = source(sources.y, materialAmbient);\n"
             "  vec4 mEmissive = source(sources.w, materialEmissive);\n"
             "  vDiffuse = clamp(vec4(mEmissive.rgb + mAmbient.rgb * (globalAmbient.rgb + ambientSum) + "
             "mDiffuse.rgb * diffuseSum, mDiffuse.a), 0.0, 1.0);\n";
        // The specular alpha is always the vertex's own, because vertex fog mode 4 reads it as the
        // fog factor.
        if (specularOut)
            s += "  vSpecular = clamp(vec4(source(sources.z, materialSpecular).rgb * specularSum, inSpecular.a), 0.0, 1.0);\n";
    } else {
        // Unlit draws pass the vertex colours through unclamped.
        s += "  vDiffuse = inDiffuse;\n";
        if (specularOut) s += "  vSpecular = inSpecular;\n";
    }
    // The fog factor is clamped to 0 to 1, so a depth past the linear end gives full fog.
    if (!key.rhw) {
        // Vertex fog: 0 none, 1 to 3 the fog modes on view depth, 4 the vertex's own factor.
        s += "  float fogMode = options.x;\n"
             "  vFog = fogMode == 0.0 ? 1.0 : fogMode == 4.0 ? inSpecular.a : clamp(" +
             FogFactor("fogMode", "viewPos.z", "fog") + ", 0.0, 1.0);\n";
    }
    // One coordinate output per textured stage, numbered by stage rather than by coordinate set.
    for (uint32_t i = 0; i < key.stageCount; ++i) {
        const ShaderStageKey& st = key.stages[i];
        if (!st.textured) continue;
        std::string coord;
        // Generated coordinates use the view-space normal or position computed above; for
        // pre-transformed vertices those are zero.
        switch (st.coordGen) {
        case COORD_NORMAL: coord = "vec4(normal, 1.0)"; break;
        case COORD_POSITION: coord = "vec4(viewPos, 1.0)"; break;
        case COORD_REFLECTION: coord = "vec4(reflect(normalize(viewPos), normal), 1.0)"; break;
        default:
            // The missing set reads zero but keeps a 1 in z, the row that carries the translation
            // for two-component coordinates.
            if (st.coordSet == kMissingCoordSet) {
                // Missing coordinates read 0.
                coord = "vec4(0.0, 0.0, 1.0, 0.0)";
            } else {
                // Example: two-component coordinates (u, v) become (u, v, 1, 0), so the matrix's
                // third row adds its translation.
                const std::string in = "inTex" + Str(st.coordSet);
                // Coordinates are widened so that the row after the last one
                // given carries the texture transform's translation.
                switch (st.coordSize) {
                case 1: coord = "vec4(" + in + ".x, 1.0, 0.0, 0.0)"; break;
                case 2: coord = "vec4(" + in + ".xy, 1.0, 0.0)"; break;
                case 3: coord = "vec4(" + in + ".xyz, 1.0)"; break;
                default: coord = in; break;
                }
            }
            break;
        }
        // The texture matrix for stage i sits 64 bytes, one 4x4 float matrix, after the previous
        // one.
        if (st.transformCount)
            coord = "(" + Matrix("vsTexture", offsetof(TextureConstants, matrices) + i * 64) + " * " + coord + ")";
        // Unprojected coordinates keep only xy, matching TexType's vec2.
        s += "  vTex" + Str(i) + " = " + coord + (st.projected ? "" : ".xy") + ";\n";
    }
    s += "}\n";
    return s;
}

namespace {

// Turns a texture argument into a GLSL vec4 expression. A texture read on an untextured stage
// gives white, and an unknown selector reads current.
std::string StageArgument(uint8_t arg, uint32_t stage, bool textured) {
    std::string v;
    // Only the selector bits choose the source; the modifier bits are applied afterwards.
    switch (arg & D3DTA_SELECTMASK) {
    case D3DTA_DIFFUSE: v = "diffuse"; break;
    case D3DTA_CURRENT: v = "current"; break;
    case D3DTA_TEXTURE: v = textured ? "tex" + Str(stage) : "vec4(1.0)"; break;
    case D3DTA_TFACTOR: v = "textureFactor"; break;
    case D3DTA_SPECULAR: v = "specular"; break;
    case D3DTA_TEMP: v = "temp"; break;
    default: v = "current"; break;
    }
    // The complement is applied before the alpha-replicate, so both together give (1 - v).aaaa.
    if (arg & D3DTA_COMPLEMENT) v = "(vec4(1.0) - " + v + ")";
    // Example: diffuse with alpha-replicate becomes diffuse.aaaa, so the .rgb taken later carries
    // the alpha in all three channels.
    if (arg & D3DTA_ALPHAREPLICATE) v = v + ".aaaa";
    return v;
}

// Whether an operation keeps its result within 0..1 when its arguments are:
// every argument is (unsigned normalized textures, clamped vertex colours,
// the texture factor, earlier results), so these need no clamp.
bool KeepsUnitRange(uint8_t op) {
    // Example: ADD of 0.7 and 0.6 gives 1.3 and needs the clamp, while MODULATE of two values in 0
    // to 1 stays in range.
    switch (op) {
    case D3DTOP_ADD:
    case D3DTOP_ADDSIGNED:
    case D3DTOP_ADDSIGNED2X:
    case D3DTOP_SUBTRACT:
    case D3DTOP_ADDSMOOTH:
    case D3DTOP_MODULATE2X:
    case D3DTOP_MODULATE4X:
    case D3DTOP_BLENDTEXTUREALPHAPM:
    case D3DTOP_MODULATEALPHA_ADDCOLOR:
    case D3DTOP_MODULATECOLOR_ADDALPHA:
    case D3DTOP_MODULATEINVALPHA_ADDCOLOR:
    case D3DTOP_MODULATEINVCOLOR_ADDALPHA:
    case D3DTOP_DOTPRODUCT3:
    case D3DTOP_MULTIPLYADD: return false;
    default: return true;
    }
}

// Wraps the expression in a clamp only for the operations that can leave 0 to 1.
std::string Saturated(uint8_t op, const std::string& value) {
    return KeepsUnitRange(op) ? value : "clamp(" + value + ", 0.0, 1.0)";
}

// One texture operation on whole vectors; the caller takes .rgb or .a.
std::string StageOperation(uint8_t op, const std::string& a0, const std::string& a1, const std::string& a2,
                           uint32_t stage, bool textured) {
    // Without a texture, the texture-alpha blends use 1.0, which selects arg1 completely.
    const std::string texAlpha = textured ? "tex" + Str(stage) + ".a" : "1.0";
    // Arguments are vec4 expressions, and mix(a2, a1, f) gives a1 * f + a2 * (1 - f), following
    // the Direct3D blend order.
    switch (op) {
    case D3DTOP_SELECTARG1: return a1;
    case D3DTOP_SELECTARG2: return a2;
    case D3DTOP_MODULATE: return a1 + " * " + a2;
    case D3DTOP_MODULATE2X: return a1 + " * " + a2 + " * 2.0";
    case D3DTOP_MODULATE4X: return a1 + " * " + a2 + " * 4.0";
    case D3DTOP_ADD: return a1 + " + " + a2;
    case D3DTOP_ADDSIGNED: return a1 + " + " + a2 + " - vec4(0.5)";
    case D3DTOP_ADDSIGNED2X: return "(" + a1 + " + " + a2 + " - vec4(0.5)) * 2.0";
    case D3DTOP_SUBTRACT: return a1 + " - " + a2;
    case D3DTOP_ADDSMOOTH: return a1 + " + " + a2 + " - " + a1 + " * " + a2;
    case D3DTOP_BLENDDIFFUSEALPHA: return "mix(" + a2 + ", " + a1 + ", diffuse.a)";
    case D3DTOP_BLENDTEXTUREALPHA: return "mix(" + a2 + ", " + a1 + ", " + texAlpha + ")";
    case D3DTOP_BLENDFACTORALPHA: return "mix(" + a2 + ", " + a1 + ", textureFactor.a)";
    case D3DTOP_BLENDTEXTUREALPHAPM: return a1 + " + " + a2 + " * (1.0 - " + texAlpha + ")";
    case D3DTOP_BLENDCURRENTALPHA: return "mix(" + a2 + ", " + a1 + ", current.a)";
    case D3DTOP_MODULATEALPHA_ADDCOLOR: return a1 + " + " + a1 + ".aaaa * " + a2;
    case D3DTOP_MODULATECOLOR_ADDALPHA: return a1 + " * " + a2 + " + " + a1 + ".aaaa";
    case D3DTOP_MODULATEINVALPHA_ADDCOLOR: return a1 + " + (1.0 - " + a1 + ".a) * " + a2;
    case D3DTOP_MODULATEINVCOLOR_ADDALPHA: return "(vec4(1.0) - " + a1 + ") * " + a2 + " + " + a1 + ".aaaa";
    case D3DTOP_DOTPRODUCT3:
        return "vec4(dot((" + a1 + ".rgb - 0.5) * 2.0, (" + a2 + ".rgb - 0.5) * 2.0))";
    case D3DTOP_MULTIPLYADD: return a0 + " + " + a1 + " * " + a2;
    case D3DTOP_LERP: return "mix(" + a2 + ", " + a1 + ", " + a0 + ")";
    // Pre-modulation and bump mapping pass the first argument on.
    default: return a1;
    }
}

}  // namespace

// Declares the inputs that the vertex builder emits for the same key, runs the stages in order,
// then adds specular, applies fog and the alpha test.
std::string Shader_FragmentSource(const ShaderKey& key) {
    std::string s = "#version 330 core\n";
    // These field names must not clash with the vertex side's macros in ways that matter: fog is
    // defined in both programs but refers to a different array in each.
    s += Names<FragmentConstants>("fsConst", {{"fogColor", offsetof(FragmentConstants, fogColor)},
                                              {"textureFactor", offsetof(FragmentConstants, textureFactor)},
                                              {"fog", offsetof(FragmentConstants, fog)},
                                              {"alphaTest", offsetof(FragmentConstants, alphaTest)}});
    const char* interp = key.flat ? "flat " : "";
    // The same test as in the vertex builder, so the specular varying matches on both sides.
    const bool specularIn = UsesSpecular(key);
    s += std::string(interp) + "in vec4 vDiffuse;\n";
    if (specularIn) s += std::string(interp) + "in vec4 vSpecular;\n";
    if (!key.rhw) s += "in float vFog;\n";
    if (key.pixelFog) s += "in float vViewZ;\n";
    for (uint32_t i = 0; i < key.stageCount; ++i) {
        if (!key.stages[i].textured) continue;
        s += std::string("in ") + TexType(key.stages[i]) + " vTex" + Str(i) + ";\nuniform sampler2D sampler" + Str(i) + ";\n";
    }
    // current starts as the diffuse colour, which is why NormaliseArguments can treat current at
    // stage 0 as diffuse; temp starts at zero.
    s += "out vec4 fragColor;\nvoid main() {\n"
         "  vec4 diffuse = vDiffuse;\n" + std::string(specularIn ? "  vec4 specular = vSpecular;\n" : "") +
         "  vec4 current = diffuse;\n"
         "  vec4 temp = vec4(0.0);\n";
    // Each stage runs in its own block so that c and a can be redeclared without a clash.
    for (uint32_t i = 0; i < key.stageCount; ++i) {
        const ShaderStageKey& st = key.stages[i];
        const std::string n = Str(i);
        // Untextured stages sample nothing, and StageArgument turns their texture arguments into
        // white.
        if (st.textured) {
            std::string uv = "vTex" + n + ".xy";
            // The divide uses the last transformed component. Example: a count of 3 divides xy by
            // vTex[2]; with no transform, or a count below 2, nothing is divided.
            if (st.projected && st.transformCount >= 2)
                uv = "(vTex" + n + ".xy / vTex" + n + "[" + Str(st.transformCount - 1u) + "])";
            s += "  vec4 tex" + n + " = texture(sampler" + n + ", " + uv + ");\n";
        }
        // Writing to temp leaves current untouched for the next stage.
        const std::string target = st.resultTemp ? "temp" : "current";
        const std::string color = StageOperation(st.colorOp, StageArgument(st.colorArg0, i, st.textured),
                                                 StageArgument(st.colorArg1, i, st.textured),
                                                 StageArgument(st.colorArg2, i, st.textured), i, st.textured);
        // The colour is computed on whole vectors and only .rgb is kept.
        s += "  {\n    vec3 c = " + Saturated(st.colorOp, "(" + color + ").rgb") + ";\n";
        // A disabled alpha operation takes current.a, even when the result goes to temp.
        if (st.alphaOp != D3DTOP_DISABLE) {
            const std::string alpha = StageOperation(st.alphaOp, StageArgument(st.alphaArg0, i, st.textured),
                                                     StageArgument(st.alphaArg1, i, st.textured),
                                                     StageArgument(st.alphaArg2, i, st.textured), i, st.textured);
            s += "    float a = " + Saturated(st.alphaOp, "(" + alpha + ").a") + ";\n";
        } else {
            // A stage whose alpha is off passes the alpha it was given.
            s += "    float a = current.a;\n";
        }
        // Alpha and colour are computed in separate statements and joined here, so one stage's
        // colour cannot see its own new alpha.
        s += "    " + target + " = vec4(c, a);\n  }\n";
    }
    // Specular is added after every stage and clamped, so a texture stage never sees it unless it
    // is selected as an argument.
    if (key.specular) s += "  current.rgb = clamp(current.rgb + specular.rgb, 0.0, 1.0);\n";
    // Pixel fog uses a mode fixed when the shader is built, while vertex fog reads its mode from a
    // uniform.
    if (key.pixelFog) {
        const std::string mode = Str(key.pixelFog) + ".0";
        s += "  float f = clamp(" + FogFactor(mode.c_str(), "vViewZ", "fog") + ", 0.0, 1.0);\n"
             "  current.rgb = mix(fogColor.rgb, current.rgb, f);\n";
    } else if (!key.rhw) {
        // vFog is 1 when vertex fog is off, which leaves the colour unchanged.
        s += "  current.rgb = mix(fogColor.rgb, current.rgb, vFog);\n";
    }
    // Example: an alpha of 0.5 becomes floor(127.5 + 0.5) = 128 before the comparison. func 1
    // (NEVER) discards everything, and 8 (ALWAYS) or any unknown value passes.
    if (key.alphaTest) {
        // The function is D3DCMPFUNC, compared on the 8-bit alpha.
        s += "  float alpha8 = floor(current.a * 255.0 + 0.5), ref = alphaTest.x, func = alphaTest.y;\n"
             "  bool pass = func == 2.0 ? alpha8 < ref : func == 3.0 ? alpha8 == ref : func == 4.0 ? alpha8 <= ref :\n"
             "              func == 5.0 ? alpha8 > ref : func == 6.0 ? alpha8 != ref : func == 7.0 ? alpha8 >= ref :\n"
             "              func != 1.0;\n"
             "  if (!pass) discard;\n";
    }
    // The output keeps current's alpha as the cascade and the alpha rewrite in Shader_MakeKey left
    // it.
    s += "  fragColor = current;\n}\n";
    return s;
}
