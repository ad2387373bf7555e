// The driver's video source dialog: the source's controls (colour balance
// channels as sliders, a test source's pattern as a list).
// Object names, for tests that drive it offscreen: the dialog
// "captureSourceDialog", each control by its name (a QSlider, or a QComboBox
// for a control with choices), its button box "buttons".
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

// Shows the dialog modally; the controls' new values when the user pressed OK.
std::optional<std::vector<int>> AskSourceSettings(const std::vector<SourceControl>& controls);
