// The whole life of the demo: start-up in its fixed order, the frame loop, and the exit code.
#include "archive/data_archive.h"
#include "math/math.h"
#include "platform/frame_stats.h"
#include "platform/options.h"
#include "sequencing/commands.h"
#include "sequencing/effect.h"
#include "sequencing/event_queue.h"
#include "sequencing/event_script.h"
#include "sequencing/overlay.h"
#include "sequencing/random_table.h"
#include "sequencing/sequencer.h"
#include "shell/app_state.h"
#include "shell/effect_table.h"
#include "shell/frame_moment.h"
#include "shell/loading_screen.h"
#include "shell/playback.h"
#include "shell/playback_overlay.h"
#include "shell/start_up.h"

namespace {

// The full-screen path also uses this title as its window class name, so registration and creation
// must both use it.
constexpr const char* kFullScreenTitle = "Velgrim / Zorvak Team";
constexpr const char* kWindowedTitle = "QUELLARION / 3D ZORVAK";

// Both paths must leave mainWindow set and the renderer initialised, because WinMain uses the
// device straight afterwards. Full screen makes its own window first and hands it over; windowed
// mode lets the renderer create the window around the same message procedure.
void SetUpDisplay(HINSTANCE instance, int showCommand) {
  Renderer& renderer = TheRenderer();
  if (windowedMode == 0) {
    WNDCLASSA windowClass = {};
    windowClass.style = CS_HREDRAW | CS_VREDRAW | CS_DBLCLKS;
    windowClass.lpfnWndProc = MainWindowProc;
    windowClass.hInstance = instance;
    windowClass.hIcon = LoadIconA(nullptr, IDI_APPLICATION);
    windowClass.hCursor = LoadCursorA(nullptr, IDC_ARROW);
    windowClass.hbrBackground = static_cast<HBRUSH>(GetStockObject(WHITE_BRUSH));
    windowClass.lpszClassName = kFullScreenTitle;
    RegisterClassA(&windowClass);
    HWND window =
        CreateWindowExA(0, kFullScreenTitle, kFullScreenTitle, WS_OVERLAPPEDWINDOW | WS_MAXIMIZE,
                        200, 200, 200, 200, nullptr, nullptr, instance, nullptr);
    if (window == nullptr) {
      // Nothing can be drawn without a window: say so and stop.
      MessageBoxA(nullptr, "No se puede crear", "ERROR: Ventana", MB_OK);
      ExitProcess(1);
    }
    ShowWindow(window, showCommand);
    UpdateWindow(window);
    SetFocus(window);
    mainWindow = window;
    renderer.InitFullScreen(chosenMode.width, chosenMode.height, chosenMode.bitsPerPixel,
                            mainWindow, kDeviceHardware);
  } else {
    mainWindow =
        renderer.InitWindowed(chosenMode.width, chosenMode.height, kDeviceHardwareElseSoftware,
                              kWindowedTitle, instance, showCommand, MainWindowProc);
    // Both device kinds failed quietly: nothing can be drawn.
    if (mainWindow == nullptr) FatalError("no 3d device could be created");
  }
}

}  // namespace

void DrawFrame() {
  ApplyHandedOverCommands();
  // Each request activates whichever effect is current at that moment. Counting down only after
  // the call keeps a request that arrives meanwhile, so the loop picks it up before the frame is
  // drawn.
  while (pendingActivations.load() != 0) {
    effectTable.effects[currentEffect.load()]->Activate();
    pendingActivations.fetch_sub(1);
  }
  // The pending ticks are recorded here because the step below resets them.
  platform::MarkFrameStart(static_cast<int>(currentEffect.load()), tickPending.load());
  // However many ticks elapsed, one frame performs at most one animation step.
  if (tickPending.load() != 0) {
    UpdateGlobalFades();
    effectTable.effects[currentEffect.load()]->Tick();
    // Clearing rather than subtracting drops the surplus: with 3 ticks pending, one step runs and
    // none is left over for the next frame.
    tickPending.store(0);
    NoteAnimationStep();
  }
  SetFrameMoment();
  effectTable.effects[currentEffect.load()]->PreRender();
  Renderer& renderer = TheRenderer();
  IDirect3DDevice3* device = renderer.Device();
  // If the scene cannot begin, drawing is skipped but the frame is still presented, so the loop
  // goes on.
  if (SUCCEEDED(device->BeginScene())) {
    effectTable.effects[currentEffect.load()]->Render();
    // The effect's cull mode is saved around the overlay, so a change the overlay makes does not
    // leak into the next frame. Counter-clockwise is the starting value handed to the query.
    DWORD cullMode = D3DCULL_CCW;
    device->GetRenderState(D3DRENDERSTATE_CULLMODE, &cullMode);
    DrawFadeOverlay();
    device->SetRenderState(D3DRENDERSTATE_CULLMODE, cullMode);
    device->EndScene();
  }
  PresentDemoFrame();
}

