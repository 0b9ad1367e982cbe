// Draw time: the device's state becomes a program, its constants, GL state,
// textures and a vertex layout, each rebuilt only when a change made it
// stale, and then one GL draw.

#include "platform/graphics/Renderer.h"

#include "platform/graphics/GraphicsDevice.h"

#include <SDL2/SDL.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cmath>
#include <cstring>

using namespace glfn;

namespace {

// Pixel centres sit on integer coordinates; edges through a centre belong
// to the pixel on their right or below (a subpixel step keeps ties away).
constexpr float kEdgeBias = 1.0f / 256.0f;

// Reinterprets the 32 bits of a state as a float, since states such as fog start and LOD bias keep
// float bit patterns in uint32 slots. memcpy avoids the aliasing that a pointer cast would need.
float FloatFromBits(uint32_t bits) {
    float value;
    std::memcpy(&value, &bits, sizeof value);
    return value;
}

// Splits an ARGB word into normalized RGBA floats with alpha last: 0x80FF0000 gives 1, 0, 0 and
// 128/255, about 0.502.
void ColorToFloats(D3DCOLOR c, float out[4]) {
    out[0] = static_cast<float>((c >> 16) & 0xFF) / 255.0f;
    out[1] = static_cast<float>((c >> 8) & 0xFF) / 255.0f;
    out[2] = static_cast<float>(c & 0xFF) / 255.0f;
    out[3] = static_cast<float>(c >> 24) / 255.0f;
}

void CopyColor(const D3DCOLORVALUE& c, float out[4]) {
    out[0] = c.r;
    out[1] = c.g;
    out[2] = c.b;
    out[3] = c.a;
}

// The compare values run from NEVER = 1 to ALWAYS = 8 in the table's order, so the index is cmp -
// 1. LESSEQUAL (4) picks kFunctions[3], GL_LEQUAL. Any value outside that range, including an
// unset 0, yields the caller's fallback.
GLenum CompareFunction(uint32_t cmp, GLenum fallback) {
    static const GLenum kFunctions[] = {GL_NEVER, GL_LESS, GL_EQUAL, GL_LEQUAL, GL_GREATER, GL_NOTEQUAL, GL_GEQUAL, GL_ALWAYS};
    return cmp >= D3DCMP_NEVER && cmp <= D3DCMP_ALWAYS ? kFunctions[cmp - 1] : fallback;
}

GLenum StencilOperation(uint32_t op) {
    // INCR and DECR wrap around.
    static const GLenum kOps[] = {GL_KEEP, GL_ZERO, GL_REPLACE, GL_INCR, GL_DECR, GL_INVERT, GL_INCR_WRAP, GL_DECR_WRAP};
    // An out-of-range operation keeps the stencil value instead of indexing past the eight
    // entries.
    return op >= D3DSTENCILOP_KEEP && op <= D3DSTENCILOP_DECR ? kOps[op - 1] : GL_KEEP;
}

GLenum BlendFactor(uint32_t blend, GLenum fallback) {
    static const GLenum kFactors[] = {GL_ZERO,      GL_ONE,           GL_SRC_COLOR, GL_ONE_MINUS_SRC_COLOR,
                                      GL_SRC_ALPHA, GL_ONE_MINUS_SRC_ALPHA, GL_DST_ALPHA, GL_ONE_MINUS_DST_ALPHA,
                                      GL_DST_COLOR, GL_ONE_MINUS_DST_COLOR, GL_SRC_ALPHA_SATURATE};
    // Uses the same 1-based lookup as CompareFunction. ApplyBlend overrides the result afterwards
    // for the two BOTH* source values.
    return blend >= D3DBLEND_ZERO && blend <= D3DBLEND_SRCALPHASAT ? kFactors[blend - 1] : fallback;
}

GLenum BlendEquation(uint32_t op) {
    static const GLenum kOps[] = {GL_FUNC_ADD, GL_FUNC_SUBTRACT, GL_FUNC_REVERSE_SUBTRACT, GL_MIN, GL_MAX};
    // An unknown operation blends by addition.
    return op >= D3DBLENDOP_ADD && op <= D3DBLENDOP_MAX ? kOps[op - 1] : GL_FUNC_ADD;
}

GLenum AddressMode(uint32_t mode) {
    static const GLenum kModes[] = {GL_REPEAT, GL_MIRRORED_REPEAT, GL_CLAMP_TO_EDGE, GL_CLAMP_TO_BORDER, GL_MIRRORED_REPEAT};
    // MIRRORONCE, the fifth entry, maps to plain mirrored repeat.
    return mode >= D3DTADDRESS_WRAP && mode <= D3DTADDRESS_MIRRORONCE ? kModes[mode - 1] : GL_REPEAT;
}

// What each render state makes stale when it changes; states not listed
// change nothing that is drawn.
struct RenderStateEffect {
    uint32_t state;
    // An OR of DIRTY_* bits. Each bit names one piece of derived draw state that must be rebuilt.
    uint32_t effects;
};
// Listing a state twice keeps only its last entry, because EffectTable assigns rather than ORs.
const RenderStateEffect kRenderStateEffects[] = {
    {D3DRS_ZENABLE, DIRTY_DEPTH},
    {D3DRS_ZFUNC, DIRTY_DEPTH},
    {D3DRS_ZWRITEENABLE, DIRTY_DEPTH},
    {D3DRS_FILLMODE, DIRTY_FILL},
    {D3DRS_SHADEMODE, DIRTY_KEY},
    {D3DRS_ALPHATESTENABLE, DIRTY_KEY},
    {D3DRS_ALPHAREF, DIRTY_FRAGMENT},
    {D3DRS_ALPHAFUNC, DIRTY_KEY | DIRTY_FRAGMENT},
    {D3DRS_SRCBLEND, DIRTY_BLEND | DIRTY_KEY},
    {D3DRS_DESTBLEND, DIRTY_BLEND | DIRTY_KEY},
    {D3DRS_BLENDOP, DIRTY_BLEND},
    {D3DRS_ALPHABLENDENABLE, DIRTY_BLEND | DIRTY_KEY},
    {D3DRS_CULLMODE, DIRTY_CULL},
    {D3DRS_DITHERENABLE, DIRTY_DITHER},
    {D3DRS_ZBIAS, DIRTY_BIAS},
    {D3DRS_COLORWRITEENABLE, DIRTY_COLOR_MASK | DIRTY_KEY},
    {D3DRS_STENCILENABLE, DIRTY_STENCIL},
    {D3DRS_STENCILFAIL, DIRTY_STENCIL},
    {D3DRS_STENCILZFAIL, DIRTY_STENCIL},
    {D3DRS_STENCILPASS, DIRTY_STENCIL},
    {D3DRS_STENCILFUNC, DIRTY_STENCIL},
    {D3DRS_STENCILREF, DIRTY_STENCIL},
    {D3DRS_STENCILMASK, DIRTY_STENCIL},
    {D3DRS_STENCILWRITEMASK, DIRTY_STENCIL},
    {D3DRS_LIGHTING, DIRTY_KEY | DIRTY_GLOBAL},
    {D3DRS_SPECULARENABLE, DIRTY_KEY},
    // Fog is a constant of the vertex shaders, except table fog.
    {D3DRS_FOGENABLE, DIRTY_GLOBAL},
    {D3DRS_FOGVERTEXMODE, DIRTY_GLOBAL},
    {D3DRS_FOGTABLEMODE, DIRTY_KEY},
    {D3DRS_FOGSTART, DIRTY_GLOBAL | DIRTY_FRAGMENT},
    {D3DRS_FOGEND, DIRTY_GLOBAL | DIRTY_FRAGMENT},
    {D3DRS_FOGDENSITY, DIRTY_GLOBAL | DIRTY_FRAGMENT},
    {D3DRS_FOGCOLOR, DIRTY_FRAGMENT},
    {D3DRS_TEXTUREFACTOR, DIRTY_FRAGMENT},
    {D3DRS_AMBIENT, DIRTY_GLOBAL},
    {D3DRS_COLORVERTEX, DIRTY_GLOBAL},
    {D3DRS_LOCALVIEWER, DIRTY_GLOBAL},
    {D3DRS_NORMALIZENORMALS, DIRTY_GLOBAL},
    {D3DRS_DIFFUSEMATERIALSOURCE, DIRTY_GLOBAL},
    {D3DRS_SPECULARMATERIALSOURCE, DIRTY_GLOBAL},
    {D3DRS_AMBIENTMATERIALSOURCE, DIRTY_GLOBAL},
    {D3DRS_EMISSIVEMATERIALSOURCE, DIRTY_GLOBAL},
};

// Expands the sparse list into an array indexed by state number during static initialisation, so a
// lookup is one load. Unlisted states stay 0.
struct EffectTable {
    uint32_t effects[D3DRS_COUNT] = {};
    EffectTable() {
        for (const RenderStateEffect& e : kRenderStateEffects) effects[e.state] = e.effects;
    }
};
const EffectTable kEffects;

}  // namespace

