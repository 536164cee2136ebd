// The window and machine facts the sound code needs, from the core services.

#include "sound/sound_platform.h"

#include "core/public_api.h"
#include "core/system/win32/app_window.h"
#include "core/system/window_state.h"

#include <windows.h>

namespace Korvo {

// One pass of the message pump (the API lock is recursive: callers that hold it may pump)
int PumpMessagesForSound()
{
    return ServiceMessageQueue();
}

// Pump while the window exists and is inactive or minimised; the pump itself
// waits inside then and returns once the window is back or the program ends.
// A minimise alone holds the program too (under Wine without a window manager
// it brings no deactivation): a sound started then would play while it is held.
void WaitWhileAppInactiveForSound()
{
    while ((GetAppActiveState() == 0 || GetAppMinimisedState() != 0) && GetAppWindowHandle() != nullptr) {
        if (ServiceMessageQueue() != 0) {
            return;
        }
    }
}

int GetSoundMachineProcessorCount()
{
    return GetLogicalProcessorCount();
}

// The thread wrappers offer up to "highest"; the stream thread runs above that
void RaiseSoundThreadPriority(ThreadRecord *record)
{
    SetThreadPriority(record->threadHandle, THREAD_PRIORITY_TIME_CRITICAL);
}

int GetSoundLoadInBackgroundFlag()
{
    return GetLoadInBackgroundFlag();
}

} // namespace Korvo
