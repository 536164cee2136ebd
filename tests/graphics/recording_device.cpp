// A recording stand-in of D3DCallWrappers: the state setters are recorded as
// (kind, state, value) entries, draws as DRAW entries; everything else is
// recorded by name. It replaces the device in the front end's tests.

#include "tests/graphics/recording_device.h"

#include "graphics/device/d3d_call_wrappers.h"

#include <algorithm>
#include <map>
#include <memory>

namespace RecordingDevice {

// Every recorded call, in the order it was made; cleared by Reset.
std::vector<Call> Calls;
// One entry per DrawPrimitiveUP, holding a copy of the vertex bytes so that tests can read them
// after the call returns.
std::vector<DrawnBatch> DrawnVertices;
// The answer given by D3D_HasObject and G_D3D_HasDevice; Reset sets it back to true.
bool Present = true;
// Formats that the format and depth-match checks accept; Reset leaves this list as it is.
std::vector<uint32_t> SupportedFormats;
// Multisample types above this value fail the check.
uint32_t MaxMultiSampleType = 0;
// These three hold only the latest DrawIndexedPrimitiveUP call; each call overwrites them.
std::vector<uint16_t> StripIndices;
const void *StripVertices = nullptr;
std::vector<uint8_t> StripVertexBytes;
uint32_t ColourQualityLevels = 1;
uint32_t DepthQualityLevels = 1;
// When false, buffer creation still returns success but hands out null.
bool HandOutBuffers = false;
// Every object passed to D3DRes_Release; Reset does not clear it.
std::vector<const void *> ReleasedObjects;
void (*ReleaseListener)(const void *object) = nullptr;
void *(*TextureLockHook)(const void *texture, unsigned level, int *pitch) = nullptr;
// Owns each handed-out buffer, keyed by the address given to the caller; an entry lives until
// D3DRes_Release erases it.
static std::map<const void *, std::unique_ptr<HandedOutBuffer>> Buffers;
// Call names that make their wrapper fail; cleared by Reset.
std::set<std::string> FailingCalls;
// Format and size that D3DSurf_GetDesc reports for any surface.
uint32_t SurfaceFormat = 0;
uint32_t SurfaceWidth = 0;
uint32_t SurfaceHeight = 0;
bool HandOutSurfaces = false;

// A distinct address per handed-out surface.
static Korvo::K_IDirect3DSurface9 *NextSurface()
{
    static char surfaces[256];
    static size_t next = 0;
    // Addresses wrap after 256 surfaces, so the 257th surface shares an address with the first.
    return reinterpret_cast<Korvo::K_IDirect3DSurface9 *>(&surfaces[next++ % sizeof(surfaces)]);
}
static std::map<const void *, std::unique_ptr<HandedOutVolume>> Volumes;

bool Fails(const char *name) { return FailingCalls.count(name) != 0; }

// Volumes created and not yet released, in the map's key order (by address). The pointers become
// invalid once the volume is released.
std::vector<const HandedOutVolume *> LiveVolumes()
{
    std::vector<const HandedOutVolume *> live;
    for (const auto &entry : Volumes) {
        live.push_back(entry.second.get());
    }
    return live;
}

// Null for an address never handed out, or for one already released.
const HandedOutBuffer *FindHandedOutBuffer(const void *object)
{
    auto found = Buffers.find(object);
    return found != Buffers.end() ? found->second.get() : nullptr;
}

// A new stand-in buffer, or null when none are handed out.
template <typename T> static T *HandOutBuffer(uint32_t length, uint32_t usage, uint32_t format)
{
    // Creation calls still return success on this path, so the caller receives a null object
    // together with a success code.
    if (!HandOutBuffers) {
        return nullptr;
    }
    // The storage is zero-filled and length bytes long. The format slot stores the FVF for vertex
    // buffers.
    auto buffer = std::make_unique<HandedOutBuffer>(HandedOutBuffer{length, usage, format, std::vector<uint8_t>(length)});
    // The record's own address doubles as the device object, so Lock and Release can find it by
    // pointer.
    T *object = reinterpret_cast<T *>(buffer.get());
    Buffers[object] = std::move(buffer);
    return object;
}

void Record(const char *kind, uint32_t state, uint32_t value)
{
    Calls.push_back(Call{kind, state, value});
}

bool Supports(uint32_t format)
{
    return std::find(SupportedFormats.begin(), SupportedFormats.end(), format) != SupportedFormats.end();
}

// Clears only per-test outcomes and failure settings. Formats, multisample and quality limits,
// buffer hand-out, hooks, ReleasedObjects, strip indices and live buffers and volumes are all
// kept.
void Reset()
{
    Calls.clear();
    DrawnVertices.clear();
    StripVertexBytes.clear();
    FailingCalls.clear();
    SurfaceFormat = 0;
    SurfaceWidth = 0;
    SurfaceHeight = 0;
    HandOutSurfaces = false;
    Present = true;
}

} // namespace RecordingDevice