// Returns 0 for a state number past the table, so callers may pass any value without checking its
// range themselves.
uint32_t Renderer_RenderStateEffects(uint32_t state) { return state < D3DRS_COUNT ? kEffects.effects[state] : 0; }

namespace {

// Keys are zeroed before filling: their bytes hash as a whole.
size_t HashBytes(const void* data, size_t size) {
    // Hashes raw bytes, xoring each one in and then multiplying, so padding bytes count too. Equal
    // keys must therefore be memset to zero before their fields are set, as MakeDrawStateKey does.
    const auto* bytes = static_cast<const uint8_t*>(data);
    uint64_t hash = 14695981039346656037ull;
    for (size_t i = 0; i < size; ++i) hash = (hash ^ bytes[i]) * 1099511628211ull;
    return static_cast<size_t>(hash);
}

}  // namespace

size_t ShaderKeyHash::operator()(const ShaderKey& key) const { return HashBytes(&key, sizeof key); }

// This byte comparison matches HashBytes: two keys equal here hash the same, provided both were
// zeroed before they were filled.
bool ShaderKeyEqual::operator()(const ShaderKey& a, const ShaderKey& b) const {
    return std::memcmp(&a, &b, sizeof a) == 0;
}

size_t DrawStateKeyHash::operator()(const DrawStateKey& key) const { return HashBytes(&key, sizeof key); }

bool DrawStateKeyEqual::operator()(const DrawStateKey& a, const DrawStateKey& b) const {
    return std::memcmp(&a, &b, sizeof a) == 0;
}

// Returns a linked program or 0. On failure *log, when given, holds the info log of the first
// stage that failed, cut to 2047 characters, and the function's shaders and program are deleted.
GLuint Renderer_CompileProgram(const std::string& vertex, const std::string& fragment, std::string* log) {
    auto compile = [&](GLenum type, const std::string& source) -> GLuint {
        GLuint shader = glCreateShader(type);
        const char* text = source.c_str();
        glShaderSource(shader, 1, &text, nullptr);
        glCompileShader(shader);
        GLint ok = 0;
        glGetShaderiv(shader, GL_COMPILE_STATUS, &ok);
        if (!ok) {
            char buffer[2048] = {};
            glGetShaderInfoLog(shader, sizeof buffer - 1, nullptr, buffer);
            if (log) *log = buffer;
            glDeleteShader(shader);
            return 0;
        }
        return shader;
    };
    GLuint vs = compile(GL_VERTEX_SHADER, vertex);
    // A vertex failure returns before the fragment stage is compiled, so the log names only that
    // error.
    if (vs == 0) return 0;
    GLuint fs = compile(GL_FRAGMENT_SHADER, fragment);
    if (fs == 0) {
        glDeleteShader(vs);
        return 0;
    }
    GLuint program = glCreateProgram();
    glAttachShader(program, vs);
    glAttachShader(program, fs);
    static const char* kAttributes[] = {"inPosition", "inNormal", "inDiffuse", "inSpecular", "inTex0", "inTex1",
                                        "inTex2",     "inTex3",   "inTex4",    "inTex5",     "inTex6", "inTex7"};
    // Attribute locations take effect only at link time, so they are bound before glLinkProgram.
    // The slots that Draw enables must use these same indices, position at 0 through the eighth
    // coordinate set at 11.
    for (GLuint i = 0; i < sizeof kAttributes / sizeof kAttributes[0]; ++i) glBindAttribLocation(program, i, kAttributes[i]);
    // The shader's colour output goes to draw buffer 0.
    glBindFragDataLocation(program, 0, "fragColor");
    glLinkProgram(program);
    // A linked program keeps its attached shaders alive, so deleting them here only releases them
    // together with the program.
    glDeleteShader(vs);
    glDeleteShader(fs);
    GLint ok = 0;
    glGetProgramiv(program, GL_LINK_STATUS, &ok);
    if (!ok) {
        char buffer[2048] = {};
        glGetProgramInfoLog(program, sizeof buffer - 1, nullptr, buffer);
        if (log) *log = buffer;
        glDeleteProgram(program);
        return 0;
    }
    return program;
}

