// A started graphics module on the software road or on the recording device,
// with the graph kind registered, for tests that draw graphs.
#pragma once

#include "tests/graphics/recording_device.h"

#include "graphics/device/draw_settings.h"
#include "graphics/device/graphics_state.h"
#include "graphics/device/screen_request.h"
#include "graphics/draw/draw_target.h"
#include "graphics/graphs/graph_record.h"
#include "graphics/public_api.h"
#include "graphics/state/device_state_cache.h"
#include "softraster/memimg/draw_state.h"

#include <gtest/gtest.h>

#include <algorithm>

namespace GraphicsTest {

// The bool parameter picks the road: true runs with Direct3D mode active against the recording
// device, false creates a software screen. SetUp initialises the state, screen, capabilities and
// graph handle type before clearing the state cache and draw settings.
class GraphRoadTest : public ::testing::TestWithParam<bool> {
protected:
    // Main screen size, also used by the tests as the far edge of a clip area.
    static constexpr int kWidth = 160;
    static constexpr int kHeight = 120;

    void SetUp() override
    {
        using namespace Korvo;
        RecordingDevice::Reset();
        const bool direct3D = GetParam();
        GraphicsState.started = 1;
        GraphicsState.direct3DModeActive = direct3D ? 1 : 0;
        GraphicsState.backgroundRed = GraphicsState.backgroundGreen = GraphicsState.backgroundBlue = 0;
        StoreMainScreenSize(kWidth, kHeight);
        StoreScreenDepth(32);
        BuildMemImgLookupTables();
        DeviceCaps = DeviceCapabilities{};
        DeviceCaps.maxTextureSize = 4096;
        DeviceCaps.renderTargetCount = 4;
        DeviceCaps.blendOp = 1;
        // Every texture format slot holds X8R8G8B8, so no test depends on format selection.
        for (K_D3DFORMAT &slot : TextureFormatSlots) {
            slot = K_D3DFMT_X8R8G8B8;
        }
        // An ASSERT failure here ends SetUp, and the test body does not run.
        ASSERT_EQ(InitGraphHandleType(), 0);
        if (!direct3D) {
            CreateSoftwareScreen();
        }
        StateCache = DeviceStateCache{};
        ResetDrawSettings();
        // The flush and the Reset that follows discard anything staged or recorded during setup.
        // Without them, a test's Calls and DrawnVertices would start non-empty.
        FlushStagedVertices(0);
        RecordingDevice::Reset();
    }
    void TearDown() override
    {
        using namespace Korvo;
        TermGraphHandleType();
        // Runs on both roads, whether or not SetUp created a software screen.
        DisposeSoftwareScreen();
        GraphicsState.started = 0;
        GraphicsState.direct3DModeActive = 0;
    }
    // A blank graph; drawable unless asked otherwise.
    static int MakeGraph(int width, int height, bool drawable)
    {
        Korvo::GraphCreateSettings settings;
        // Starts from the current creation settings and overrides only the drawable flag. The
        // tests treat a return of -1 as failure.
        Korvo::CaptureGraphCreateSettings(&settings);
        settings.drawable = drawable ? 1 : 0;
        return Korvo::CreateBlankGraphFromSettings(&settings, width, height, 0, 0, nullptr);
    }
    // Counts the recorded entries of one kind made since the last RecordingDevice::Reset.
    static int CountCalls(const char *kind)
    {
        return static_cast<int>(std::count_if(RecordingDevice::Calls.begin(), RecordingDevice::Calls.end(),
                                               [&](const RecordingDevice::Call &c) { return c.kind == kind; }));
    }
};

// Gives the instantiated tests their "Direct3D" or "Software" suffix.
inline std::string RoadName(const ::testing::TestParamInfo<bool> &info)
{
    return info.param ? "Direct3D" : "Software";
}

} // namespace GraphicsTest
