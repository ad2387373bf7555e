#include "platform/capture/service/abort_watch.h"

#include <QCoreApplication>
#include <QKeyEvent>
#include <QMouseEvent>

namespace {

// The virtual-key codes of digits and letters equal their Qt keys; the rest
// that an abort key can sensibly be are listed.
int QtKeyFor(UINT virtualKey)
{
    UINT key = virtualKey & 0xFF; // the high bits hold modifier flags
    if ((key >= '0' && key <= '9') || (key >= 'A' && key <= 'Z'))
        return int(key);
    switch (key) {
    case VK_ESCAPE:
        return Qt::Key_Escape;
    case VK_SPACE:
        return Qt::Key_Space;
    case VK_RETURN:
        return Qt::Key_Return;
    case VK_BACK:
        return Qt::Key_Backspace;
    case VK_TAB:
        return Qt::Key_Tab;
    default:
        return 0;
    }
}

} // namespace

AbortWatch::AbortWatch(const CAPTUREPARMS& settings)
    : abortKey_(QtKeyFor(settings.vKeyAbort))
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