namespace {

// Depth testing is on for any ZENABLE other than FALSE, and an out-of-range ZFUNC tests with
// LEQUAL. The write mask is set in both branches, so it is already current when the test is turned
// back on.
void ApplyDepth(const uint32_t* rs) {
    if (rs[D3DRS_ZENABLE] != D3DZB_FALSE) {
        glEnable(GL_DEPTH_TEST);
        glDepthFunc(CompareFunction(rs[D3DRS_ZFUNC], GL_LEQUAL));
    } else {
        glDisable(GL_DEPTH_TEST);
    }
    glDepthMask(rs[D3DRS_ZWRITEENABLE] ? GL_TRUE : GL_FALSE);
}

// With the test off, the other stencil states are not applied. Every stencil state marks
// DIRTY_STENCIL, so turning the test on rewrites all of them.
void ApplyStencil(const uint32_t* rs) {
    if (rs[D3DRS_STENCILENABLE]) {
        glEnable(GL_STENCIL_TEST);
        // Only the low 8 bits of the reference are sent: a reference of 0x1FF is passed as 0xFF.
        glStencilFunc(CompareFunction(rs[D3DRS_STENCILFUNC], GL_ALWAYS), static_cast<GLint>(rs[D3DRS_STENCILREF] & 0xFF),
                      rs[D3DRS_STENCILMASK]);
        glStencilOp(StencilOperation(rs[D3DRS_STENCILFAIL]), StencilOperation(rs[D3DRS_STENCILZFAIL]),
                    StencilOperation(rs[D3DRS_STENCILPASS]));
        glStencilMask(rs[D3DRS_STENCILWRITEMASK]);
    } else {
        glDisable(GL_STENCIL_TEST);
    }
}

// When blending is off the function returns early and leaves the factors and equation as they were
// last set. Because the enable flag and the factors share DIRTY_BLEND, all of them are rewritten
// whenever blending is next turned on.
void ApplyBlend(const uint32_t* rs) {
    if (!rs[D3DRS_ALPHABLENDENABLE]) {
        glDisable(GL_BLEND);
        return;
    }
    glEnable(GL_BLEND);
    // Unknown source or destination factors fall back to ONE and ZERO, which pass the source
    // colour through unchanged.
    GLenum source = BlendFactor(rs[D3DRS_SRCBLEND], GL_ONE);
    GLenum dest = BlendFactor(rs[D3DRS_DESTBLEND], GL_ZERO);
    // The "both" factors set the destination from the source.
    if (rs[D3DRS_SRCBLEND] == D3DBLEND_BOTHSRCALPHA) {
        source = GL_SRC_ALPHA;
        dest = GL_ONE_MINUS_SRC_ALPHA;
    } else if (rs[D3DRS_SRCBLEND] == D3DBLEND_BOTHINVSRCALPHA) {
        source = GL_ONE_MINUS_SRC_ALPHA;
        dest = GL_SRC_ALPHA;
    }
    glBlendFunc(source, dest);
    glBlendEquation(BlendEquation(rs[D3DRS_BLENDOP]));
}

// Front faces wind clockwise on the screen. Rows stored top first turn the
// picture upside down for GL, which then sees them counter-clockwise.
void ApplyCull(const uint32_t* rs, bool rowsTopFirst) {
    // Example: when rows are stored bottom first, GL sees the screen winding as drawn, so
    // clockwise faces are front faces. CULL_CW then culls GL_FRONT, and NONE or any unlisted value
    // disables culling.
    glFrontFace(rowsTopFirst ? GL_CCW : GL_CW);
    switch (rs[D3DRS_CULLMODE]) {
    case D3DCULL_CW:
        glEnable(GL_CULL_FACE);
        glCullFace(GL_FRONT);
        break;
    case D3DCULL_CCW:
        glEnable(GL_CULL_FACE);
        glCullFace(GL_BACK);
        break;
    default: glDisable(GL_CULL_FACE); break;
    }
}

void ApplyFill(const uint32_t* rs) {
    static const GLenum kModes[] = {GL_POINT, GL_LINE, GL_FILL};
    const uint32_t mode = rs[D3DRS_FILLMODE];
    // FILLMODE values 1 to 3 select point, line and solid. Any other value fills solid.
    glPolygonMode(GL_FRONT_AND_BACK, mode >= D3DFILL_POINT && mode <= D3DFILL_SOLID ? kModes[mode - 1] : GL_FILL);
}

void ApplyColorMask(const uint32_t* rs) {
    const uint32_t write = rs[D3DRS_COLORWRITEENABLE];
    glColorMask((write & D3DCOLORWRITEENABLE_RED) != 0, (write & D3DCOLORWRITEENABLE_GREEN) != 0,
                (write & D3DCOLORWRITEENABLE_BLUE) != 0, (write & D3DCOLORWRITEENABLE_ALPHA) != 0);
}

void ApplyDither(const uint32_t* rs) {
    if (rs[D3DRS_DITHERENABLE]) glEnable(GL_DITHER);
    else glDisable(GL_DITHER);
}

void ApplyBias(const uint32_t* rs) {
    if (rs[D3DRS_ZBIAS] != 0) {
        glEnable(GL_POLYGON_OFFSET_FILL);
        // The bias is used only as offset units. It is clamped to 16 and negated, so ZBIAS 20
        // gives glPolygonOffset(0, -16).
        glPolygonOffset(0.0f, -static_cast<float>(std::min(rs[D3DRS_ZBIAS], 16u)));
    } else {
        glDisable(GL_POLYGON_OFFSET_FILL);
    }
}

// Rewrites every sampler parameter of one stage from its stage states. Draw calls this only for
// stages whose sampler bit is dirty.
void ApplySampler(GLuint sampler, const uint32_t* ts) {
    const uint32_t mag = ts[D3DTSS_MAGFILTER], min = ts[D3DTSS_MINFILTER], mip = ts[D3DTSS_MIPFILTER];
    glSamplerParameteri(sampler, GL_TEXTURE_MAG_FILTER, mag >= D3DTEXF_LINEAR ? GL_LINEAR : GL_NEAREST);
    GLenum minFilter;
    const bool linear = min >= D3DTEXF_LINEAR;
    // MINFILTER chooses linear or nearest sampling within a level, and MIPFILTER chooses how
    // levels are used. A linear MIN with a POINT MIP gives GL_LINEAR_MIPMAP_NEAREST, and any MIP
    // value other than NONE or POINT blends between levels.
    if (mip == D3DTEXF_NONE) minFilter = linear ? GL_LINEAR : GL_NEAREST;
    else if (mip == D3DTEXF_POINT) minFilter = linear ? GL_LINEAR_MIPMAP_NEAREST : GL_NEAREST_MIPMAP_NEAREST;
    else minFilter = linear ? GL_LINEAR_MIPMAP_LINEAR : GL_NEAREST_MIPMAP_LINEAR;
    glSamplerParameteri(sampler, GL_TEXTURE_MIN_FILTER, static_cast<GLint>(minFilter));
    // Anisotropy applies only when either filter asks for it, with MAXANISOTROPY clamped to 1..16.
    // Otherwise the value 1 leaves it off.
    const float anisotropy = (min == D3DTEXF_ANISOTROPIC || mag == D3DTEXF_ANISOTROPIC)
                                 ? static_cast<float>(std::clamp(ts[D3DTSS_MAXANISOTROPY], 1u, 16u))
                                 : 1.0f;
    glSamplerParameterf(sampler, GL_TEXTURE_MAX_ANISOTROPY, anisotropy);
    glSamplerParameteri(sampler, GL_TEXTURE_WRAP_S, static_cast<GLint>(AddressMode(ts[D3DTSS_ADDRESSU])));
    glSamplerParameteri(sampler, GL_TEXTURE_WRAP_T, static_cast<GLint>(AddressMode(ts[D3DTSS_ADDRESSV])));
    glSamplerParameterf(sampler, GL_TEXTURE_LOD_BIAS, FloatFromBits(ts[D3DTSS_MIPMAPLODBIAS]));
    // MAXMIPLEVEL is an integer level used as the smallest LOD, so a value of 2 keeps sampling at
    // level 2 or at smaller mips.
    glSamplerParameterf(sampler, GL_TEXTURE_MIN_LOD, static_cast<float>(ts[D3DTSS_MAXMIPLEVEL]));
    float border[4];
    ColorToFloats(ts[D3DTSS_BORDERCOLOR], border);
    glSamplerParameterfv(sampler, GL_TEXTURE_BORDER_COLOR, border);
}

// Builds the three transform matrices in row-vector order, world first, then view, then
// projection. Draw runs it on each DIRTY_TRANSFORM.
void FillTransform(const DeviceState& state, TransformConstants* c) {
    const D3DMATRIX worldView = Matrix_Multiply(state.world, state.view);
    const D3DMATRIX worldViewProj = Matrix_Multiply(worldView, state.projection);
    const D3DMATRIX normal = Matrix_NormalMatrix(worldView);
    // Row-vector matrices upload unchanged: GL reads them as the transposes
    // that multiply column vectors.
    std::memcpy(c->worldViewProj, &worldViewProj, 64);
    std::memcpy(c->worldView, &worldView, 64);
    std::memcpy(c->normalMatrix, &normal, 64);
}

void FillMaterial(const DeviceState& state, MaterialConstants* c) {
    CopyColor(state.material.Diffuse, c->diffuse);
    CopyColor(state.material.Ambient, c->ambient);
    CopyColor(state.material.Specular, c->specular);
    CopyColor(state.material.Emissive, c->emissive);
    // The emissive alpha slot carries the specular power, so the power needs no vector of its own.
    c->emissive[3] = state.material.Power;
}

// Packs start, end, density and the reciprocal of end minus start: start 10 and end 50 give 1/40 =
// 0.025.
void FillFog(const uint32_t* rs, float fog[4]) {
    const float start = FloatFromBits(rs[D3DRS_FOGSTART]), end = FloatFromBits(rs[D3DRS_FOGEND]);
    fog[0] = start;
    fog[1] = end;
    fog[2] = FloatFromBits(rs[D3DRS_FOGDENSITY]);
    // Equal start and end make the fog a step at that depth.
    fog[3] = end != start ? 1.0f / (end - start) : 1e30f;
}

// Fills the vertex-stage global group from render states, the vertex layout and the viewport. The
// layout is passed in because the fog mode and the material sources depend on which components
// each vertex carries.
void FillGlobal(const DeviceState& state, const DeviceRenderer& r, const FvfLayout& layout, GlobalConstants* c) {
    const uint32_t* rs = state.renderStates;
    ColorToFloats(rs[D3DRS_AMBIENT], c->ambient);
    // Ambient alpha is forced to 0, whatever the state's alpha byte is.
    c->ambient[3] = 0.0f;
    FillFog(rs, c->fog);
    // Vertex fog: a mode on view depth, else the vertex's own factor in its
    // specular alpha; table fog (per pixel) takes precedence.
    float fogMode = 0.0f;
    const uint32_t table = rs[D3DRS_FOGTABLEMODE], vertex = rs[D3DRS_FOGVERTEXMODE];
    // Pretransformed (rhw) vertices never take vertex fog. Example: with FOGENABLE on, table mode
    // NONE and vertex mode LINEAR (3), fogMode is 3. With vertex mode NONE and a specular colour
    // in the layout, it is 4.
    if (rs[D3DRS_FOGENABLE] && !layout.rhw && !(table >= D3DFOG_EXP && table <= D3DFOG_LINEAR)) {
        if (vertex >= D3DFOG_EXP && vertex <= D3DFOG_LINEAR) fogMode = static_cast<float>(vertex);
        else if (layout.specular >= 0) fogMode = 4.0f;
    }
    c->options[0] = fogMode;
    c->options[1] = 0.0f;
    c->options[2] = rs[D3DRS_LOCALVIEWER] ? 1.0f : 0.0f;
    c->options[3] = rs[D3DRS_NORMALIZENORMALS] ? 1.0f : 0.0f;
    // A vertex colour stands in for a material colour only when the vertex has it.
    auto source = [&](uint32_t value) {
        // With COLORVERTEX off, every source is 0, meaning the material's own colour.
        if (rs[D3DRS_COLORVERTEX] == 0) return 0.0f;
        if (value == D3DMCS_COLOR1 && layout.diffuse >= 0) return 1.0f;
        if (value == D3DMCS_COLOR2 && layout.specular >= 0) return 2.0f;
        return 0.0f;
    };
    c->sources[0] = source(rs[D3DRS_DIFFUSEMATERIALSOURCE]);
    c->sources[1] = source(rs[D3DRS_AMBIENTMATERIALSOURCE]);
    c->sources[2] = source(rs[D3DRS_SPECULARMATERIALSOURCE]);
    c->sources[3] = source(rs[D3DRS_EMISSIVEMATERIALSOURCE]);
    const D3DVIEWPORT8& vp = state.viewport;
    c->screen[0] = static_cast<float>(vp.X);
    c->screen[1] = static_cast<float>(vp.Y);
    // Scale factors from a pixel offset within the viewport to the -1..1 range. A 640-wide
    // viewport gives 2/640 = 0.003125 per pixel.
    c->screen[2] = 2.0f / static_cast<float>(vp.Width);
    c->screen[3] = 2.0f / static_cast<float>(vp.Height);
    // Half a pixel in those units, shrunk by the edge bias: for width 640 this is (1 - 2/256) /
    // 640, about 0.00155. pixel[2] is the sign applied to y: +1 when rows are stored top first, -1
    // otherwise.
    c->pixel[0] = (1.0f - 2.0f * kEdgeBias) / static_cast<float>(vp.Width);
    c->pixel[1] = (1.0f - 2.0f * kEdgeBias) / static_cast<float>(vp.Height);
    c->pixel[2] = r.rowsTopFirst ? 1.0f : -1.0f;
    c->pixel[3] = 0.0f;
    c->depth[0] = vp.MinZ;
    // Equal MinZ and MaxZ store 0 here instead of dividing by zero.
    c->depth[1] = vp.MaxZ != vp.MinZ ? 1.0f / (vp.MaxZ - vp.MinZ) : 0.0f;
    c->depth[2] = c->depth[3] = 0.0f;
}

// The counts of enabled directional, point and spot lights, then the
// lights grouped by type, in index order within a type: point lights first,
// in the fixed places and after them (places left over hold a light that
// reaches nothing), then directional, then spot; in view space:
// lights are given in world space and lit in view space. A light is turned
// into view space again only when it or the view changed. False when the
// block came out as it was (a light set switched off and on again between
// two draws): the programs keep what they were sent.
bool FillLights(const DeviceState& state, DeviceRenderer& r) {
    // The last light class size caps how many lights are sent. Enabled lights beyond that cap are
    // dropped in enabled order.
    const uint32_t capacity = r.lightClassSizes[kLightClassCount - 1];
    const uint32_t count = std::min<uint32_t>(static_cast<uint32_t>(state.lights.enabled.size()), capacity);
    const D3DMATRIX& v = state.view;
    // The first 64 lights of each type are sorted into fixed arrays without allocating. The spill
    // vector grows only past 64 lights of one type.
    const LightSlot* slots[3][64];
    std::vector<const LightSlot*> spill[3];
    uint32_t perType[3] = {};
    for (uint32_t i = 0; i < count; ++i) {
        const LightSlot* slot = state.lights.Find(state.lights.enabled[i]);
        // Type 0 is directional, 1 is point, and 2 is any other type. The header counts follow
        // this order: 2 directional lights and 1 point light give {2, 1, 0, 3}.
        const uint32_t t = slot->light.Type == D3DLIGHT_DIRECTIONAL ? 0 : slot->light.Type == D3DLIGHT_POINT ? 1 : 2;
        if (perType[t] < 64) slots[t][perType[t]] = slot;
        else spill[t].push_back(slot);
        ++perType[t];
    }
    std::array<float, 4> header = {static_cast<float>(perType[0]), static_cast<float>(perType[1]),
                                   static_cast<float>(perType[2]), static_cast<float>(count)};
    // Point lights fill the first kFixedPointLights places, and kNowhere fills any left over. With
    // kFixedPointLights = F, one point light and two directional lights take F + 2 places: a count
    // of 3 plus F minus 1.
    const uint32_t fixedUsed = std::min(perType[1], kFixedPointLights);
    const size_t vectors = 1 + static_cast<size_t>(count + kFixedPointLights - fixedUsed) * kLightVectors;
    // A change in count, size or header forces a full rewrite. The size test comes before
    // r.lights[0], so an empty vector is never indexed.
    bool changed = r.lightCount != count || r.lights.size() != vectors || r.lights[0] != header;
    r.lights.resize(vectors);
    r.lights[0] = header;
    r.lightCount = count;
    auto place = [&](uint32_t at, const LightConstants& c) {
        void* target = &r.lights[1 + at * kLightVectors];
        // Once anything differs, later places are copied without comparing.
        if (!changed && std::memcmp(target, c.v, sizeof c.v) == 0) return;
        std::memcpy(target, c.v, sizeof c.v);
        changed = true;
    };
    // Beyond its range (negative) from everywhere: no light and no division by zero.
    static const LightConstants kNowhere = {{{0, 0, 0, 0}, {0, 0, 0, -1}, {0, 0, 0, 0}, {1, 0, 0, 0}, {0, 0, 0, 0}, {0, 0, 0, 0}}};
    // Unused fixed places are reset on every call, because an earlier call may have left a real
    // light there.
    for (uint32_t at = fixedUsed; at < kFixedPointLights; ++at) place(at, kNowhere);
    uint32_t at = 0;
    for (const uint32_t t : {1u, 0u, 2u})
        for (uint32_t k = 0; k < perType[t]; ++k, ++at) {
            // The first directional or spot light jumps past the fixed point places, even when
            // fewer point lights filled them.
            if (t != 1) at = std::max(at, kFixedPointLights);
            const LightSlot& slot = k < 64 ? *slots[t][k] : *spill[t][k - 64];
            LightConstants& out = slot.view;
            // slot.view is rebuilt only when its stamp differs from r.viewVersion. Stamping it
            // afterwards lets later draws reuse the result.
            if (slot.viewVersion != r.viewVersion) {
                const D3DLIGHT8& l = slot.light;
                CopyColor(l.Diffuse, out.v[0]);
                out.v[0][3] = static_cast<float>(l.Type);
                const float px = l.Position.x, py = l.Position.y, pz = l.Position.z;
                // The position is multiplied by the view matrix as a row vector with w = 1, so the
                // fourth row's translation is added.
                out.v[1][0] = px * v.m[0][0] + py * v.m[1][0] + pz * v.m[2][0] + v.m[3][0];
                out.v[1][1] = px * v.m[0][1] + py * v.m[1][1] + pz * v.m[2][1] + v.m[3][1];
                out.v[1][2] = px * v.m[0][2] + py * v.m[1][2] + pz * v.m[2][2] + v.m[3][2];
                out.v[1][3] = l.Range;
                const float dx = l.Direction.x, dy = l.Direction.y, dz = l.Direction.z;
                float d[3] = {dx * v.m[0][0] + dy * v.m[1][0] + dz * v.m[2][0], dx * v.m[0][1] + dy * v.m[1][1] + dz * v.m[2][1],
                              dx * v.m[0][2] + dy * v.m[1][2] + dz * v.m[2][2]};
                const float length = std::sqrt(d[0] * d[0] + d[1] * d[1] + d[2] * d[2]);
                // The direction uses only the upper 3x3 part, with no translation, and is
                // renormalised. A zero direction stays zero instead of dividing by zero.
                for (int c = 0; c < 3; ++c) out.v[2][c] = length > 0.0f ? d[c] / length : 0.0f;
                out.v[2][3] = l.Falloff;
                out.v[3][0] = l.Attenuation0;
                out.v[3][1] = l.Attenuation1;
                out.v[3][2] = l.Attenuation2;
                // Phi and Theta are full cone angles, so the cosines of their halves are stored: a
                // Phi of pi/2 gives cos(pi/4), about 0.707.
                out.v[3][3] = std::cos(l.Phi * 0.5f);
                CopyColor(l.Ambient, out.v[4]);
                out.v[4][3] = std::cos(l.Theta * 0.5f);
                CopyColor(l.Specular, out.v[5]);
                out.v[5][3] = 0.0f;
                slot.viewVersion = r.viewVersion;
            }
            place(at, out);
        }
    return changed;
}

// Fills the fragment-stage group: fog colour, texture factor, the same fog parameters as the
// vertex group, and the alpha test's reference and function.
void FillFragment(const DeviceState& state, FragmentConstants* f) {
    const uint32_t* rs = state.renderStates;
    ColorToFloats(rs[D3DRS_FOGCOLOR], f->fogColor);
    ColorToFloats(rs[D3DRS_TEXTUREFACTOR], f->textureFactor);
    FillFog(rs, f->fog);
    // The reference keeps only its low byte, on the 0..255 scale, so 0x1C0 becomes 192. The
    // function is passed as its raw compare value.
    f->alphaTest[0] = static_cast<float>(rs[D3DRS_ALPHAREF] & 0xFF);
    f->alphaTest[1] = static_cast<float>(rs[D3DRS_ALPHAFUNC]);
    f->alphaTest[2] = f->alphaTest[3] = 0.0f;
}

// Converts a primitive count into GL vertices: 4 triangles need 4 + 2 = 6 vertices as a strip and
// 12 as a list. An unknown type returns false and leaves the outputs untouched.
bool PrimitiveVertices(D3DPRIMITIVETYPE type, uint32_t count, GLenum* mode, uint32_t* vertices) {
    switch (type) {
    case D3DPT_POINTLIST: *mode = GL_POINTS; *vertices = count; return true;
    case D3DPT_LINELIST: *mode = GL_LINES; *vertices = count * 2; return true;
    case D3DPT_LINESTRIP: *mode = GL_LINE_STRIP; *vertices = count + 1; return true;
    case D3DPT_TRIANGLELIST: *mode = GL_TRIANGLES; *vertices = count * 3; return true;
    case D3DPT_TRIANGLESTRIP: *mode = GL_TRIANGLE_STRIP; *vertices = count + 2; return true;
    case D3DPT_TRIANGLEFAN: *mode = GL_TRIANGLE_FAN; *vertices = count + 2; return true;
    default: return false;
    }
}

}  // namespace

