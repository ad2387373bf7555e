#include "platform/capture/service/abort_watch.h"
#include "platform/win/virtual_keys.h"

#include <QApplication>
#include <QKeyEvent>
#include <QKeySequence>
#include <QMenuBar>
#include <QMouseEvent>
#include <QWidget>

namespace {

// Whether input that reached `watched` is the main window's own. The filter
// sees an event first at the QWindow that the window system gave it to, and
// only then at the widget Qt routes it to: while a menu is open, a key sent
// to the main window's QWindow goes on to the menu's popup; while a modal
// dialog runs, the main window's widgets get nothing. So only widgets count,
// and only with no popup or modal dialog up, in a window that is neither a
// dialog nor a popup. The menu bar itself, which holds the focus while its
// keyboard mode lasts, takes its own Escape.
bool MainWindowInput(QObject* watched)
{
    if (!watched->isWidgetType() || QApplication::activePopupWidget() || QApplication::activeModalWidget())
        return false;
    auto* widget = static_cast<QWidget*>(watched);
    if (qobject_cast<QMenuBar*>(widget))
        return false;
    const Qt::WindowType type = widget->window()->windowType();
    return type != Qt::Dialog && type != Qt::Popup && type != Qt::Sheet && type != Qt::Tool;
}

} // namespace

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
    // through; its first arrival is the one that counts.
    if (Triggered() || (event->type() != QEvent::KeyPress && event->type() != QEvent::MouseButtonPress))
        return QObject::eventFilter(watched, event);
    if (!MainWindowInput(watched))
        return QObject::eventFilter(watched, event);
    if (event->type() == QEvent::KeyPress) {
        if (MatchesKey(static_cast<QKeyEvent*>(event)->key()))
            cause_ = "the abort key (" + QKeySequence(abortKey_).toString(QKeySequence::NativeText).toStdString() + ")";
    } else {
        const Qt::MouseButton button = static_cast<QMouseEvent*>(event)->button();
        if (button == Qt::LeftButton && leftMouse_)
            cause_ = "the abort mouse button (left)";
        else if (button == Qt::RightButton && rightMouse_)
            cause_ = "the abort mouse button (right)";
    }
    return QObject::eventFilter(watched, event);
}
