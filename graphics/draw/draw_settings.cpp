// DrawSettings and their start-up defaults.

#include "graphics/device/draw_settings.h"

#include "core/public_api.h"
#include "graphics/device/shell_services.h"
#include "graphics/draw/draw_front_end.h"
#include "graphics/draw/draw_target.h"
#include "graphics/state/device_state_cache.h"
#include "graphics/state/light_table.h"
#include "graphics/state/transforms.h"
#include "softraster/memimg/draw_state.h"

#include <cstring>

namespace Korvo {

// ---------------------------------------------------------------------------
// Internal helpers
// ---------------------------------------------------------------------------

static K_D3DCOLORVALUE ColourValue(float r, float g, float b, float a)
{
    // Brace initialisation fills the colour value in member order, red, green, blue, then alpha.
    K_D3DCOLORVALUE value = {r, g, b, a};
    return value;
}

// The default material: diffuse 0.8, specular 0.8, power 20.
static void SetDefaultMaterial()
{
    Draw.material.Diffuse = ColourValue(0.8f, 0.8f, 0.8f, 1.0f);
    Draw.material.Ambient = ColourValue(0.0f, 0.0f, 0.0f, 0.0f);
    Draw.material.Specular = ColourValue(0.8f, 0.8f, 0.8f, 0.0f);
    Draw.material.Emissive = ColourValue(0.0f, 0.0f, 0.0f, 0.0f);
    Draw.material.Power = 20.0f;
    // Raised so the new material is marked as changed rather than silently taken as the one
    // already in use.
    Draw.materialChanged = 1;
}

// ---------------------------------------------------------------------------
// Public functions
// ---------------------------------------------------------------------------

// Defaults of every draw setting
int ResetDrawSettings()
{
    // A full copy is taken before the clear, so the handful of fields written back below survive a
    // reset; every other field starts from zero unless set further down.
    DrawSettings kept = Draw;
    // After this, any setting not assigned below is zero, e.g. blend mode copy, point filtering
    // and no suspended drawing.
    std::memset(&Draw, 0, sizeof(Draw));
    Draw.graphRestoreCallback = kept.graphRestoreCallback;
    Draw.noVerticalSync = kept.noVerticalSync;
    Draw.noVerticalSyncAtStartup = kept.noVerticalSyncAtStartup;
    Draw.doubled320x240Request = kept.doubled320x240Request;
    Draw.lightingOff = kept.lightingOff;
    Draw.useMaterialDiffuse = kept.useMaterialDiffuse;
    Draw.useMaterialSpecular = kept.useMaterialSpecular;
    Draw.alphaTestMode = -1;
    // Graph draws only consult a blend graph when this is above zero, so -1 leaves blending
    // through a graph off.
    Draw.blendGraph = -1;

    // All eight sampler stages get clamp addressing on U, V and W.
    for (int s = 0; s < 8; ++s) {
        Draw.addressU[s] = K_D3DTADDRESS_CLAMP;
        Draw.addressV[s] = K_D3DTADDRESS_CLAMP;
        Draw.addressW[s] = K_D3DTADDRESS_CLAMP;
    }
    Draw.z2D = 0.2f;
    Draw.depth2D = DepthSettings{0, 0, 4, 0};
    Draw.depth3D = DepthSettings{0, 0, 4, 0};
    Draw.fillMode = 3;
    Draw.lightsChanged = 1;
    StateCache.drawStateDirty = 1;
    Draw.filterMode = 0;
    Draw.maxAnisotropy = 1;
    Draw.blendMode = 0;

    Draw.brightColor = 0xFFFFFF;
    Draw.fogMode = 3;
    Draw.fogColor = 0xFFFFFFFF;
    Draw.fogStart = 0.0f;
    Draw.fogEnd = 1500.0f;
    Draw.fogDensity = 1.0f;

    Draw.selectedDrawTarget = -2;
    SelectDrawTarget(-4);
    // Runs after the target is chosen, so the clip area covers the newly selected target.
    SetDrawAreaToWholeTarget();

    Draw.projectionKind = 0;
    Draw.projectionNear = 10.0f;
    Draw.projectionFar = 10000.0f;
    Draw.aspectFactor = 1.0f;
    Draw.fieldOfView = 1.0471976f;
    Draw.orthoHeight = 1.0f;
    BuildIdentityMatrix(&Draw.callerProjection);
    SetDefaultMaterial();
    ResetDefaultLight();
    Draw.cameraScale = 1.0f;
    Draw.drawingSuspended = 0;
    StateCache.drawStateDirty = 1;
    SetMemImgBlendState(MEMIMG_BLEND_COPY, 0);
    SetMemImgBrightColor(MEMIMG_BRIGHT_NONE);
    SetBlendMemImg(nullptr);
    // Called once bright colour and blend mode are back at their defaults, so the vertex colour is
    // derived from those values.
    ComputeDrawVertexColor();
    // The target's projection above was built before the projection values were set.
    RebuildProjectionMatrix();
    return 0;
}

// The negation is the no-vsync setting
int SetWaitForVerticalBlank(int enable)
{
    // Stored as the inverse: enable 1 gives noVerticalSync 0, enable 0 gives 1.
    Draw.noVerticalSync = enable != 0 ? 0 : 1;
    // Until the shell library has started, the same value also becomes the start-up setting.
    if (ShellLibraryStarted() == 0) {
        Draw.noVerticalSyncAtStartup = Draw.noVerticalSync;
    }
    return 0;
}

int IsWaitForVerticalBlankOn()
{
    // Reports 1 exactly when noVerticalSync is zero.
    return Draw.noVerticalSync != 0 ? 0 : 1;
}

int SetDoubled320x240Request(int flag)
{
    Draw.doubled320x240Request = flag;
    return 0;
}

int GetDrawFilterMode()
{
    return Draw.filterMode;
}

} // namespace Korvo