namespace {

// Shared by every device in the process, these count only builds made during real draws. Relaxed
// ordering suffices because they are only read as totals.
std::atomic<uint32_t> g_ProgramsBuiltInDrawsInProcess{0};
std::atomic<uint32_t> g_DrawStatesBuiltInDrawsInProcess{0};

// Zero is excluded. 64 passes, and 48 fails because 48 & 47 is 32.
bool PowerOfTwo(uint32_t n) { return n != 0 && (n & (n - 1)) == 0; }

// Points, lines and triangles each take code of their own.
uint32_t PrimitiveKind(GLenum mode) {
    // Strips share a kind with their list forms, and any mode other than points or lines counts as
    // triangles.
    switch (mode) {
    case GL_POINTS: return 1;
    case GL_LINES:
    case GL_LINE_STRIP: return 2;
    default: return 3;
    }
}

// Gathers everything a draw's GL state depends on into a zeroed key. Draw inserts the key into
// r.drawStates only to count combinations first seen during real draws.
DrawStateKey MakeDrawStateKey(const DeviceState& state, const DeviceRenderer& r, uint32_t target) {
    DrawStateKey key;
    std::memset(&key, 0, sizeof key);
    const uint32_t* rs = state.renderStates;
    key.program = r.currentKey;
    key.fvf = state.fvf;
    key.target = target;
    // Bit 0 enables the test, ZFUNC starts at bit 1 and the write flag sits at bit 8, so a
    // disabled test with writes on still differs from one with writes off.
    if (rs[D3DRS_ZENABLE] != D3DZB_FALSE) key.depth = 1 | rs[D3DRS_ZFUNC] << 1;
    key.depth |= (rs[D3DRS_ZWRITEENABLE] ? 1u : 0u) << 8;
    if (rs[D3DRS_STENCILENABLE]) {
        key.stencil[0] = 1 | rs[D3DRS_STENCILFUNC] << 1;
        key.stencil[1] = rs[D3DRS_STENCILFAIL] | rs[D3DRS_STENCILZFAIL] << 8 | rs[D3DRS_STENCILPASS] << 16;
        key.stencil[2] = (rs[D3DRS_STENCILMASK] & 0xFF) | (rs[D3DRS_STENCILWRITEMASK] & 0xFF) << 8;
    }
    if (rs[D3DRS_ALPHABLENDENABLE])
        key.blend[0] = 1 | rs[D3DRS_SRCBLEND] << 1 | rs[D3DRS_DESTBLEND] << 9 | rs[D3DRS_BLENDOP] << 17;
    key.blend[1] = rs[D3DRS_COLORWRITEENABLE] & 0xF;
    key.raster = rs[D3DRS_FILLMODE] | (rs[D3DRS_ZBIAS] != 0 ? 1u : 0u) << 8;
    for (uint32_t s = 0; s < D3D_MAX_TEXTURE_STAGES; ++s) {
        const PlatformTexture* texture = state.textures[s];
        // Stages the program does not sample, or that have no texture with levels, stay all zero,
        // so their leftover stage states do not split keys.
        if (!key.program.stages[s].textured || texture == nullptr || texture->levels.empty()) continue;
        const uint32_t* ts = state.stageStates[s];
        DrawStateKey::Stage& stage = key.stages[s];
        stage.format = static_cast<uint32_t>(texture->format) | (texture->compressed ? 1u : 0u) << 31;
        const PlatformTexture::Level& top = texture->levels[0];
        // Bit 0 marks a power-of-two top level and bit 1 a mipmapped texture.
        stage.shape = (PowerOfTwo(top.width) && PowerOfTwo(top.height) ? 1u : 0u) | (texture->levels.size() > 1 ? 2u : 0u);
        const bool anisotropic = ts[D3DTSS_MINFILTER] == D3DTEXF_ANISOTROPIC || ts[D3DTSS_MAGFILTER] == D3DTEXF_ANISOTROPIC;
        // Each filter takes four bits: min 2, mag 2 and mip 1 pack to 0x122. The clamped
        // anisotropy joins from bit 12, only when it is used.
        stage.filters = ts[D3DTSS_MINFILTER] | ts[D3DTSS_MAGFILTER] << 4 | ts[D3DTSS_MIPFILTER] << 8 |
                        (anisotropic ? std::clamp(ts[D3DTSS_MAXANISOTROPY], 1u, 16u) : 0u) << 12;
        // Only whether a LOD bias or a max mip level is set is recorded, not its value.
        stage.address = ts[D3DTSS_ADDRESSU] | ts[D3DTSS_ADDRESSV] << 4 | (ts[D3DTSS_MIPMAPLODBIAS] != 0 ? 1u : 0u) << 8 |
                        (ts[D3DTSS_MAXMIPLEVEL] != 0 ? 1u : 0u) << 9;
    }
    return key;
}

// Returns the cached program for the key, or compiles and prepares a new one. A failed compile is
// logged and not cached, so the same key is tried again at the next draw that needs it.
DeviceRenderer::Program* FindProgram(DeviceRenderer& r, const ShaderKey& key) {
    auto found = r.programs.find(key);
    if (found != r.programs.end()) return &found->second;
    const auto start = std::chrono::steady_clock::now();
    // The vertex shader is generated for the light capacity of the key's class.
    const uint32_t capacity = r.lightClassSizes[key.lightClass];
    std::string log;
    DeviceRenderer::Program program;
    program.id = Renderer_CompileProgram(Shader_VertexSource(key, capacity), Shader_FragmentSource(key), &log);
    if (program.id == 0) {
        SDL_Log("device shader: %s", log.c_str());
        return nullptr;
    }
    // Sampler uniforms can be set only on the program in use, so the program is made current here.
    // r.currentProgram is updated to spare Draw a second glUseProgram.
    glUseProgram(program.id);
    r.currentProgram = program.id;
    // Records each constant group's uniform location and its declared array length in vec4s. A
    // group the shaders do not use keeps a negative location, and Draw skips it.
    for (uint32_t g = 0; g < GROUP_COUNT; ++g) {
        const char* name = kConstantGroupNames[g];
        program.location[g] = glGetUniformLocation(program.id, name);
        if (program.location[g] < 0) continue;
        GLuint index = GL_INVALID_INDEX;
        glGetUniformIndices(program.id, 1, &name, &index);
        GLint size = 0;
        glGetActiveUniformsiv(program.id, 1, &index, GL_UNIFORM_SIZE, &size);
        program.vectors[g] = size;
    }
    const GLuint lightBlock = glGetUniformBlockIndex(program.id, "LightBlock");
    // All programs share binding kLightBlockBinding, so one update of the light buffer serves
    // every program that declares the block.
    if (lightBlock != GL_INVALID_INDEX) glUniformBlockBinding(program.id, lightBlock, kLightBlockBinding);
    program.usesLights = lightBlock != GL_INVALID_INDEX;
    // Each samplerN uniform is pointed at texture unit N, the unit where Draw binds stage N's
    // texture and sampler.
    for (uint32_t s = 0; s < D3D_MAX_TEXTURE_STAGES; ++s) {
        const std::string name = "sampler" + std::to_string(s);
        const GLint location = glGetUniformLocation(program.id, name.c_str());
        if (location >= 0) glUniform1i(location, static_cast<GLint>(s));
    }
    const double ms = std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start).count();
    r.totalBuildMs += ms;
    r.worstBuildMs = std::max(r.worstBuildMs, ms);
    // Builds made during PrepareDraw add to the time totals but not to the draw counters.
    if (!r.preparing) {
        ++r.programsBuiltInDraws;
        g_ProgramsBuiltInDrawsInProcess.fetch_add(1, std::memory_order_relaxed);
    }
    return &r.programs.emplace(key, program).first->second;
}

}  // namespace

