#pragma once
// The one engine core object, the composition root of the engine services:
// it makes the services (the resource library, render, overlay, mesh,
// sound, input and save storage), holds references to them and gives their
// operations under the engine's names, each a forward to the service that
// owns it. Its own state is its error text. It opens the device and sets
// it up for the services.

#include "kernel/base/ErrorText.h"
#include "kernel/base/Maths.h"
#include "platform/Messages.h"
#include "services/render/Render.h"

#include <cstdint>
#include <string>
#include <vector>

class CQVLibrary;
class CQVLibraryItem;
class CQVMaterialItem;
class CQVMeshItem;
class CQVMeshService;
class CQVLightItem;
class CQVMotionItem;
class CQVFontItem;
class CQVOverlay;
class CQVSoundItem;
class CQVSoundService;
class CQVTextureItem;
struct StorageFailure;

// Engine start flags.
// ENGINE_DEFER_PREPARES: the device's first frame comes before the default
// font and its text draws are prepared, and the draws of content loaded
// meanwhile wait; ContinueDeviceSetUp and FinishDeviceSetUp prepare them,
// before anything draws with them.
enum : uint32_t { ENGINE_NO_SOUND = 1, ENGINE_WINDOWED = 2, ENGINE_DEFER_PREPARES = 4 };

class CQVEngine {
public:
    // Makes the engine (once) with its services, the graphics object, the
    // clock and the save storage.
    static int Create();
    static CQVEngine* GetInstance();

    // Opens the device (windowed or full screen) and sets it up; 1, or 0 with the error text set.
    int Init(uint32_t width, uint32_t height, uint32_t colorDepth, uint32_t depthBits, uint32_t flags, HWND window);
    // What an Init with ENGINE_DEFER_PREPARES left: the overlay's default
    // font and its text draws, and the draws of the content loaded since
    // (overlay materials, fonts, the start content's items and, when it
    // casts shadows, the shadow pass; they wait until the set-up ends).
    // FinishDeviceSetUp prepares all that is left; ContinueDeviceSetUp one
    // piece of it (the font, one of its text draws, one quad's, one font's,
    // one item's or one of the shadow pass's draws), so that frames can show
    // between the pieces, and true while pieces are left.
    void FinishDeviceSetUp();
    bool ContinueDeviceSetUp();
    bool DeviceSetUpPending() const;
    // Finishes the set-up and ends the deferral: materials loaded later are
    // prepared at once.
    void EndDeviceSetUp();
    // Ends what may still be inside the sound library beside the game
    // thread, for a game that ends before its message loop: the full-screen
    // movie and its worker, then the sound device with its streaming
    // thread. The library's own clean-up at the process's exit then finds
    // no thread in it and no device open.
    static void StopSound();
    // The library's base folder, and the save storage's root below it.
    void SetBaseFolder(const std::string& folder);
    // Formats into the engine's own error text; always 0, so a failing
    // operation can return it.
    static int SetError(const char* format, ...) __attribute__((format(printf, 1, 2)));
    // The error text set last, the engine's own or that of a service whose
    // operations it gives (library, mesh, overlay).
    static const char* GetErrorText();

    // Each name below forwards to the service that owns it, where it is
    // described.

