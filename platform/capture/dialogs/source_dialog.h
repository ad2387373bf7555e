// The driver's video source dialog: which camera, and the camera's controls
// (colour balance channels and a V4L2 device's controls as sliders or
// lists, a test source's pattern as a list).
//
// A change reaches the camera at once, and the dialog shows the camera's
// live picture above the controls (ten times a second, from the camera's
// pipeline, whether a session runs or not), so the picture shows it while the
// dialog is open; a slider shows its value (with the unit its control's name
// gives). A control the camera ignores for now (a manual value while its
// automatic mode is on) is greyed; after a change the camera says may move
// other controls, they are read again, so switching an automatic mode off
// brings its manual value alive. "Defaults" puts every control back to the
// camera's default; Cancel puts back the values the dialog opened with.
//
// The camera's controls are kept by another thread (PostedSettings): a
// camera may take seconds to answer each read or write of a control, or not
// answer at all. The dialog opens at once with what is known of them, greyed
// until each is read, and posts its changes without waiting for them; a
// control the camera does not answer for stays greyed with its last value.
//
// Object names, for tests that drive it offscreen: the dialog
// "captureSourceDialog", the camera list "camera" (a QComboBox, first in tab
// order), each control by its name (a QSlider, or a QComboBox for a control
// with choices), a slider's value "<name>_value" (a QLabel), the button box
// "buttons" with its "defaults" button, the picture "picture" (a QLabel).
#pragma once

#include <cstddef>
#include <optional>
#include <string>
#include <utility>
#include <vector>

struct SourceControl {
    std::string name;  // the object name of its widget
    std::string label;
    int min = 0;
    int max = 0;
    int value = 0;                    // an index into choices when there are any
    std::vector<std::string> choices; // empty: a range control
    std::optional<int> defaultValue;  // the camera's default, in value's terms
    bool active = true;               // false: the camera ignores it for now
    bool movesOthers = false;         // a change may change other controls
    std::string unit;                 // after a slider's value: "K", "ms"
    double unitsPerStep = 1;          // a slider's value in that unit: 0.1 ms for exposure
    bool awaited = false;             // its value not read yet (the one shown is the last known)
    bool answering = true;            // false: the camera does not answer for it
};

// The controls as the dialog adjusts them. Values and indexes are in the
// order Describe() gave the controls.
class SourceSettings {
public:
    virtual ~SourceSettings() = default;
    // The controls with their current values and states, read now.
    virtual std::vector<SourceControl> Describe() = 0;
    // The same controls, their values and states read again.
    virtual std::vector<SourceControl> Reread() = 0;
    virtual void Set(std::size_t index, int value) = 0;
    // Sets them all, in an order that lets a manual value land whether its
    // automatic mode goes on or off.
    virtual void Apply(const std::vector<int>& values) = 0;
    // Whether the camera's controls can be reached now; asked a few times a
    // second while the dialog is open. A camera lost (unplugged) is let go
    // of, its controls greyed, and taken up again when it is back, when the
    // dialog reads them anew.
    virtual bool Usable() { return true; }
};

// The controls as a thread that may wait on the camera keeps them: the dialog
// shows the last snapshot it published and posts changes to it. No call here
// waits on the camera.
class PostedSettings {
public:
    struct Snapshot {
        unsigned serial = 0;   // another for each snapshot published
        unsigned done = 0;     // the number of the last change made (see Set)
        bool listed = false;   // false: the controls are still being asked for
        bool reachable = true; // false: the camera is lost now (its controls greyed)
        std::vector<SourceControl> controls;
    };
    using Values = std::vector<std::pair<std::string, int>>; // by the controls' names

    virtual ~PostedSettings() = default;
    virtual Snapshot Latest() = 0;
    // Posts a change; its number, which the snapshot's `done` reaches once
    // it is made. A change posted right after another of the same control,
    // not yet begun, takes its place: the latest value of a slider wins.
    // After a control that may move others, they are read again.
    virtual unsigned Set(const std::string& name, int value) = 0;
    // Posts values for the controls named (the others left as they are), set
    // as SourceSettings::Apply sets them, then every control read again.
    virtual unsigned Apply(const Values& values) = 0;
};

// The camera's picture while the dialog is open.
class SourcePreview {
public:
    virtual ~SourcePreview() = default;
    // The newest frame since the last call, as the frame callback gets one
    // (24-bit blue-green-red, rows bottom-up, each padded to 4 bytes); null
    // when none came.
    virtual const unsigned char* Latest(int& width, int& height) = 0;
};

namespace capture {
// Shows the dialog modally, the current camera chosen; the camera chosen
// when the user pressed OK. The controls are the current camera's: while
// another camera is chosen they are disabled, and that camera's own show the
// next time.
std::optional<int> AskSourceSettings(const std::vector<std::string>& cameras, int currentCamera,
    PostedSettings& settings, SourcePreview* preview = nullptr);
// The same over controls read and written on the calling thread, each
// change made as it is posted (controls that never wait, and tests).
std::optional<int> AskSourceSettings(const std::vector<std::string>& cameras, int currentCamera,
    SourceSettings& settings, SourcePreview* preview = nullptr);

// The source dialog of a capture window with no camera: the cameras found
// now, to connect one (the dialog and its list named as above); the one
// chosen when the user pressed OK.
std::optional<int> AskCamera(const std::vector<std::string>& cameras);

// The source dialog of a capture window with no camera when none is found
// either: says so (object name "captureSourceDialog", an OK button).
void ShowNoCamera();

// A slider's value as the dialog shows it: "4600 K", "25.0 ms", "64".
std::string ValueText(const SourceControl& control, int value);
} // namespace capture