// Shared body of every draw call. It checks the source against its buffers, brings the program,
// draw-state key, constants, GL state, samplers, textures and vertex layout up to date as the
// dirty bits require, and then issues one GL draw. mode is a GL primitive mode and vertices a
// vertex or index count.
HRESULT PlatformDevice::Draw(DrawSource source, uint32_t mode, uint32_t vertices, uint32_t first, uint32_t baseVertex,
                             uint32_t indexFormat) {
    DeviceRenderer& r = *m_Renderer;
    DeviceState& state = *m_State;
    const FvfLayout layout = Fvf_Decode(state.fvf);
    if (!layout.valid) return D3DERR_INVALIDCALL;
    const uint32_t* rs = state.renderStates;

    // Vertices come from the stream, the streaming buffer (user memory) or
    // the buffer of zeros that preparing draws.
    GLuint vertexBuffer = 0;
    uint32_t stride = 0;
    if (source == DRAW_STREAM || source == DRAW_STREAM_INDEXED) {
        PlatformVertexBuffer* stream = state.stream;
        stride = state.streamStride;
        if (stream == nullptr || stride < layout.stride) return D3DERR_INVALIDCALL;
        // Counts whole vertices in the stream: 1000 bytes at stride 20 hold 50.
        const uint64_t available = stream->bytes.size() / stride;
        uint64_t lastVertex = static_cast<uint64_t>(first) + vertices;
        if (source == DRAW_STREAM_INDEXED) {
            PlatformIndexBuffer* ib = state.indices;
            if (ib == nullptr) return D3DERR_INVALIDCALL;
            const uint32_t size = ib->format == D3DFMT_INDEX32 ? 4 : 2;
            // The indices read must lie inside the index buffer before HighestIndex scans them.
            if ((static_cast<uint64_t>(first) + vertices) * size > ib->bytes.size()) return D3DERR_INVALIDCALL;
            // Every index must name a vertex of the stream.
            lastVertex = static_cast<uint64_t>(ib->HighestIndex(first, vertices)) + state.baseVertexIndex + 1;
            ib->EnsureStored();
            // Any other code that binds GL_ELEMENT_ARRAY_BUFFER must keep r.boundIndices in step,
            // as DrawIndexedPrimitiveUP does, or this check would skip a needed bind.
            if (r.boundIndices != ib->glBuffer) {
                glBindBuffer(GL_ELEMENT_ARRAY_BUFFER, ib->glBuffer);
                r.boundIndices = ib->glBuffer;
            }
        }
        // Rejection happens before EnsureStored, so an invalid draw uploads nothing.
        if (lastVertex > available) return D3DERR_INVALIDCALL;
        stream->EnsureStored();
        vertexBuffer = stream->glBuffer;
    } else if (source == DRAW_PREPARE) {
        vertexBuffer = r.prepareVertices;
        stride = layout.stride;
    } else {
        vertexBuffer = r.streamVertices;
        stride = r.userStride;
    }

    // The draw state is looked up again when something it is made of changed.
    const uint32_t target = PrimitiveKind(mode) | (r.drawFramebuffer == 0 ? 1u : 0u) << 4;
    // This is evaluated before DIRTY_KEY is cleared below, because clearing it first would hide a
    // program change from the draw-state check.
    const bool drawStateStale = (r.dirty & (DIRTY_KEY | DIRTY_GL_STATE)) || r.samplerDirty || r.textureDirty ||
                                state.fvf != r.drawStateFvf || target != r.drawStateTarget;
    if (r.dirty & DIRTY_KEY) {
        const uint32_t lightClass = Shader_LightClass(static_cast<uint32_t>(state.lights.enabled.size()), r.lightClassSizes);
        const ShaderKey key = Shader_MakeKey(state, layout, lightClass, r.backHasAlpha);
        DeviceRenderer::Program* program = FindProgram(r, key);
        // DIRTY_KEY stays set on failure, so the next draw tries to build the program again.
        if (program == nullptr) return D3DERR_DRIVERINTERNALERROR;
        r.current = program;
        r.currentKey = key;
        if (program->id != r.currentProgram) {
            glUseProgram(program->id);
            r.currentProgram = program->id;
        }
        r.dirty &= ~DIRTY_KEY;
    }
    if (drawStateStale) {
        r.drawStateFvf = state.fvf;
        r.drawStateTarget = target;
        // insert returns true only for a key not seen before. Preparing draws add keys without
        // counting them.
        if (r.drawStates.insert(MakeDrawStateKey(state, r, target)).second && !r.preparing) {
            ++r.drawStatesBuiltInDraws;
            g_DrawStatesBuiltInDrawsInProcess.fetch_add(1, std::memory_order_relaxed);
        }
    }
    if (r.dirty & DIRTY_ALL_CONSTANTS) {
        // An unchanged light block drops DIRTY_LIGHTS before versions are bumped, so no program is
        // sent lights it already holds.
        if ((r.dirty & DIRTY_LIGHTS) && !FillLights(state, r)) r.dirty &= ~DIRTY_LIGHTS;
        if (r.dirty & DIRTY_TRANSFORM) FillTransform(state, &r.transform);
        if (r.dirty & DIRTY_MATERIAL) FillMaterial(state, &r.material);
        if (r.dirty & DIRTY_GLOBAL) FillGlobal(state, r, layout, &r.global);
        if (r.dirty & DIRTY_TEXTURE_MATRICES)
            for (uint32_t s = 0; s < D3D_MAX_TEXTURE_STAGES; ++s)
                std::memcpy(r.texture.matrices[s], &state.textureTransforms[s], 64);
        if (r.dirty & DIRTY_FRAGMENT) FillFragment(state, &r.fragment);
        for (uint32_t g = 0; g < GROUP_COUNT; ++g)
            if (r.dirty & (DIRTY_CONSTANTS << g)) ++r.version[g];
        r.dirty &= ~DIRTY_ALL_CONSTANTS;
    }
    // The program receives each group that changed since its last draw, as
    // far as its shaders hold it.
    DeviceRenderer::Program& program = *r.current;
    // Both arrays are indexed by group number, so their order must follow the GROUP_* numbering.
    // The lights' length is the block's current size in vec4s.
    const float* groupData[GROUP_COUNT] = {r.transform.worldViewProj, r.material.diffuse, r.global.ambient,
                                           r.texture.matrices[0],     r.lights[0].data(), r.fragment.fogColor};
    const GLsizei groupVectors[GROUP_COUNT] = {sizeof(TransformConstants) / 16, sizeof(MaterialConstants) / 16,
                                               sizeof(GlobalConstants) / 16,    sizeof(TextureConstants) / 16,
                                               static_cast<GLsizei>(r.lights.size()), sizeof(FragmentConstants) / 16};
    // The light buffer is refreshed once per light version, and only while the current program
    // reads it. A program without the block leaves the buffer stale until a program that reads it
    // draws.
    if (r.lightBufferVersion != r.version[GROUP_LIGHTS] && r.current->usesLights) {
        glBindBuffer(GL_UNIFORM_BUFFER, r.lightBuffer);
        glBufferSubData(GL_UNIFORM_BUFFER, 0, static_cast<GLsizeiptr>(r.lights.size() * sizeof r.lights[0]), r.lights.data());
        r.lightBufferVersion = r.version[GROUP_LIGHTS];
    }
    for (uint32_t g = 0; g < GROUP_COUNT; ++g) {
        if (program.version[g] == r.version[g]) continue;
        program.version[g] = r.version[g];
        // A shader that declares a shorter array receives only that prefix: declaring 4 vectors of
        // a 6-vector group sends the first 4.
        const GLsizei count = std::min(program.vectors[g], groupVectors[g]);
        if (program.location[g] >= 0 && count > 0) glUniform4fv(program.location[g], count, groupData[g]);
    }
    if (r.dirty & DIRTY_GL_STATE) {
        if (r.dirty & DIRTY_DEPTH) ApplyDepth(rs);
        if (r.dirty & DIRTY_STENCIL) ApplyStencil(rs);
        if (r.dirty & DIRTY_BLEND) ApplyBlend(rs);
        if (r.dirty & DIRTY_CULL) ApplyCull(rs, r.rowsTopFirst);
        if (r.dirty & DIRTY_FILL) ApplyFill(rs);
        if (r.dirty & DIRTY_COLOR_MASK) ApplyColorMask(rs);
        if (r.dirty & DIRTY_DITHER) ApplyDither(rs);
        if (r.dirty & DIRTY_BIAS) ApplyBias(rs);
        r.dirty &= ~DIRTY_GL_STATE;
    }
    if (r.dirty & DIRTY_VIEWPORT) {
        const D3DVIEWPORT8& vp = state.viewport;
        // GL counts rows from the bottom. With rows stored bottom first in a 480-high target, a
        // viewport at Y 0 with height 240 starts at GL y 240.
        const GLint y = r.rowsTopFirst ? static_cast<GLint>(vp.Y) : static_cast<GLint>(r.height - vp.Y - vp.Height);
        glViewport(static_cast<GLint>(vp.X), y, static_cast<GLsizei>(vp.Width), static_cast<GLsizei>(vp.Height));
        glDepthRange(vp.MinZ, vp.MaxZ);
        r.dirty &= ~DIRTY_VIEWPORT;
    }
    // The mask test gives the same result on every pass, so the loop either skips all stages or
    // visits each one and acts on the stages whose bits are set.
    for (uint32_t s = 0; s < D3D_MAX_TEXTURE_STAGES && (r.samplerDirty | r.textureDirty); ++s) {
        const uint32_t bit = 1u << s;
        if (r.samplerDirty & bit) {
            ApplySampler(r.samplers[s], state.stageStates[s]);
            // The sampler object overrides the texture's own parameters on unit s.
            glBindSampler(s, r.samplers[s]);
        }
        if (r.textureDirty & bit) {
            glActiveTexture(GL_TEXTURE0 + s);
            glBindTexture(GL_TEXTURE_2D, state.textures[s] ? state.textures[s]->glTexture : 0);
        }
    }
    r.samplerDirty = r.textureDirty = 0;
    // Frames a decoder wrote since the last draw reach GL before this one.
    for (PlatformTexture* texture : state.textures)
        if (texture && texture->HasPendingUpload()) texture->UploadPending();

    // The attribute pointers are rebuilt only when the buffer, vertex format or stride differs
    // from the ones last set. Each pointer records the buffer bound when it was set, so later
    // binds of GL_ARRAY_BUFFER elsewhere leave them intact.
    if (!r.layoutValid || r.layoutBuffer != vertexBuffer || r.layoutFvf != state.fvf || r.layoutStride != stride) {
        glBindBuffer(GL_ARRAY_BUFFER, vertexBuffer);
        // A negative offset means the layout lacks that component, so its array is disabled.
        auto attribute = [&](uint32_t slot, int offset, GLint size, GLenum type, GLboolean normalized) {
            if (offset < 0) {
                glDisableVertexAttribArray(slot);
                return;
            }
            glEnableVertexAttribArray(slot);
            glVertexAttribPointer(slot, size, type, normalized, static_cast<GLsizei>(stride),
                                  reinterpret_cast<const void*>(static_cast<size_t>(offset)));
        };
        // RHW vertices carry x, y, z and rhw, so four floats are read; other vertices have three.
        attribute(ATTR_POSITION, 0, layout.rhw ? 4 : 3, GL_FLOAT, GL_FALSE);
        attribute(ATTR_NORMAL, layout.normal, 3, GL_FLOAT, GL_FALSE);
        // Colours are stored as ARGB words: bytes blue, green, red, alpha.
        attribute(ATTR_DIFFUSE, layout.diffuse, GL_BGRA, GL_UNSIGNED_BYTE, GL_TRUE);
        attribute(ATTR_SPECULAR, layout.specular, GL_BGRA, GL_UNSIGNED_BYTE, GL_TRUE);
        // Each of the eight coordinate sets uses the size the layout decoded for it. Absent sets
        // have negative offsets and are disabled.
        for (uint32_t set = 0; set < 8; ++set)
            attribute(ATTR_TEXCOORD0 + set, layout.texOffset[set], static_cast<GLint>(layout.texSize[set]), GL_FLOAT, GL_FALSE);
        r.layoutBuffer = vertexBuffer;
        r.layoutFvf = state.fvf;
        r.layoutStride = stride;
        r.layoutValid = true;
    }
    // A draw that tests the stencil may write it.
    if (rs[D3DRS_STENCILENABLE] && source != DRAW_PREPARE) r.stencilKnown = false;
    // Both indexed sources read the bound element buffer from byte offset first times the index
    // size: first 100 with 16-bit indices starts at byte 200.
    if (source == DRAW_STREAM_INDEXED || source == DRAW_USER_INDEXED) {
        const bool wide = indexFormat == D3DFMT_INDEX32;
        glDrawElementsBaseVertex(static_cast<GLenum>(mode), static_cast<GLsizei>(vertices), wide ? GL_UNSIGNED_INT : GL_UNSIGNED_SHORT,
                                 reinterpret_cast<const void*>(static_cast<size_t>(first) * (wide ? 4 : 2)),
                                 static_cast<GLint>(baseVertex));
    } else {
        glDrawArrays(static_cast<GLenum>(mode), static_cast<GLint>(first), static_cast<GLsizei>(vertices));
    }
    return D3D_OK;
}

