// TCheckBox over a QCheckBox. Qt toggles the box at the user's click; the
// handler waits for the posted message.
#include "platform/vcl/stdctrls.h"

#include "platform/vcl/vcl_internal.h"

#include <QCheckBox>
#include <QPointer>

struct TCheckBox::Impl {
    QPointer<QCheckBox> box;
};

TCheckBox::TCheckBox(TComponent* owner)
    : TWinControl(owner), impl_(std::make_unique<Impl>())
{
    impl_->box = new QCheckBox;
    // clicked is the user's toggle only; setChecked from code does not emit it.
    QObject::connect(impl_->box, &QCheckBox::clicked, [this] { Post(CM_CLICK); });
}

TCheckBox::~TCheckBox()
{
    delete impl_->box;
}

QWidget* TCheckBox::Widget() const
{
    return impl_->box.data();
}

bool TCheckBox::Checked() const
{
    return impl_->box && impl_->box->isChecked();
}

void TCheckBox::SetChecked(bool checked)
{
    if (impl_->box)
        impl_->box->setChecked(checked);
}

void TCheckBox::CaptionChanged()
{
    if (impl_->box)
        impl_->box->setText(vcl::ToQString(Caption()));
}
