#include "platform/capture/dialogs/source_dialog.h"
#include "platform/capture/dialogs/ok_cancel.h"
#include "platform/win/modal_dialog.h"

#include <QComboBox>
#include <QDialog>
#include <QDialogButtonBox>
#include <QFormLayout>
#include <QHBoxLayout>
#include <QImage>
#include <QLabel>
#include <QMessageBox>
#include <QPixmap>
#include <QPushButton>
#include <QSignalBlocker>
#include <QSlider>
#include <QTimer>

#include <algorithm>
#include <cmath>
#include <functional>

namespace {

QComboBox* CameraBox(QWidget* parent, const std::vector<std::string>& cameras, int current)
{
    auto* box = new QComboBox(parent);
    box->setObjectName("camera");
    for (const std::string& name : cameras)
        box->addItem(QString::fromStdString(name));
    box->setCurrentIndex(current);
    return box;
}

// One control's row: a list, or a slider with its value beside it, in a
// container that is greyed as a whole.
class ControlRow {
public:
    ControlRow(QWidget* parent, const SourceControl& control, std::function<void(int)> changed)
        : control_(control)
        , container_(new QWidget(parent))
    {
        auto* layout = new QHBoxLayout(container_);
        layout->setContentsMargins(0, 0, 0, 0);
        const QString name = QString::fromStdString(control.name);
        if (!control.choices.empty()) {
            box_ = new QComboBox(container_);
            for (const std::string& choice : control.choices)
                box_->addItem(QString::fromStdString(choice));
            box_->setObjectName(name);
            layout->addWidget(box_);
            QObject::connect(box_, &QComboBox::currentIndexChanged, container_, changed);
        } else {
            slider_ = new QSlider(Qt::Horizontal, container_);
            slider_->setRange(control.min, control.max);
            slider_->setObjectName(name);
            value_ = new QLabel(container_);
            value_->setObjectName(name + "_value");
            value_->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
            layout->addWidget(slider_, 1);
            layout->addWidget(value_);
            QObject::connect(slider_, &QSlider::valueChanged, container_, [this, changed](int value) {
                showValue(value);
                changed(value);
            });
        }
        show(control);
    }

    QWidget* widget() const { return container_; }
    // How wide its value's text can get (0 for a list).
    int valueWidth() const { return value_ ? value_->fontMetrics().horizontalAdvance(widestValue()) : 0; }
    void setValueWidth(int width)
    {
        if (value_)
            value_->setMinimumWidth(width);
    }
    const SourceControl& control() const { return control_; }
    int value() const { return box_ ? box_->currentIndex() : slider_->value(); }

    // What the camera says now, shown without counting as a change.
    void show(const SourceControl& now)
    {
        control_.value = now.value;
        control_.active = now.active;
        if (box_) {
            QSignalBlocker quiet(box_);
            box_->setCurrentIndex(now.value);
        } else {
            QSignalBlocker quiet(slider_);
            slider_->setValue(now.value);
            showValue(now.value);
        }
    }

    void enable(bool cameraIsCurrent)
    {
        container_->setEnabled(cameraIsCurrent && control_.active);
    }

private:
    // The longer of the ends of the range, so that the slider does not move
    // as its value's text grows.
    QString widestValue() const
    {
        QString low = QString::fromStdString(capture::ValueText(control_, control_.min));
        QString high = QString::fromStdString(capture::ValueText(control_, control_.max));
        return low.length() > high.length() ? low : high;
    }
    void showValue(int value) { value_->setText(QString::fromStdString(capture::ValueText(control_, value))); }

    SourceControl control_;
    QWidget* container_;
    QComboBox* box_ = nullptr;
    QSlider* slider_ = nullptr;
    QLabel* value_ = nullptr;
};

// The camera's picture at half the session's size, redrawn ten times a
// second from the newest frame.
class PictureView {
public:
    PictureView(QWidget* parent, SourcePreview& preview)
        : preview_(preview)
        , label_(new QLabel(parent))
    {
        label_->setObjectName("picture");
        label_->setFixedSize(160, 120);
        label_->setAlignment(Qt::AlignCenter);
        label_->setStyleSheet("background: black");
        QObject::connect(&timer_, &QTimer::timeout, label_, [this] { redraw(); });
        timer_.start(100);
    }
    QLabel* widget() const { return label_; }

private:
    void redraw()
    {
        int width = 0, height = 0;
        const unsigned char* dib = preview_.Latest(width, height);
        if (!dib || width <= 0 || height <= 0)
            return;
        const int stride = (width * 3 + 3) / 4 * 4;
        // Rows bottom-up: the image of the memory is upside down.
        QImage upsideDown(dib, width, height, stride, QImage::Format_BGR888);
        QImage picture = upsideDown.mirrored(false, true);
        label_->setPixmap(QPixmap::fromImage(picture.scaled(label_->size(), Qt::KeepAspectRatio)));
    }