// A valid type with zero primitives succeeds without drawing. The type is checked first, so an
// unknown type fails even with a count of zero.
HRESULT PlatformDevice::DrawPrimitive(D3DPRIMITIVETYPE type, uint32_t startVertex, uint32_t primitiveCount) {
    GLenum mode;
    uint32_t vertices;
    if (!PrimitiveVertices(type, primitiveCount, &mode, &vertices)) return D3DERR_INVALIDCALL;
    if (primitiveCount == 0) return D3D_OK;
    return Draw(DRAW_STREAM, mode, vertices, startVertex, 0, 0);
}

HRESULT PlatformDevice::DrawIndexedPrimitive(D3DPRIMITIVETYPE type, uint32_t minIndex, uint32_t vertexCount,
                                             uint32_t startIndex, uint32_t primitiveCount) {
    GLenum mode;
    uint32_t vertices;
    if (!PrimitiveVertices(type, primitiveCount, &mode, &vertices)) return D3DERR_INVALIDCALL;
    if (primitiveCount == 0) return D3D_OK;
    // With no index buffer, the format falls back to 16-bit, and Draw then rejects the call.
    const uint32_t format = m_State->indices ? m_State->indices->format : D3DFMT_INDEX16;
    return Draw(DRAW_STREAM_INDEXED, mode, vertices, startIndex, m_State->baseVertexIndex, format);
}

