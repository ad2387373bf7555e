// TButton over a QPushButton.
#include "platform/vcl/stdctrls.h"

#include "platform/vcl/vcl_internal.h"

#include <QPointer>
#include <QPushButton>

struct TButton::Impl {
    // Becomes null if Qt destroys the button first, for instance along with its parent widget, so
    // the destructor's delete then does nothing.
    QPointer<QPushButton> button;
};

TButton::TButton(TComponent* owner)
    : TWinControl(owner), impl_(std::make_unique<Impl>())
{
    impl_->button = new QPushButton;
    impl_->button->setAutoDefault(false);
    // The click is posted as a message, not handled inside Qt's signal.
    QObject::connect(impl_->button, &QPushButton::clicked, [this] { Post(CM_CLICK); });
}

TButton::~TButton()
{
    delete impl_->button;
}

QWidget* TButton::Widget() const
{
    return impl_->button.data();
}

void TButton::Click()
{
    if (OnClick)
        OnClick(this);
}

void TButton::CaptionChanged()
{
    if (impl_->button)
        impl_->button->setText(vcl::ToQString(Caption()));
}
