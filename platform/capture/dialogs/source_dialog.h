// The driver's video source dialog: which camera, and the camera's controls
// (colour balance channels and a V4L2 device's controls as sliders or
// lists, a test source's pattern as a list).
// Object names, for tests that drive it offscreen: the dialog
// "captureSourceDialog", the camera list "camera" (a QComboBox, first in tab
// order), each control by its name (a QSlider, or a QComboBox for a control
// with choices), its button box "buttons".
#pragma once

#include <optional>
#include <string>
#include <vector>

struct SourceControl {
    std::string name;  // the object name of its widget
    std::string label;
    int min = 0;
    int max = 0;
    int value = 0;                    // an index into choices when there are any
    std::vector<std::string> choices; // empty: a range control
};

struct SourceChoice {
    int camera;              // an index into the cameras listed
    std::vector<int> values; // the controls' values, in their order
};

namespace capture {
// Shows the dialog modally, the current camera chosen; the choice when the
// user pressed OK. The controls are the current camera's: while another
// camera is chosen they are disabled, and that camera's own show the next
// time.
std::optional<SourceChoice> AskSourceSettings(const std::vector<std::string>& cameras, int currentCamera,
    const std::vector<SourceControl>& controls);

// The source dialog of a capture window with no camera: says that no
// camera was found (object name "captureSourceDialog", an OK button).
void ShowNoCamera();
} // namespace capture