// The random table and the empty queue must be ready before the timer starts, because its callback
// runs on another thread and can come as soon as 50 ms later.
void StartSequencing() {
  NoteSequencingStart();
  FillRandomTable();
  ClearEventQueue();
  dispatchTimer = timeSetEvent(50, 1, DispatchDueEvents, 0, TIME_PERIODIC);
  if (dispatchTimer == 0) FatalError("can't init timer");
}

// The loading screen goes first so that it is up while the effects initialise. Every effect gets
// Init before the current one gets Activate.
void BuildEffects() {
  DrawLoadingScreen();
  BuildEffectTable();
  for (uint32_t i = 0; i < effectTable.count; ++i) effectTable.effects[i]->Init();
  effectTable.effects[currentEffect.load()]->Activate();
}

// The order matters: MIDAS must be initialised and playing in the background before a module can
// play, and the sync callback needs the play handle. The start moment is noted right after playing
// begins, since song time is measured from it. Each failed step that is checked ends in
// FatalError.
void StartMusicAndTicks() {
  if (scriptMode != 0) LoadEventScript();
  if (MIDASinit() == 0) FatalError("MIDAS init");
  backgroundPlay = MIDASstartBackgroundPlay(0);
  if (backgroundPlay == 0) FatalError("MIDAS start backplay");
  musicModule = MIDASloadModule(kModuleFileName);
  if (musicModule == nullptr) FatalError("error loading music module");
  musicPlayHandle = MIDASplayModule(musicModule, TRUE);
  MIDASsetMusicSyncCallback(musicPlayHandle, MusicSyncCallback);
  NoteMusicStart();
  tickTimer = timeSetEvent(38, 1, TickTimerProc, 0, TIME_PERIODIC);
  if (tickTimer == 0) FatalError("can't init timer");

  // A negative soloEffect means no single effect was asked for.
  if (sequencerSettings.soloEffect >= 0) {
    DispatchSoloEffect(static_cast<uint32_t>(sequencerSettings.soloEffect));
  }
}

int WINAPI WinMain(HINSTANCE instance, HINSTANCE previousInstance, LPSTR commandLine,
                   int showCommand) {
  (void)previousInstance;
  (void)commandLine;
  appInstance = instance;
  chosenMode = DisplayMode{0, 0, 0};

  // MIDAS start-up comes before the option calls below and before the dialog, which has a sound
  // configuration button.
  if (MIDASstartup() == 0) FatalError("MIDAS startup");
  soundStarted = 1;
  DataArchive::Open();
  InitMathTables();
  StartSequencing();

  // Accepted is the default; the run stops below only if this has been cleared by the time the
  // dialog closes.
  configAccepted = 1;
  MIDASsetOption(MIDAS_OPTION_MIXRATE, 44099);
  MIDASsetOption(MIDAS_OPTION_OUTPUTMODE, MIDAS_MODE_16BIT_STEREO);
  MIDASsetOption(MIDAS_OPTION_FILTERMODE, 1);
  if (DialogBoxA(instance, MAKEINTRESOURCE(kConfigDialogId), nullptr, ConfigDialogProc) == 0) {
    MessageBoxA(nullptr, "heY", "HEY", MB_OK);
  }
  // Read after the dialog, so a buffer length changed there counts. A 100 ms buffer gives a
  // latency of 90.
  syncLatencyMs = static_cast<int32_t>(MIDASgetOption(MIDAS_OPTION_MIXBUFLEN)) - 10;
  if (configAccepted == 0) ExitProcess(0);

  SetUpDisplay(instance, showCommand);
  displayReady = 1;
  // This needs the device, so it cannot move above SetUpDisplay.
  TheRenderer().Device()->SetTextureStageState(1, D3DTSS_MAGFILTER, D3DTFG_LINEAR);
  NoteDeviceReady();
  BuildEffects();
  StartMusicAndTicks();
  BeginShowing();

  MSG message;
  for (;;) {
    if (PeekMessageA(&message, nullptr, 0, 0, PM_REMOVE)) {
      if (message.message == WM_QUIT) return static_cast<int>(message.wParam);
      TranslateMessage(&message);
      DispatchMessageA(&message);
      // Going round again empties the message queue before a frame is drawn. WM_QUIT is the only
      // way out of the loop, and its wParam becomes the exit code.
      continue;
    }
    RunFrame();
  }
}
