// TForm: a top-level window with the menu bar on top and the controls' area
// below it.
#include "platform/vcl/forms.h"

#include "platform/vcl/vcl_internal.h"

#include <QCloseEvent>
#include <QFontDatabase>
#include <QMenuBar>
#include <QPointer>
#include <QVBoxLayout>
#include <QWidget>

namespace {

// Maps a form onto a Qt top-level widget that holds a menu bar and a client area. Changes to
// caption, bounds and visibility reach the widget through the overridden Changed methods. Closing
// takes a detour: the close box posts WM_CLOSE, WndProc receives it and calls Close, which runs
// OnClose, hides the form and then tells the application through closed_.
constexpr int kFrameBorder = 4;
constexpr int kCaptionHeight = 19;

// The close box asks; the form decides when WM_CLOSE is dispatched.
class FormWidget : public QWidget {
public:
    std::function<void()> closeRequested;

protected:
    void closeEvent(QCloseEvent* event) override
    {
        // Ignoring the event keeps Qt from closing the window itself, so it stays up until Close
        // hides it.
        event->ignore();
        if (closeRequested)
            closeRequested();
    }
};

} // namespace

struct TForm::Impl {
    // QPointer turns null if the widget is deleted elsewhere; the menu bar and client are its Qt
    // children and go with it.
    QPointer<FormWidget> widget;
    QMenuBar* menuBar = nullptr;
    QWidget* client = nullptr;
};

TForm::TForm(TComponent* owner)
    : TWinControl(owner), impl_(std::make_unique<Impl>())
{
    auto* widget = new FormWidget;
    impl_->widget = widget;
    auto* layout = new QVBoxLayout(widget);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    impl_->menuBar = new QMenuBar(widget);
    impl_->menuBar->setNativeMenuBar(false);
    impl_->menuBar->hide();
    layout->setMenuBar(impl_->menuBar);
    impl_->client = new QWidget(widget);
    layout->addWidget(impl_->client);
    widget->closeRequested = [this] { PostMessageA(Handle(), WM_CLOSE, 0, 0); };
    SetVisible(false);
    SetColor(color_);
}

// The controls go before the window, so none outlives the widget it sits in.
TForm::~TForm()
{
    // The menu is detached while menu_ still points to a live object, before the components are
    // destroyed.
    SetMenu(nullptr);
    DestroyComponents();
    delete impl_->widget;
}

QWidget* TForm::Widget() const
{
    return impl_->widget.data();
}

QWidget* TForm::ClientWidget() const
{
    return impl_->client;
}

void TForm::SetMenu(TMainMenu* menu)
{
    if (menu_)
        menu_->AttachTo(nullptr);
    menu_ = menu;
    if (menu_)
        menu_->AttachTo(impl_->menuBar);
    impl_->menuBar->setVisible(menu_ != nullptr);
    BoundsChanged();
}

void TForm::SetColor(TColor color)
{
    color_ = color;
    const COLORREF rgb = ColorToRGB(color);
    QPalette palette = impl_->widget->palette();
    palette.setColor(QPalette::Window, QColor(GetRValue(rgb), GetGValue(rgb), GetBValue(rgb)));
    impl_->widget->setPalette(palette);
    impl_->widget->setAutoFillBackground(true);
}

void TForm::Show()
{
    SetVisible(true);
    impl_->widget->show();
}

void TForm::Hide()
{
    SetVisible(false);
}

void TForm::Close()
{
    // If OnClose throws, the form is not hidden and closed_ does not run.
    if (OnClose)
        OnClose(this);
    Hide();
    if (closed_)
        closed_();
}

LRESULT TForm::WndProc(UINT message, WPARAM wParam, LPARAM lParam)
{
    if (message != WM_CLOSE)
        return TWinControl::WndProc(message, wParam, lParam);
    vcl::RunGuarded([this] { Close(); });
    return 0;
}

void TForm::CaptionChanged()
{
    impl_->widget->setWindowTitle(vcl::ToQString(Caption()));
}

void TForm::BoundsChanged()
{
    QWidget* widget = impl_->widget;
    widget->move(Left(), Top());
    // Qt's resize excludes the window frame, so it is taken off here: 300 by 200 becomes 292 by
    // 173. The minimum of 1 covers forms smaller than their frame.
    widget->resize(std::max(1, Width() - 2 * kFrameBorder), std::max(1, Height() - 2 * kFrameBorder - kCaptionHeight));
}

void TForm::VisibleChanged()
{
    impl_->widget->setVisible(Visible());
}

// The form's font for its controls; a face that is not installed gives the
// default sans-serif face.
void TForm::ApplyFont()
{
    const QString face = vcl::ToQString(font_.Name());
    QFont font = !face.isEmpty() && QFontDatabase::hasFamily(face) ? QFont(face) : QFont();
    // A height of -11 means 11 pixels; zero or a positive height leaves Qt's default size.
    if (font_.Height() < 0)
        font.setPixelSize(-font_.Height());
    impl_->widget->setFont(font);
}
