// Watches the main window's input while a capture sequence runs, for the
// settings' abort key and abort mouse buttons. The input still reaches its
// widgets; the watch only notes that the sequence should end.
//
// Input that a dialog or a menu takes is theirs, not an abort: an Escape
// that cancels a modal dialog opened from a handler during the sequence, or
// closes a menu (its popup, or the menu bar's keyboard mode that follows),
// leaves the sequence running.
#pragma once

#include "platform/capture_service.h"

#include <QObject>

#include <string>

class AbortWatch : public QObject {
public:
    explicit AbortWatch(const CAPTUREPARMS& settings);
    ~AbortWatch() override;
    bool Triggered() const { return !cause_.empty(); }
    // What ended the sequence, for the line said: "the abort key (Esc)", "the
    // abort mouse button (left)"; empty while not triggered.
    const std::string& Cause() const { return cause_; }

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    bool MatchesKey(int qtKey) const;

    int abortKey_;
    bool leftMouse_;
    bool rightMouse_;
    std::string cause_;
};