namespace Korvo {

// The calls whose tests look only at their being made: recorded by name, always succeeding.
static K_HRESULT RecordedByName(const char *name)
{
    // Entries from these calls carry 0 for state and value; only the name tells them apart.
    RecordingDevice::Record(name, 0, 0);
    return 0;
}

// __func__ records the wrapper's own name, for example "D3D_GetAdapterIdentifier".
K_HRESULT D3D_GetAdapterIdentifier(UINT, DWORD, K_D3DADAPTER_IDENTIFIER9 *) { return RecordedByName(__func__); }

// Not recorded; the call succeeds only when checkFormat is in SupportedFormats.
K_HRESULT D3D_CheckDeviceFormat(UINT, UINT, K_D3DFORMAT, DWORD, UINT, K_D3DFORMAT checkFormat)
{
    return RecordingDevice::Supports(checkFormat) ? 0 : -1;
}

K_HRESULT D3D_CheckDepthStencilMatch(UINT, UINT, K_D3DFORMAT, K_D3DFORMAT, K_D3DFORMAT depthFormat)
{
    return RecordingDevice::Supports(depthFormat) ? 0 : -1;
}

K_HRESULT D3D_CheckDeviceMultiSampleType(UINT, UINT, K_D3DFORMAT format, BOOL, UINT type, DWORD *qualityLevels)
{
    // Recorded as (format, type) before the limit check, so failing queries appear in Calls too.
    RecordingDevice::Record("D3D_CheckDeviceMultiSampleType", format, type);
    if (type > RecordingDevice::MaxMultiSampleType) {
        return -1;
    }
    *qualityLevels = format == K_D3DFMT_D16 ? RecordingDevice::DepthQualityLevels : RecordingDevice::ColourQualityLevels;
    return 0;
}

K_HRESULT D3D_GetDeviceCaps(UINT, UINT, K_D3DCAPS9 *) { return RecordedByName(__func__); }
int D3D_HasObject() { return RecordingDevice::Present ? 1 : 0; }
int D3D_HasExObject() { return 0; }
int G_D3D_HasDevice() { return RecordingDevice::Present ? 1 : 0; }
int G_D3D_IsDeviceLost() { return 0; }
void ForgetDeviceLostState() {}
K_HRESULT D3DDev_GetDeviceCaps(K_D3DCAPS9 *) { return RecordedByName(__func__); }
K_HRESULT D3DDev_GetBackBuffer(UINT, UINT, K_IDirect3DSurface9 **) { return RecordedByName(__func__); }
K_HRESULT D3DDev_SetDialogBoxMode(BOOL) { return RecordedByName(__func__); }

K_HRESULT D3DDev_CreateTexture(UINT, UINT, UINT, DWORD, K_D3DFORMAT, UINT, K_IDirect3DTexture9 **out)
{
    // A distinct address per texture, so that code comparing textures can tell them apart.
    static char textures[4096];
    // Addresses wrap after 4096 textures.
    static size_t next = 0;
    if (out != nullptr) {
        *out = reinterpret_cast<K_IDirect3DTexture9 *>(&textures[next++ % sizeof(textures)]);
    }
    RecordingDevice::Record("D3DDev_CreateTexture", 0, 0);
    return 0;
}

K_HRESULT D3DDev_CreateVolumeTexture(UINT width, UINT height, UINT depth, UINT, DWORD, K_D3DFORMAT, UINT pool, K_IDirect3DVolumeTexture9 **out)
{
    // The pool is recorded as the state, so tests can tell creations in different pools apart.
    RecordingDevice::Record("D3DDev_CreateVolumeTexture", pool, 0);
    *out = nullptr;
    // Named with the pool: "D3DDev_CreateVolumeTexture:2" fails the system-memory ones.
    if (RecordingDevice::Fails(("D3DDev_CreateVolumeTexture:" + std::to_string(pool)).c_str())) {
        return -1;
    }
    // Storage is 4 bytes per texel: a 4x4x2 volume gets 4*4*2*4 = 128 bytes.
    auto volume = std::make_unique<RecordingDevice::HandedOutVolume>(RecordingDevice::HandedOutVolume{
        pool, width, height, depth, std::vector<uint8_t>(static_cast<size_t>(width) * height * depth * 4)});
    *out = reinterpret_cast<K_IDirect3DVolumeTexture9 *>(volume.get());
    RecordingDevice::Volumes[*out] = std::move(volume);
    return 0;
}

K_HRESULT D3DDev_CreateVertexBuffer(UINT length, DWORD usage, DWORD fvf, UINT, K_IDirect3DVertexBuffer9 **out)
{
    // Recorded before the failure check, so a failed creation still appears in Calls.
    RecordingDevice::Record("D3DDev_CreateVertexBuffer", 0, 0);
    if (RecordingDevice::Fails("D3DDev_CreateVertexBuffer")) {
        *out = nullptr;
        return -1;
    }
    *out = RecordingDevice::HandOutBuffer<K_IDirect3DVertexBuffer9>(length, usage, fvf);
    return 0;
}

K_HRESULT D3DDev_CreateIndexBuffer(UINT length, DWORD usage, K_D3DFORMAT format, UINT, K_IDirect3DIndexBuffer9 **out)
{
    RecordingDevice::Record("D3DDev_CreateIndexBuffer", 0, 0);
    if (RecordingDevice::Fails("D3DDev_CreateIndexBuffer")) {
        *out = nullptr;
        return -1;
    }
    *out = RecordingDevice::HandOutBuffer<K_IDirect3DIndexBuffer9>(length, usage, static_cast<uint32_t>(format));
    return 0;
}

K_HRESULT D3DDev_CreateRenderTarget(UINT width, UINT height, K_D3DFORMAT, UINT, DWORD, BOOL, K_IDirect3DSurface9 **out)
{
    RecordingDevice::Record("D3DDev_CreateRenderTarget", width, height);
    // When surfaces are not handed out, *out is left untouched.
    if (RecordingDevice::HandOutSurfaces) {
        *out = RecordingDevice::NextSurface();
    }
    return 0;
}

K_HRESULT D3DDev_CreateDepthStencilSurface(UINT, UINT, K_D3DFORMAT, UINT, DWORD, BOOL, K_IDirect3DSurface9 **) { return RecordedByName(__func__); }
K_HRESULT D3DDev_UpdateSurface(K_IDirect3DSurface9 *, const RECT *, K_IDirect3DSurface9 *, const POINT *) { return RecordedByName(__func__); }

K_HRESULT D3DDev_UpdateTexture(K_IDirect3DBaseTexture9 *source, K_IDirect3DBaseTexture9 *dest)
{
    RecordingDevice::Record("D3DDev_UpdateTexture", 0, 0);
    // Volume textures copy their bytes, as the device would.
    auto from = RecordingDevice::Volumes.find(source);
    auto to = RecordingDevice::Volumes.find(dest);
    // Bytes are copied only when both sides are volumes from this device; any other update is only
    // recorded.
    if (from != RecordingDevice::Volumes.end() && to != RecordingDevice::Volumes.end()) {
        to->second->bytes = from->second->bytes;
    }
    return 0;
}

K_HRESULT D3DDev_GetRenderTargetData(K_IDirect3DSurface9 *, K_IDirect3DSurface9 *)
{
    RecordingDevice::Record("D3DDev_GetRenderTargetData", 0, 0);
    // Recorded whether or not it fails.
    return RecordingDevice::Fails("D3DDev_GetRenderTargetData") ? -1 : 0;
}

K_HRESULT D3DDev_StretchRect(K_IDirect3DSurface9 *, const RECT *, K_IDirect3DSurface9 *, const RECT *, UINT)
{
    RecordingDevice::Record("D3DDev_StretchRect", 0, 0);
    return RecordingDevice::Fails("D3DDev_StretchRect") ? -1 : 0;
}

K_HRESULT D3DDev_ColorFill(K_IDirect3DSurface9 *, const RECT *, K_D3DCOLOR) { return RecordedByName(__func__); }

K_HRESULT D3DDev_CreateOffscreenPlainSurface(UINT width, UINT height, K_D3DFORMAT, UINT, K_IDirect3DSurface9 **out)
{
    RecordingDevice::Record("D3DDev_CreateOffscreenPlainSurface", width, height);
    if (RecordingDevice::HandOutSurfaces) {
        *out = RecordingDevice::NextSurface();
    }
    return 0;
}

K_HRESULT D3DDev_SetRenderTarget(DWORD, K_IDirect3DSurface9 *) { return RecordedByName(__func__); }
K_HRESULT D3DDev_SetDepthStencilSurface(K_IDirect3DSurface9 *) { return RecordedByName(__func__); }
K_HRESULT D3DDev_GetDepthStencilSurface(K_IDirect3DSurface9 **) { return RecordedByName(__func__); }
K_HRESULT D3DDev_BeginScene() { return RecordedByName(__func__); }
K_HRESULT D3DDev_EndScene() { return RecordedByName(__func__); }
K_HRESULT D3DDev_Clear(DWORD, const RECT *, DWORD, K_D3DCOLOR, float, DWORD) { return RecordedByName(__func__); }
K_HRESULT D3DDev_SetTransform(UINT, const K_D3DMATRIX *) { return RecordedByName(__func__); }
K_HRESULT D3DDev_SetViewport(const K_D3DVIEWPORT9 *) { return RecordedByName(__func__); }
K_HRESULT D3DDev_SetMaterial(const K_D3DMATERIAL9 *) { return RecordedByName(__func__); }
K_HRESULT D3DDev_GetMaterial(K_D3DMATERIAL9 *) { return RecordedByName(__func__); }
K_HRESULT D3DDev_SetLight(DWORD, const K_D3DLIGHT9 *) { return RecordedByName(__func__); }
K_HRESULT D3DDev_LightEnable(DWORD, BOOL) { return RecordedByName(__func__); }

K_HRESULT D3DDev_SetRenderState(UINT state, DWORD value)
{
    RecordingDevice::Record("RS", state, value);
    return 0;
}

K_HRESULT D3DDev_SetTexture(DWORD stage, K_IDirect3DBaseTexture9 *texture)
{
    // Records only whether a texture was set (1) or cleared (0), never which texture it was.
    RecordingDevice::Record("TEX", stage, texture != nullptr ? 1u : 0u);
    return 0;
}

K_HRESULT D3DDev_SetTextureStageState(DWORD stage, UINT type, DWORD value)
{
    // Stage and type are packed as stage * 1000 + type: stage 1, type 4 records 1004.
    RecordingDevice::Record("TSS", stage * 1000 + type, value);
    return 0;
}

K_HRESULT D3DDev_SetSamplerState(DWORD sampler, UINT type, DWORD value)
{
    // Packed the same way as the texture stage states.
    RecordingDevice::Record("SAMP", sampler * 1000 + type, value);
    return 0;
}

K_HRESULT D3DDev_SetScissorRect(const RECT *) { return RecordedByName(__func__); }

K_HRESULT D3DDev_DrawPrimitiveUP(UINT type, UINT count, const void *data, UINT stride)
{
    RecordingDevice::Record("DRAW", type, count);
    // The vertex count is derived from the primitive count: a point list uses count, a line list 2
    // * count, a triangle list 3 * count, and any other type count + 2. Two triangles give 6
    // vertices, which is 240 bytes at a 40-byte stride.
    UINT vertices = type == K_D3DPT_POINTLIST ? count
                    : type == K_D3DPT_LINELIST ? count * 2
                    : type == K_D3DPT_TRIANGLELIST ? count * 3
                    : count + 2;
    const auto *bytes = static_cast<const uint8_t *>(data);
    RecordingDevice::DrawnVertices.push_back(
        RecordingDevice::DrawnBatch{type, stride, std::vector<uint8_t>(bytes, bytes + vertices * stride)});
    return 0;
}

K_HRESULT D3DDev_DrawIndexedPrimitiveUP(UINT, UINT, UINT vertexCount, UINT count, const void *indices, K_D3DFORMAT, const void *vertices, UINT stride)
{
    // Keeps only the latest call. It adds no DrawnVertices entry, so the grid test reads
    // StripVertexBytes instead.
    RecordingDevice::StripVertices = vertices;
    const auto *bytes = static_cast<const uint8_t *>(vertices);
    RecordingDevice::StripVertexBytes.assign(bytes, bytes + static_cast<size_t>(vertexCount) * stride);
    const uint16_t *list = static_cast<const uint16_t *>(indices);
    // count + 2 indices are copied, the index count for count primitives of a strip.
    RecordingDevice::StripIndices.assign(list, list + count + 2);
    RecordingDevice::Record("DIP", vertexCount, count);
    return 0;
}

K_HRESULT D3DDev_CreateVertexDeclaration(const K_D3DVERTEXELEMENT9 *, K_IDirect3DVertexDeclaration9 **) { return RecordedByName(__func__); }
K_HRESULT D3DDev_SetVertexDeclaration(K_IDirect3DVertexDeclaration9 *) { return RecordedByName(__func__); }
K_HRESULT D3DDev_SetFVF(DWORD) { return RecordedByName(__func__); }
K_HRESULT D3DDev_CreateVertexShader(const DWORD *, K_IDirect3DVertexShader9 **) { return RecordedByName(__func__); }
K_HRESULT D3DDev_SetVertexShader(K_IDirect3DVertexShader9 *) { return RecordedByName(__func__); }
K_HRESULT D3DDev_SetVertexShaderConstantF(UINT, const float *, UINT) { return RecordedByName(__func__); }
K_HRESULT D3DDev_SetVertexShaderConstantI(UINT, const int *, UINT) { return RecordedByName(__func__); }
K_HRESULT D3DDev_SetVertexShaderConstantB(UINT, const BOOL *, UINT) { return RecordedByName(__func__); }
K_HRESULT D3DDev_CreatePixelShader(const DWORD *, K_IDirect3DPixelShader9 **) { return RecordedByName(__func__); }
K_HRESULT D3DDev_SetPixelShader(K_IDirect3DPixelShader9 *) { return RecordedByName(__func__); }
K_HRESULT D3DDev_SetPixelShaderConstantF(UINT, const float *, UINT) { return RecordedByName(__func__); }
K_HRESULT D3DDev_SetPixelShaderConstantI(UINT, const int *, UINT) { return RecordedByName(__func__); }
K_HRESULT D3DDev_SetPixelShaderConstantB(UINT, const BOOL *, UINT) { return RecordedByName(__func__); }

uint32_t D3DRes_Release(const void *object)
{
    RecordingDevice::ReleasedObjects.push_back(object);
    // The listener runs before the object's buffer or volume record is erased, so it can still
    // look the object up.
    if (RecordingDevice::ReleaseListener != nullptr) {
        RecordingDevice::ReleaseListener(object);
    }
    // Erasing frees the stored bytes; any pointer obtained earlier from FindHandedOutBuffer or
    // LiveVolumes for this object is then invalid.
    RecordingDevice::Buffers.erase(object);
    RecordingDevice::Volumes.erase(object);
    RecordingDevice::Record("D3DRes_Release", 0, 0);
    return 0;
}

K_HRESULT D3DTex_GetSurfaceLevel(K_IDirect3DTexture9 *, UINT, K_IDirect3DSurface9 **out)
{
    // A distinct address per surface, so that code comparing surfaces can tell them apart.
    static char surfaces[4096];
    static size_t next = 0;
    if (out != nullptr) {
        *out = reinterpret_cast<K_IDirect3DSurface9 *>(&surfaces[next++ % sizeof(surfaces)]);
    }
    RecordingDevice::Record("D3DTex_GetSurfaceLevel", 0, 0);
    return 0;
}

K_HRESULT D3DTex_LockRect(K_IDirect3DTexture9 *texture, UINT level, K_D3DLOCKED_RECT *locked, const RECT *rect, DWORD)
{
    // The value records whether a sub-rectangle was given.
    RecordingDevice::Record("D3DTex_LockRect", 0, rect != nullptr ? 1u : 0u);
    // Without a hook, the lock succeeds but leaves *locked as the caller passed it.
    if (RecordingDevice::TextureLockHook != nullptr) {
        int pitch = 0;
        void *bytes = RecordingDevice::TextureLockHook(texture, level, &pitch);
        if (bytes == nullptr) {
            return static_cast<K_HRESULT>(0x8876086Cu);  // invalid call
        }
        locked->pBits = bytes;
        locked->Pitch = pitch;
    }
    return 0;
}

K_HRESULT D3DTex_UnlockRect(K_IDirect3DTexture9 *, UINT) { return RecordedByName(__func__); }

K_HRESULT D3DVolTex_LockBox(K_IDirect3DVolumeTexture9 *texture, UINT, K_D3DLOCKED_BOX *locked, const K_D3DBOX *, DWORD)
{
    RecordingDevice::Record("D3DVolTex_LockBox", 0, 0);
    auto found = RecordingDevice::Volumes.find(texture);
    // Fails when named in FailingCalls or when the texture was not created here or was already
    // released.
    if (RecordingDevice::Fails("D3DVolTex_LockBox") || found == RecordingDevice::Volumes.end()) {
        return -1;
    }
    RecordingDevice::HandedOutVolume &volume = *found->second;
    // Pitches assume 4 bytes per texel: an 8x4 volume gets a row pitch of 32 and a slice pitch of
    // 128.
    locked->RowPitch = static_cast<int32_t>(volume.width * 4);
    locked->SlicePitch = static_cast<int32_t>(volume.width * volume.height * 4);
    locked->pBits = volume.bytes.data();
    return 0;
}

K_HRESULT D3DVolTex_UnlockBox(K_IDirect3DVolumeTexture9 *, UINT) { return RecordedByName(__func__); }

K_HRESULT D3DSurf_GetDesc(K_IDirect3DSurface9 *, K_D3DSURFACE_DESC *desc)
{
    RecordingDevice::Record("D3DSurf_GetDesc", 0, 0);
    // Every surface reports the same format and size, whatever surface is passed.
    desc->Format = static_cast<K_D3DFORMAT>(RecordingDevice::SurfaceFormat);
    desc->Width = RecordingDevice::SurfaceWidth;
    desc->Height = RecordingDevice::SurfaceHeight;
    return 0;
}

K_HRESULT D3DSurf_LockRect(K_IDirect3DSurface9 *, K_D3DLOCKED_RECT *, const RECT *, DWORD) { return RecordedByName(__func__); }
K_HRESULT D3DSurf_UnlockRect(K_IDirect3DSurface9 *) { return RecordedByName(__func__); }

K_HRESULT D3DBuf_Lock(const void *buffer, UINT offset, UINT size, void **data, DWORD)
{
    if (RecordingDevice::Fails("D3DBuf_Lock")) {
        RecordingDevice::Record("D3DBuf_Lock", 0, 0);
        return -1;
    }
    auto found = RecordingDevice::Buffers.find(buffer);
    // *data is set only for a known buffer whose range fits; otherwise it is left untouched while
    // the call still returns 0.
    if (found != RecordingDevice::Buffers.end() && offset + size <= found->second->bytes.size()) {
        *data = found->second->bytes.data() + offset;
    }
    RecordingDevice::Record("D3DBuf_Lock", 0, 0);
    return 0;
}

K_HRESULT D3DBuf_Unlock(const void *) { return RecordedByName(__func__); }

} // namespace Korvo
