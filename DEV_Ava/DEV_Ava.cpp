#include "DEV_Ava/DEV_Ava.h"

#include "platform/vcl/sysutils.h"

extern const char kDevAvaFormText[];

TForm1* Form1 = nullptr;

namespace {

constexpr const char* kStartCaption = "啟動";
constexpr const char* kStopCaption = "關閉";
constexpr const char* kRecordingFile = "Test.avi";
constexpr int kRecordingFramePeriodMs = 50;
constexpr int kOverlayX = 10;
constexpr int kOverlayY = 10;

} // namespace

TForm1::TForm1(TComponent* Owner)
    : TForm(Owner)
{
    BindComponent("Button2", Button2);
    BindComponent("Button3", Button3);
    BindComponent("MainMenu1", MainMenu1);
    BindComponent("N1", N1);
    BindComponent("N4", N4);
    BindComponent("N5", N5);
    BindComponent("PaintBox1", PaintBox1);
    BindComponent("CheckBox1", CheckBox1);
    BindComponent("Timer1", Timer1);
    BindEvent("FormCreate", this, &TForm1::FormCreate);
    BindEvent("Button2Click", this, &TForm1::Button2Click);
    BindEvent("Button3Click", this, &TForm1::Button3Click);
    BindEvent("N4Click", this, &TForm1::N4Click);
    BindEvent("N5Click", this, &TForm1::N5Click);
    BindEvent("CheckBox1Click", this, &TForm1::CheckBox1Click);
    BindEvent("Timer1Timer", this, &TForm1::Timer1Timer);
    BindEvent("FormClose", this, &TForm1::FormClose);
    InitializeForm(kDevAvaFormText);
}

// A recording still open when the window goes (the program ends without a
// Stop) is finished, so the file is complete. The window frees what it made.
TForm1::~TForm1()
{
    CloseRecording();
    delete RecordBitmap;
    delete ViewBitmap;
    delete Capture;
}

void TForm1::FormCreate(TObject*)
{
    Capture = new TRec(Handle());
    Capture->Connect(0);
    Capturing = false;
    ViewBitmap = new TBitmap;
    ViewBitmap->SetHeight(240);
    ViewBitmap->SetWidth(320);
    ViewBitmap->SetPixelFormat(pf24bit);
    RecordBitmap = new TBitmap;
    RecordBitmap->SetHeight(240);
    RecordBitmap->SetWidth(320);
    RecordBitmap->SetPixelFormat(pf24bit);
    ViewBitmap->Canvas()->Font()->SetColor(clBlue);
    // A non-solid brush makes the overlay text's background transparent.
    ViewBitmap->Canvas()->Brush()->SetStyle(bsDiagCross);
    Recorder = AviRecorderOpen(kRecordingFile, kRecordingFramePeriodMs);
    Recording = true;
    FrameCount = 0;
}

void TForm1::Button2Click(TObject*)
{
    if (!Capturing) {
        Capturing = true;
        Button2->SetCaption(kStopCaption);
        Timer1->SetEnabled(true);
        // Returns only when the sequence has ended, normally after the Stop
        // branch below has run nested inside it.
        Capture->StartStreaming();
        Capture->SetPreview(true);
    } else {
        Capturing = false;
        Button2->SetCaption(kStartCaption);
        Timer1->SetEnabled(false);
        Capture->StopStreaming();
        CloseRecording();
    }
}

void TForm1::Button3Click(TObject*)
{
    Close();
}

void TForm1::N4Click(TObject*)
{
    Capture->ShowFormatDialog();
}

void TForm1::N5Click(TObject*)
{
    Capture->ShowSourceDialog();
}

void TForm1::CheckBox1Click(TObject*)
{
    CheckBox1->SetCaption(CheckBox1->Checked() ? "Color" : "Gray_Level");
}

void TForm1::Timer1Timer(TObject*)
{
    ShowFrame();
}

// Closing the window during a session first ends the session as Stop would,
// so the sequence returns and the program can end with a complete recording.
void TForm1::FormClose(TObject* Sender)
{
    if (Capturing)
        Button2Click(Sender);
    CloseRecording();
}

void TForm1::ShowFrame()
{
    HDC frame = CheckBox1->Checked() ? Capture->ColorFrame() : Capture->GrayFrame();
    TCanvas* overlay = ViewBitmap->Canvas();
    overlay->SetHandle(frame);
    const String text = FormatDateTime("hh:nn:ss:zz", Now()) + " Frame >" + IntToStr(FrameCount);
    overlay->TextOut(kOverlayX, kOverlayY, text);
    PaintBox1->Canvas()->Draw(0, 0, ViewBitmap);
    RecordBitmap->Canvas()->Draw(0, 0, ViewBitmap);
    if (Capturing && Recording)
        RecordFrame();
}

void TForm1::RecordFrame()
{
    auto copy = static_cast<HBITMAP>(CopyImage(RecordBitmap->Handle(), IMAGE_BITMAP, RecordBitmap->Width(),
        RecordBitmap->Height(), LR_COPYFROMRESOURCE | LR_CREATEDIBSECTION));
    AviRecorderAddFrame(Recorder, copy);
    DeleteObject(copy);
    ++FrameCount;
}

// The recording is closed once, at the first Stop (or when the program ends
// without one); later sessions record nothing.
void TForm1::CloseRecording()
{
    if (!Recording)
        return;
    AviRecorderClose(Recorder);
    Recording = false;
}