    // The render service (services/render/Render.h): frame, view, lights,
    // render queue and materials.
    int BeginFrame(uint32_t clearAll, uint32_t clearDepth);
    int EndFrame(uint32_t present);
    void SetClearColor(uint32_t argb) { render.SetClearColor(argb); }
    uint32_t GetClearColor() const { return render.GetClearColor(); }
    uint32_t GetFrameNesting() const { return render.GetFrameNesting(); }
    void SetSuspended(uint32_t on) { render.SetSuspended(on); }
    void SetWaitForVerticalBlank(uint32_t on) { render.SetWaitForVerticalBlank(on); }
    void SetAmbientColor(float r, float g, float b, float a);
    void FillScreenRect(int left, int top, int right, int bottom, float r, float g, float b, float a);
    void SetCameraPositionRotation(const Vector3& position, const Quaternion& rotation);
    void SetCameraLookAt(const Vector3& eye, const Vector3& target, const Vector3& up);
    void GetCameraDirection(Vector3* direction) const;
    void GetCameraUp(Vector3* up) const;
    const Vector3* GetCameraPosition() const { return render.GetCameraPosition(); }
    const Vector3* GetCameraTarget() const { return render.GetCameraTarget(); }
    void SetFov(float angle);
    void SetAspectRatio(float ratio);
    void SetFarPlane(float distance);
    void SetNearPlane(float distance);
    int IsSphereVisible(const Vector3& centre, float radius, float* depth, uint32_t fogFlag) const;
    void SetFogColor(uint32_t argb);
    void SetFogEnable(uint32_t enable);
    void SetFogNear(float distance);
    void SetFogFar(float distance);
    float GetFogFar() const { return render.GetFogFar(); }
    void SetGamma(float scaleRed, float scaleGreen, float scaleBlue, float addRed, float addGreen, float addBlue);
    void RestoreDeviceState();
    CQVLightItem* CreateLight();
    void DestroyLight(CQVLightItem* light);
    void EnableLight(CQVLightItem* light, uint32_t on);
    CQVLightItem* GetLocalLight(uint32_t index) { return render.GetLocalLight(index); }
    RenderItem* CreateRenderItem(CQVMeshItem* mesh, uint32_t subset, CQVMaterialItem* material, const Matrix* world,
                                 uint32_t ownerId, float depthBias);
    void DestroyRenderItem(RenderItem* item);
    void QueueRenderItem(RenderItem* item, float frame, float alpha);
    int InsertRenderItem(RenderItem* item, uint32_t firstBucket);
    void DrawRenderBuckets();
    void DrawRenderItemMesh(RenderItem* item);
    void PrepareRenderItems();
    void SetBucketItemCallback(uint32_t bucket, RenderItemCallback callback);
    void SetBucketBeginCallback(uint32_t bucket, RenderBucketCallback callback);
    void SetBucketEndCallback(uint32_t bucket, RenderBucketCallback callback);
    void SetBucketCreateCallback(uint32_t bucket, RenderItemCallback callback);
    void SetBucketDestroyCallback(uint32_t bucket, RenderItemCallback callback);
    void SetBucketNoLighting(uint32_t bucket, uint32_t value);
    void SetBucketNoWorldTransform(uint32_t bucket, uint32_t value);
    void SetBucketNoMaterial(uint32_t bucket, uint32_t value);
    void SetBucketNoMeshDraw(uint32_t bucket, uint32_t value);
    void SetBucketOption(uint32_t bucket, uint32_t value);
    void ApplyMaterial(CQVMaterialItem* material, float alpha, int32_t lightMapId);
    uint32_t ForceRenderStates(uint32_t mask);
    void SetRenderStateWord(uint32_t word);
    CQVLibraryItem* GetMaterialTexture(const CQVMaterialItem* material, uint32_t n);

    // The library service (services/library/Library.h).
    int SerializeLibrary(uint32_t mode);
    bool IsValidItemId(uint32_t id) const;
    CQVLibraryItem* GetItem(uint32_t id);
    CQVLibraryItem* UseItem(uint32_t id);
    CQVLibraryItem* FindItem(const char* name, int32_t kind);
    std::vector<uint32_t> FindItemsByPrefix(const char* prefix, uint32_t length, int32_t kind);
    CQVLibraryItem* AcquireItem(uint32_t id, int32_t kind, uint32_t copy, uint32_t soundFlags);
    CQVLibraryItem* AcquireItemByName(const char* name, int32_t kind, uint32_t copy, uint32_t soundFlags);
    int CreateItemTexture(CQVTextureItem* item);
    int CreateItemSound(CQVSoundItem* item);
    uint32_t GetTextureHeight(const CQVTextureItem* item) const;
    void SetTextureOptions(uint32_t format, uint32_t divisor);
    const std::string& GetBaseFolder() const;
    float GetWorldScale() const;
    float GetInverseWorldScale() const;
    int PlayMovie(const char* name);
    int UpdateMovie();
    void StopMovie();

    // The mesh service (services/mesh/MeshService.h).
    int LoadMesh(CQVMeshItem* item);
    int ReadMeshFile(CQVMeshItem* item, const char* path, uint32_t unused);
    CQVMeshItem* CreateMesh(const Vector3* positions, const Vector3* normals, const uint32_t* colors,
                            const Vector2* texCoords, const uint16_t* indices, uint32_t vertexCount,
                            uint32_t triangleCount);
    void ReleaseMesh(CQVMeshItem* mesh);
    int LoadMotion(CQVMotionItem* item);
    int ReadMotionFile(CQVMotionItem* item, const char* path, uint32_t unused);

