// The main window: the camera's picture stamped with the time of day and a
// frame counter, the Start/Stop toggle, the colour/grey choice, the driver's
// dialogs, and the recording of the first capture session into "Test.avi".
//
// A capture session holds the UI thread: Start runs the engine's capture
// sequence, whose yield callback dispatches the window's messages one at a
// time, so the ticks and the Stop click run nested inside Button2Click.
#pragma once

#include "DEV_Ava/AviRecorder.h"
#include "Rec/Rec.h"
#include "platform/vcl/extctrls.h"
#include "platform/vcl/forms.h"
#include "platform/vcl/menus.h"
#include "platform/vcl/stdctrls.h"

#include <cstdint>

class TForm1 : public TForm {
public: // bound by name from the form description
    TButton* Button2 = nullptr;
    TButton* Button3 = nullptr;
    TMainMenu* MainMenu1 = nullptr;
    TMenuItem* N1 = nullptr;
    TMenuItem* N4 = nullptr;
    TMenuItem* N5 = nullptr;
    TPaintBox* PaintBox1 = nullptr;
    TCheckBox* CheckBox1 = nullptr;
    TTimer* Timer1 = nullptr;
    void FormCreate(TObject* Sender);
    void Button2Click(TObject* Sender);
    void Button3Click(TObject* Sender);
    void N4Click(TObject* Sender);
    void N5Click(TObject* Sender);
    void CheckBox1Click(TObject* Sender);
    void Timer1Timer(TObject* Sender);
    void FormClose(TObject* Sender);

private:
    friend class TForm1Probe;
    TRec* Capture = nullptr;
    bool Capturing = false;
    bool Recording = false;
    TBitmap* ViewBitmap = nullptr;
    TBitmap* RecordBitmap = nullptr;
    AviRecorder* Recorder = nullptr;
    std::int32_t FrameCount = 0;
    void ShowFrame();
    void RecordFrame();
    void CloseRecording();

public:
    explicit TForm1(TComponent* Owner);
    ~TForm1() override;
};

extern TForm1* Form1;
