// The render service's operations under the engine's names.

#include "services/engine/Engine.h"

// Each method in this file hands its arguments, unchanged and in the same order, to the same-named
// method of the render member, and returns that method's result as is where there is one. Nothing
// here checks a pointer, index or range, so nulls and out-of-range values reach render as given.
int CQVEngine::BeginFrame(uint32_t clearAll, uint32_t clearDepth) { return render.BeginFrame(clearAll, clearDepth); }
int CQVEngine::EndFrame(uint32_t present) { return render.EndFrame(present); }
void CQVEngine::SetAmbientColor(float r, float g, float b, float a) { render.SetAmbientColor(r, g, b, a); }
void CQVEngine::FillScreenRect(int left, int top, int right, int bottom, float r, float g, float b, float a) {
    render.FillScreenRect(left, top, right, bottom, r, g, b, a);
}

void CQVEngine::SetFarPlane(float distance) { render.SetFarPlane(distance); }
void CQVEngine::SetNearPlane(float distance) { render.SetNearPlane(distance); }
// The uint32_t that render's ForceRenderStates gives back is returned unaltered, and what it means
// is up to render.
uint32_t CQVEngine::ForceRenderStates(uint32_t mask) { return render.ForceRenderStates(mask); }
void CQVEngine::SetRenderStateWord(uint32_t word) { render.SetRenderStateWord(word); }
// Neither the material pointer nor n is checked here, and the library item pointer comes straight
// from render.
CQVLibraryItem* CQVEngine::GetMaterialTexture(const CQVMaterialItem* material, uint32_t n) {
    return render.GetMaterialTexture(material, n);
}
void CQVEngine::ApplyMaterial(CQVMaterialItem* material, float alpha, int32_t lightMapId) {
    render.ApplyMaterial(material, alpha, lightMapId);
}
void CQVEngine::RestoreDeviceState() { render.RestoreDeviceState(); }

// The item comes back from render as is, and the RenderItem pointer it gives is the type that the
// destroy, queue, insert and draw calls below take.
RenderItem* CQVEngine::CreateRenderItem(CQVMeshItem* mesh, uint32_t subset, CQVMaterialItem* material,
                                        const Matrix* world, uint32_t ownerId, float depthBias) {
    return render.CreateRenderItem(mesh, subset, material, world, ownerId, depthBias);
}
void CQVEngine::DestroyRenderItem(RenderItem* item) { render.DestroyRenderItem(item); }
// Queue and insert take the item pointer plus either a frame and alpha or a first bucket number,
// all passed through. Only insert reports a result.
void CQVEngine::QueueRenderItem(RenderItem* item, float frame, float alpha) { render.QueueRenderItem(item, frame, alpha); }
int CQVEngine::InsertRenderItem(RenderItem* item, uint32_t firstBucket) {
    return render.InsertRenderItem(item, firstBucket);
}
void CQVEngine::DrawRenderBuckets() { render.DrawRenderBuckets(); }
void CQVEngine::DrawRenderItemMesh(RenderItem* item) { render.DrawRenderItemMesh(item); }
void CQVEngine::PrepareRenderItems() { render.PrepareRenderItems(); }
// The five bucket setters below take a bucket number and a callback. The per-item, create and
// destroy setters take RenderItemCallback, and the begin and end setters take
// RenderBucketCallback.
void CQVEngine::SetBucketItemCallback(uint32_t bucket, RenderItemCallback callback) {
    render.SetBucketItemCallback(bucket, callback);
}
void CQVEngine::SetBucketBeginCallback(uint32_t bucket, RenderBucketCallback callback) {
    render.SetBucketBeginCallback(bucket, callback);
}
void CQVEngine::SetBucketEndCallback(uint32_t bucket, RenderBucketCallback callback) {
    render.SetBucketEndCallback(bucket, callback);
}
void CQVEngine::SetBucketCreateCallback(uint32_t bucket, RenderItemCallback callback) {
    render.SetBucketCreateCallback(bucket, callback);
}
void CQVEngine::SetBucketDestroyCallback(uint32_t bucket, RenderItemCallback callback) {
    render.SetBucketDestroyCallback(bucket, callback);
}
// Each flag setter passes value as a full uint32_t without reducing it to 0 or 1, so whatever
// nonzero value the caller gives reaches render.
void CQVEngine::SetBucketNoLighting(uint32_t bucket, uint32_t value) { render.SetBucketNoLighting(bucket, value); }
void CQVEngine::SetBucketNoWorldTransform(uint32_t bucket, uint32_t value) {
    render.SetBucketNoWorldTransform(bucket, value);
}
void CQVEngine::SetBucketNoMaterial(uint32_t bucket, uint32_t value) { render.SetBucketNoMaterial(bucket, value); }
void CQVEngine::SetBucketNoMeshDraw(uint32_t bucket, uint32_t value) { render.SetBucketNoMeshDraw(bucket, value); }
void CQVEngine::SetBucketOption(uint32_t bucket, uint32_t value) { render.SetBucketOption(bucket, value); }

void CQVEngine::SetCameraPositionRotation(const Vector3& position, const Quaternion& rotation) {
    render.SetCameraPositionRotation(position, rotation);
}
void CQVEngine::SetCameraLookAt(const Vector3& eye, const Vector3& target, const Vector3& up) {
    render.SetCameraLookAt(eye, target, up);
}
// Because these getters are const members, they can only call render methods that are themselves
// const. Render writes the result through the caller's pointer.
void CQVEngine::GetCameraDirection(Vector3* direction) const { render.GetCameraDirection(direction); }
void CQVEngine::GetCameraUp(Vector3* up) const { render.GetCameraUp(up); }
void CQVEngine::SetFov(float angle) { render.SetFov(angle); }
void CQVEngine::SetAspectRatio(float ratio) { render.SetAspectRatio(ratio); }
// Centre, radius, the depth out-pointer and fogFlag go to render untouched, and the int visibility
// answer is render's.
int CQVEngine::IsSphereVisible(const Vector3& centre, float radius, float* depth, uint32_t fogFlag) const {
    return render.IsSphereVisible(centre, radius, depth, fogFlag);
}
void CQVEngine::SetFogColor(uint32_t argb) { render.SetFogColor(argb); }
void CQVEngine::SetFogEnable(uint32_t enable) { render.SetFogEnable(enable); }
void CQVEngine::SetFogNear(float distance) { render.SetFogNear(distance); }
void CQVEngine::SetFogFar(float distance) { render.SetFogFar(distance); }
// The six gamma terms keep their order: three per-channel scales, then three per-channel
// additions.
void CQVEngine::SetGamma(float scaleRed, float scaleGreen, float scaleBlue, float addRed, float addGreen,
                         float addBlue) {
    render.SetGamma(scaleRed, scaleGreen, scaleBlue, addRed, addGreen, addBlue);
}

CQVLightItem* CQVEngine::CreateLight() { return render.CreateLight(); }
void CQVEngine::DestroyLight(CQVLightItem* light) { render.DestroyLight(light); }
void CQVEngine::EnableLight(CQVLightItem* light, uint32_t on) { render.EnableLight(light, on); }