    SourcePreview& preview_;
    QLabel* label_;
    QTimer timer_;
};

class SourceDialog {
public:
    SourceDialog(const std::vector<std::string>& cameras, int currentCamera, SourceSettings& settings,
        SourcePreview* preview)
        : settings_(settings)
        , currentCamera_(currentCamera)
    {
        dialog_.setObjectName("captureSourceDialog");
        dialog_.setWindowTitle("Video Source");
        layout_ = new QFormLayout(&dialog_);
        QFormLayout* layout = layout_;
        if (preview) {
            picture_ = std::make_unique<PictureView>(&dialog_, *preview);
            layout->addRow(picture_->widget());
        }
        cameraBox_ = CameraBox(&dialog_, cameras, currentCamera);
        layout->addRow("Camera:", cameraBox_);
        std::vector<SourceControl> controls = settings.Describe();
        for (std::size_t i = 0; i < controls.size(); ++i) {
            opened_.push_back(controls[i].value);
            rows_.emplace_back(std::make_unique<ControlRow>(&dialog_, controls[i], [this, i](int value) { changed(i, value); }));
            layout->addRow(QString::fromStdString(controls[i].label) + ":", rows_.back()->widget());
        }
        if (controls.empty())
            layout->addRow(new QLabel("This camera has no adjustable controls.", &dialog_));
        alignValues();
        QObject::connect(cameraBox_, &QComboBox::currentIndexChanged, &dialog_, [this] { enable(); });
        QDialogButtonBox* buttons = capture::AddOkCancel(dialog_, *layout);
        defaults_ = buttons->addButton("Defaults", QDialogButtonBox::ResetRole);
        defaults_->setObjectName("defaults");
        defaults_->setToolTip("Every control back to the camera's default");
        QObject::connect(defaults_, &QPushButton::clicked, &dialog_, [this] { toDefaults(); });
        enable();
        cameraBox_->setFocus();
        QObject::connect(&presence_, &QTimer::timeout, &dialog_, [this] { follow(); });
        presence_.start(250);
    }

    std::optional<int> run()
    {
        if (win::RunDialogModally(dialog_))
            return cameraBox_->currentIndex();
        if (touched_)
            settings_.Apply(opened_);
        return std::nullopt;
    }

private:
    void changed(std::size_t index, int value)
    {
        touched_ = true;
        settings_.Set(index, value);
        if (rows_[index]->control().movesOthers)
            reread();
    }

    // The camera lost: its controls greyed; back: read anew and usable again.
    void follow()
    {
        const bool usable = settings_.Usable();
        if (usable == usable_)
            return;
        usable_ = usable;
        if (usable)
            reread();
        enable();
    }

    void reread()
    {
        std::vector<SourceControl> now = settings_.Reread();
        if (now.size() != rows_.size())
            return;
        for (std::size_t i = 0; i < rows_.size(); ++i)
            rows_[i]->show(now[i]);
        enable();
    }

    void toDefaults()
    {
        touched_ = true;
        std::vector<int> values;
        for (const auto& row : rows_)
            values.push_back(row->control().defaultValue.value_or(row->value()));
        settings_.Apply(values);
        reread();
    }

    // The sliders end in one line, their values right-aligned after them.
    void alignValues()
    {
        int width = 0;
        for (const auto& row : rows_)
            width = std::max(width, row->valueWidth());
        for (const auto& row : rows_)
            row->setValueWidth(width);
    }

    void enable()
    {
        bool current = cameraBox_->currentIndex() == currentCamera_ && usable_;
        for (const auto& row : rows_) {
            row->enable(current);
            if (QWidget* label = layout_->labelForField(row->widget()))
                label->setEnabled(row->widget()->isEnabled());
        }
        defaults_->setEnabled(current && !rows_.empty());
    }

    SourceSettings& settings_;
    int currentCamera_;
    QDialog dialog_;
    QFormLayout* layout_ = nullptr;
    QComboBox* cameraBox_ = nullptr;
    QPushButton* defaults_ = nullptr;
    std::vector<std::unique_ptr<ControlRow>> rows_;
    std::vector<int> opened_;
    bool touched_ = false;
    bool usable_ = true;
    QTimer presence_;
    std::unique_ptr<PictureView> picture_;
};

} // namespace

std::string capture::ValueText(const SourceControl& control, int value)
{
    QString number = QString::number(value);
    if (control.unitsPerStep != 1) {
        int decimals = std::max(0, int(std::ceil(-std::log10(control.unitsPerStep))));
        number = QString::number(value * control.unitsPerStep, 'f', decimals);
    }
    if (!control.unit.empty())
        number += " " + QString::fromStdString(control.unit);
    return number.toStdString();
}

std::optional<int> capture::AskSourceSettings(const std::vector<std::string>& cameras, int currentCamera,
    SourceSettings& settings, SourcePreview* preview)
{
    SourceDialog dialog(cameras, currentCamera, settings, preview);
    return dialog.run();
}

std::optional<int> capture::AskCamera(const std::vector<std::string>& cameras)
{
    QDialog dialog;
    dialog.setObjectName("captureSourceDialog");
    dialog.setWindowTitle("Video Source");
    auto* layout = new QFormLayout(&dialog);
    layout->addRow(new QLabel("No camera is connected. Choose one to connect it.", &dialog));
    QComboBox* cameraBox = CameraBox(&dialog, cameras, 0);
    layout->addRow("Camera:", cameraBox);
    capture::AddOkCancel(dialog, *layout);
    cameraBox->setFocus();
    if (!win::RunDialogModally(dialog))
        return std::nullopt;
    return cameraBox->currentIndex();
}

void capture::ShowNoCamera()
{
    QMessageBox box(QMessageBox::Information, "Video Source",
        "No camera was found. Connect a camera and open this dialog again to choose it.", QMessageBox::Ok);
    box.setObjectName("captureSourceDialog");
    win::RunDialogModally(box);
}
