#include "platform/capture/service/abort_watch.h"
#include "platform/win/virtual_keys.h"

#include <QCoreApplication>
#include <QKeyEvent>
#include <QMouseEvent>

AbortWatch::AbortWatch(const CAPTUREPARMS& settings)
    : abortKey_(win::QtKeyOf(settings.vKeyAbort))
    , leftMouse_(settings.fAbortLeftMouse != FALSE)
    , rightMouse_(settings.fAbortRightMouse != FALSE)
{
    QCoreApplication::instance()->installEventFilter(this);
}

AbortWatch::~AbortWatch()
{
    QCoreApplication::instance()->removeEventFilter(this);
}

bool AbortWatch::MatchesKey(int qtKey) const
{
    return abortKey_ != 0 && qtKey == abortKey_;
}

bool AbortWatch::eventFilter(QObject* watched, QEvent* event)
{
    // A key or click reaches the filter once for each widget it propagates
    // through; only its arrival matters.
    if (event->type() == QEvent::KeyPress && MatchesKey(static_cast<QKeyEvent*>(event)->key()))
        triggered_ = true;
    if (event->type() == QEvent::MouseButtonPress) {
        auto button = static_cast<QMouseEvent*>(event)->button();
        if ((button == Qt::LeftButton && leftMouse_) || (button == Qt::RightButton && rightMouse_))
            triggered_ = true;
    }
    return QObject::eventFilter(watched, event);
}