HRESULT PlatformDevice::DrawPrimitiveUP(D3DPRIMITIVETYPE type, uint32_t primitiveCount, const void* vertices,
                                        uint32_t stride) {
    GLenum mode;
    uint32_t count;
    const FvfLayout layout = Fvf_Decode(m_State->fvf);
    if (vertices == nullptr || !layout.valid || stride < layout.stride || !PrimitiveVertices(type, primitiveCount, &mode, &count))
        return D3DERR_INVALIDCALL;
    if (primitiveCount == 0) return D3D_OK;
    DeviceRenderer& r = *m_Renderer;
    // User memory goes through a streaming buffer, renewed for every draw.
    glBindBuffer(GL_ARRAY_BUFFER, r.streamVertices);
    // count times stride bytes are copied from the start of the caller's memory into the streaming
    // buffer's new store.
    glBufferData(GL_ARRAY_BUFFER, static_cast<GLsizeiptr>(count) * stride, vertices, GL_STREAM_DRAW);
    r.userStride = stride;
    return Draw(DRAW_USER, mode, count, 0, 0, 0);
}

HRESULT PlatformDevice::DrawIndexedPrimitiveUP(D3DPRIMITIVETYPE type, uint32_t minIndex, uint32_t vertexCount,
                                               uint32_t primitiveCount, const void* indices, D3DFORMAT indexFormat,
                                               const void* vertices, uint32_t stride) {
    GLenum mode;
    uint32_t count;
    const FvfLayout layout = Fvf_Decode(m_State->fvf);
    if (vertices == nullptr || indices == nullptr || !layout.valid || stride < layout.stride ||
        (indexFormat != D3DFMT_INDEX16 && indexFormat != D3DFMT_INDEX32) ||
        !PrimitiveVertices(type, primitiveCount, &mode, &count))
        return D3DERR_INVALIDCALL;
    if (primitiveCount == 0) return D3D_OK;
    const uint32_t indexSize = indexFormat == D3DFMT_INDEX32 ? 4 : 2;
    // Only the vertices the indices name are copied: up to the highest one.
    // The caller's vertices end at minIndex + vertexCount; an index past them
    // would read beyond its memory.
    const uint64_t vertexEnd = static_cast<uint64_t>(minIndex) + vertexCount;
    uint32_t highest = 0;
    for (uint32_t i = 0; i < count; ++i) {
        uint32_t v = 0;
        std::memcpy(&v, static_cast<const uint8_t*>(indices) + static_cast<size_t>(i) * indexSize, indexSize);
        if (v < minIndex || v >= vertexEnd) return D3DERR_INVALIDCALL;
        highest = std::max(highest, v);
    }
    DeviceRenderer& r = *m_Renderer;
    glBindBuffer(GL_ARRAY_BUFFER, r.streamVertices);
    glBufferData(GL_ARRAY_BUFFER, static_cast<GLsizeiptr>(highest + 1) * stride, vertices, GL_STREAM_DRAW);
    glBindBuffer(GL_ELEMENT_ARRAY_BUFFER, r.streamIndices);
    // Recording this binding lets Draw's indexed-stream path know to rebind its own index buffer
    // afterwards.
    r.boundIndices = r.streamIndices;
    glBufferData(GL_ELEMENT_ARRAY_BUFFER, static_cast<GLsizeiptr>(count) * indexSize, indices, GL_STREAM_DRAW);
    r.userStride = stride;
    // first and baseVertex are 0 because the copied vertices and indices start at the beginning of
    // their streaming buffers.
    return Draw(DRAW_USER_INDEXED, mode, count, 0, 0, indexFormat);
}

