#include "platform/capture/service/capture_window_state.h"

CAPTUREPARMS capture::CaptureServiceDefaults()
{
    CAPTUREPARMS p {};
    p.dwRequestMicroSecPerFrame = 66667; // 15 frames a second
    p.fMakeUserHitOKToCapture = FALSE;
    p.wPercentDropForError = 10;
    p.fYield = FALSE; // the sequence runs in the calling thread
    p.dwIndexSize = 34952;
    p.wChunkGranularity = 0;
    p.fUsingDOSMemory = FALSE;
    p.wNumVideoRequested = 2;
    p.fCaptureAudio = FALSE; // no audio driver behind this service
    p.wNumAudioRequested = 0;
    p.vKeyAbort = VK_ESCAPE;
    p.fAbortLeftMouse = TRUE;
    p.fAbortRightMouse = TRUE;
    p.fLimitEnabled = FALSE;
    p.wTimeLimit = 0;
    p.dwAudioBufferSize = 0; // the service chooses
    p.AVStreamMaster = 0;
    return p;
}
