#include "platform/capture/dialogs/source_dialog.h"
#include "platform/capture/dialogs/ok_cancel.h"
#include "platform/win/modal_dialog.h"

#include <QComboBox>
#include <QDialog>
#include <QFormLayout>
#include <QLabel>
#include <QMessageBox>
#include <QSlider>

namespace {

QWidget* ControlWidget(QWidget* parent, const SourceControl& control)
{
    if (!control.choices.empty()) {
        auto* box = new QComboBox(parent);
        for (const std::string& choice : control.choices)
            box->addItem(QString::fromStdString(choice));
        box->setCurrentIndex(control.value);
        box->setObjectName(QString::fromStdString(control.name));
        return box;
    }
    auto* slider = new QSlider(Qt::Horizontal, parent);
    slider->setRange(control.min, control.max);
    slider->setValue(control.value);
    slider->setObjectName(QString::fromStdString(control.name));
    return slider;
}

int ValueOf(const QWidget* widget)
{
    if (auto* box = qobject_cast<const QComboBox*>(widget))
        return box->currentIndex();
    return static_cast<const QSlider*>(widget)->value();
}

} // namespace

QComboBox* CameraBox(QWidget* parent, const std::vector<std::string>& cameras, int current)
{
    auto* box = new QComboBox(parent);
    box->setObjectName("camera");
    for (const std::string& name : cameras)
        box->addItem(QString::fromStdString(name));
    box->setCurrentIndex(current);
    return box;
}

std::optional<SourceChoice> capture::AskSourceSettings(const std::vector<std::string>& cameras, int currentCamera,
    const std::vector<SourceControl>& controls)
{
    QDialog dialog;
    dialog.setObjectName("captureSourceDialog");
    dialog.setWindowTitle("Video Source");
    auto* layout = new QFormLayout(&dialog);
    QComboBox* cameraBox = CameraBox(&dialog, cameras, currentCamera);
    layout->addRow("Camera:", cameraBox);
    std::vector<QWidget*> widgets;
    for (const SourceControl& control : controls) {
        widgets.push_back(ControlWidget(&dialog, control));
        layout->addRow(QString::fromStdString(control.label) + ":", widgets.back());
    }
    if (controls.empty())
        layout->addRow(new QLabel("This camera has no adjustable controls.", &dialog));
    QObject::connect(cameraBox, &QComboBox::currentIndexChanged, &dialog, [&widgets, currentCamera](int index) {
        for (QWidget* widget : widgets)
            widget->setEnabled(index == currentCamera);
    });
    capture::AddOkCancel(dialog, *layout);
    cameraBox->setFocus();
    if (!win::RunDialogModally(dialog))
        return std::nullopt;
    SourceChoice choice { cameraBox->currentIndex(), {} };
    for (const QWidget* widget : widgets)
        choice.values.push_back(ValueOf(widget));
    return choice;
}

void capture::ShowNoCamera()
{
    QMessageBox box(QMessageBox::Information, "Video Source",
        "No camera was found. Connect a camera and start Orvika again.", QMessageBox::Ok);
    box.setObjectName("captureSourceDialog");
    win::RunDialogModally(box);
}
