// The main window in a recording session, for the frame path benchmarks: the
// real TForm1 on the offscreen platform, fed by the scripted driver with one
// fixed 320x240 frame. The session's capture sequence ends by itself after
// that frame, so Start returns with the session still running and every
// Timer1Timer call is a whole tick: conversion, stamp, two copies and, while
// the recording is open, the recorder's write.
//
// The window writes "Test.avi" into the current folder, so a session works in
// a folder of its own and leaves the process's folder as it found it.
#pragma once

#include "DEV_Ava/DEV_Ava.h"
#include "tests/support/scripted_driver.h"
#include "platform/capture/service/capture_state.h"
#include "platform/platform.h"

#include <stdlib.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <stdexcept>
#include <string>
#include <vector>

namespace bench {

inline constexpr int kWidth = 320;
inline constexpr int kHeight = 240;
inline constexpr int kFrameBytes = kWidth * kHeight * 3;

// Eight vertical bars, as a camera's test picture would give, stored as the
// driver delivers frames: blue-green-red, rows bottom-up.
inline std::vector<BYTE> BarsFrame()
{
    std::vector<BYTE> frame(kFrameBytes);
    for (int row = 0; row < kHeight; ++row)
        for (int x = 0; x < kWidth; ++x) {
            BYTE* p = frame.data() + (std::size_t(row) * kWidth + std::size_t(x)) * 3;
            const int bar = x / 40;
            p[0] = BYTE((bar & 1) ? 192 : 16);
            p[1] = BYTE((bar & 2) ? 192 : 16);
            p[2] = BYTE((bar & 4) ? 192 : 16);
        }
    return frame;
}

// Brings up Qt on the offscreen platform unless the caller chose another.
inline void InitializeOffscreen(int argc, char** argv)
{
    setenv("QT_QPA_PLATFORM", "offscreen", 0);
    platform::Initialize(argc, argv);
}

// A fresh folder inside `parent`, made the current folder while the object
// lives; removed with its content afterwards.
class WorkFolder {
public:
    explicit WorkFolder(const std::filesystem::path& parent)
    {
        std::string pattern = (parent / ".orvika-bench.XXXXXX").string();
        if (!mkdtemp(pattern.data()))
            throw std::runtime_error("cannot make a work folder in " + parent.string());
        path_ = pattern;
        previous_ = std::filesystem::current_path();
        std::filesystem::current_path(path_);
    }
    ~WorkFolder()
    {
        std::error_code ignored;
        std::filesystem::current_path(previous_, ignored);
        std::filesystem::remove_all(path_, ignored);
    }
    WorkFolder(const WorkFolder&) = delete;
    WorkFolder& operator=(const WorkFolder&) = delete;
    const std::filesystem::path& Path() const { return path_; }

private:
    std::filesystem::path path_;
    std::filesystem::path previous_;
};

// The window with a running session, recording into <current folder>/Test.avi.
class RecordingSession {
public:
    explicit RecordingSession(const std::vector<BYTE>& frame)
    {
        ScriptedCapture script;
        script.frames = {frame};
        script.endAfterFrames = true;
        capture::CurrentState().drivers = {{std::make_shared<ScriptedCaptureDriver>(script)}};
        form_ = new TForm1(nullptr);
        form_->Button2Click(form_->Button2); // Start; returns after the one frame
    }
    ~RecordingSession()
    {
        Stop();
        delete form_;
        capture::CurrentState().drivers.reset();
    }
    RecordingSession(const RecordingSession&) = delete;
    RecordingSession& operator=(const RecordingSession&) = delete;

    void Tick() { form_->Timer1Timer(form_->Timer1); }
    void SetColor(bool color) { form_->CheckBox1->SetChecked(color); }
    // Stop: the recording is closed, and later ticks only show.
    void Stop()
    {
        if (!stopped_)
            form_->Button2Click(form_->Button2);
        stopped_ = true;
    }
    // Start again after a Stop: a session that records nothing.
    void StartUnrecorded()
    {
        Stop();
        form_->Button2Click(form_->Button2);
        stopped_ = false;
    }

private:
    TForm1* form_ = nullptr;
    bool stopped_ = false;
};

} // namespace bench
