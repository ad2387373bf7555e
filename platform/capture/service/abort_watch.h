// Watches the application's input while a capture sequence runs, for the
// settings' abort key and abort mouse buttons. The input still reaches its
// widgets; the watch only notes that the sequence should end.
#pragma once

#include "platform/capture_service.h"

#include <QObject>

class AbortWatch : public QObject {
public:
    explicit AbortWatch(const CAPTUREPARMS& settings);
    ~AbortWatch() override;
    bool Triggered() const { return triggered_; }

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    bool MatchesKey(int qtKey) const;

    int abortKey_;
    bool leftMouse_;
    bool rightMouse_;
    bool triggered_ = false;
};