// Runs the full state setup for the current device state without counting builds or marking the
// stencil unknown. This creates programs and applies GL state before real draws need them.
HRESULT PlatformDevice::PrepareDraw() {
    DeviceRenderer& r = *m_Renderer;
    if (!Fvf_Decode(m_State->fvf).valid) return D3DERR_INVALIDCALL;
    // One triangle whose corners coincide: every stage of the pipeline is
    // set up for the state, and nothing is drawn.
    r.preparing = true;
    // GL_TRIANGLES is passed directly because Draw takes GL modes. The buffer of zeros supplies
    // the three vertices.
    const HRESULT result = Draw(DRAW_PREPARE, GL_TRIANGLES, 3, 0, 0, 0);
    r.preparing = false;
    return result;
}

// Reports this device's program count, build counts and build times. The program count includes
// programs built while preparing.
DeviceStatistics PlatformDevice::GetStatistics() const {
    const DeviceRenderer& r = *m_Renderer;
    return DeviceStatistics{static_cast<uint32_t>(r.programs.size()), r.programsBuiltInDraws, r.worstBuildMs,
                            r.totalBuildMs, r.drawStatesBuiltInDraws};
}

// These process-wide counters sum the draw-time builds of every device.
uint32_t Device_ProgramsBuiltInDrawsInProcess() { return g_ProgramsBuiltInDrawsInProcess.load(std::memory_order_relaxed); }
uint32_t Device_DrawStatesBuiltInDrawsInProcess() {
    return g_DrawStatesBuiltInDrawsInProcess.load(std::memory_order_relaxed);
}