    // The overlay service (services/overlay/Overlay.h).
    void AddQuad(float x, float y, float width, float height, float r, float g, float b, float a,
                 CQVMaterialItem* material);
    void AddQuadUV(float x, float y, float width, float height, float u0, float v0, float u1, float v1, float r,
                   float g, float b, float a, CQVMaterialItem* material);
    void AddQuadCorners(float x1, float y1, float x2, float y2, float x3, float y3, float x4, float y4, float u0,
                        float v0, float u1, float v1, float r, float g, float b, float a, CQVMaterialItem* material);
    void AddSprite(float x, float y, float r, float g, float b, float a, CQVMaterialItem* material);
    void SetSpriteQuad(float x, float y, CQVMaterialItem* material);
    int SetScreenQuad(float x, float y, float width, float height, float r, float g, float b, float a,
                      CQVMaterialItem* material);
    void DrawQuads(uint32_t clear);
    void DrawFixedQuads();
    void AddText(float x, float y, float r, float g, float b, float a, const char* text, uint32_t flags);
    void AddTextEx(float x, float y, float depth, float r, float g, float b, float a, const char* text,
                   uint32_t flags);
    void DrawTexts(uint32_t clear);
    CQVFontItem* CreateFont(const char* faceName, uint32_t size, const char* characterSet);
    void ReleaseDeviceFonts();

    // Sound items (services/library/LibraryItem.h) and the sound service
    // (services/sound/SoundService.h). PlaySound plays once.
    void PlaySound(CQVSoundItem* item);
    void PlaySoundLooped(CQVSoundItem* item);
    void StopSound(CQVSoundItem* item);
    void PauseSound(CQVSoundItem* item);
    int IsSoundPlaying(CQVSoundItem* item);
    float GetSoundLength(CQVSoundItem* item);
    void SetSoundVolume(CQVSoundItem* item, float volume);
    void SetSoundFrequency(CQVSoundItem* item, float factor);
    void SetSoundPosition(CQVSoundItem* item, const Vector3& position);
    void SetSoundDistances(CQVSoundItem* item, float minimum, float maximum);
    void FreeSound(CQVSoundItem* item);
    void SetSoundGroupVolume(uint32_t group, float volume);
    void SetListenerEffect(uint32_t effect);
    bool IsSoundEnabled() const;

    // Input as the actors read it (services/input/Input.h); the input state
    // is the input service's own, so these hold with or without an engine
    // object. Action 9 ("Forward") never counts as pressed this way:
    // walking reads it held.
    static void UpdateInput(float frameTime, uint32_t recentre);
    static int IsKeyDown(uint32_t code);
    static int WasKeyPressed(uint32_t code);
    static int WasKeyReleased(uint32_t code);
    static int IsActionDown(uint32_t action, uint32_t row);
    static int WasActionPressed(uint32_t action, uint32_t row);
    static int WasActionReleased(uint32_t action, uint32_t row);
    static float GetActionValue(uint32_t action, uint32_t row);

    // Save storage (services/storage/SaveStorage.h): one device; the device
    // number is accepted and ignored.
    static int IsStorageAvailable() { return 1; }
    static int IsStorageDeviceReady(uint32_t) { return 1; }
    static uint32_t GetStorageDeviceState(uint32_t device);
    static int GetStorageDeviceCount(uint32_t* count);
    static int GetStorageDeviceName(uint32_t device, char* buffer, uint32_t size);
    static int GetStorageDeviceSize(uint32_t device, uint32_t* freeBytes, uint32_t* totalBytes);
    static int GetStorageFreeSpaceText(uint32_t device, char* buffer, uint32_t size);
    static int WriteSave(uint32_t device, const char* name, const void* data, uint32_t size);
    static int ListSaves(uint32_t device, uint32_t* count);
    static int ReadSave(uint32_t device, uint32_t index, void* buffer, uint32_t size);
    static int FindSave(uint32_t device, const char* name, uint32_t* index);
    // Why the last failed write or read of a save failed.
    static const StorageFailure& GetSaveFailure();

private:
    CQVEngine();
    int SetUpDevice(uint32_t flags);
    // The deferred set-up's pieces: the shadow pass's draws, then the overlay's.
    static uint32_t SetUpPieceCount();
    uint32_t setUpNext = ~0u;  // the next piece ContinueDeviceSetUp does; none left at or past the count
    friend void Engine_Reset();

    CQVLibrary& library;
    CQVRender& render;
    CQVOverlay& overlay;
    CQVMeshService& meshes;
    CQVSoundService& sound;
    // The one engine's own error text.
    static inline ErrorText error;
};

extern CQVEngine* g_Engine;
extern HWND g_EngineWindow;  // the game window, kept by Init

// The engine's own error text emptied; the engine object, made once per
// process, stays.
void Engine_Reset();
