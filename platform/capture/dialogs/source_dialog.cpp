/*
 * Runs the modal dialog where the user picks a camera and adjusts the current one's controls.
 * SourceDialog posts changes through PostedSettings and draws its rows from snapshots, looked at
 * ten times a second and after each change; a row whose change is still pending is not
 * overwritten. InlineSettings gives a plain SourceSettings the same interface by making changes on
 * the spot. Since changes are posted while the dialog is open, Cancel has to post the opening
 * values again, while OK only returns the camera's index.
 */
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
#include <map>

namespace {

QComboBox* CameraBox(QWidget* parent, const std::vector<std::string>& cameras, int current)
{
    auto* box = new QComboBox(parent);
    box->setObjectName("camera");
    // Entries keep the list's order, because the index chosen is what the dialogs return.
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
            // Connected after the entries are added: the first one added moves the index from -1
            // to 0, which would otherwise count as a change by the user.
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
            // The slot uses this row, so the row must stay at its address while the container
            // lives; SourceDialog holds rows by pointer for that.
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
    QWidget* focusWidget() const { return box_ ? static_cast<QWidget*>(box_) : slider_; }
    // Read, and answering: a value the camera takes now.
    bool usable() const { return !control_.awaited && control_.answering; }

    // What the camera says now, shown without counting as a change.
    void show(const SourceControl& now)
    {
        // Only the value and the state follow the camera; name, range, choices, unit and default
        // stay as they were when the row was made.
        control_.value = now.value;
        control_.active = now.active;
        control_.awaited = now.awaited;
        control_.answering = now.answering;
        container_->setToolTip(now.answering ? QString() : "The camera does not answer for this control");
        if (box_) {
            QSignalBlocker quiet(box_);
            box_->setCurrentIndex(now.value);
        } else {
            QSignalBlocker quiet(slider_);
            slider_->setValue(now.value);
            // With the slider's signals blocked its own slot does not run, so the text is set
            // here.
            showValue(now.value);
        }
    }

    void enable(bool cameraIsCurrent)
    {
        // Three conditions together: the camera in use is the one selected, the control is active,
        // and its value has been read and is answered for.
        container_->setEnabled(cameraIsCurrent && control_.active && usable());
    }

private:
    // The longer of the ends of the range, so that the slider does not move
    // as its value's text grows.
    QString widestValue() const
    {
        // Compared by number of characters: for a range of -100 to 5 without a unit, "-100" wins
        // over "5".
        QString low = QString::fromStdString(capture::ValueText(control_, control_.min));
        QString high = QString::fromStdString(capture::ValueText(control_, control_.max));
        return low.length() > high.length() ? low : high;
    }
    void showValue(int value) { value_->setText(QString::fromStdString(capture::ValueText(control_, value))); }

    SourceControl control_;
    QWidget* container_;
    // Either the list is set, or the slider and its label are; the other pointers stay null, and
    // the methods tell the two kinds of row apart by that.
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
        // Without a frame the last picture stays up.
        if (!dib || width <= 0 || height <= 0)
            return;
        // Rows are padded to 4 bytes: a width of 322 has 966 bytes of pixels and a stride of 968.
        const int stride = (width * 3 + 3) / 4 * 4;
        // Rows bottom-up: the image of the memory is upside down.
        QImage upsideDown(dib, width, height, stride, QImage::Format_BGR888);
        // The first image only wraps the preview's memory; flipping it makes a copy, so the
        // picture shown no longer depends on that frame.
        QImage picture = upsideDown.mirrored(false, true);
        // A 640x360 frame becomes 160x90, with the label's black above and below.
        label_->setPixmap(QPixmap::fromImage(picture.scaled(label_->size(), Qt::KeepAspectRatio)));
    }

    SourcePreview& preview_;
    QLabel* label_;
    QTimer timer_;
};

// SourceSettings made into PostedSettings: each change made as it is posted,
// on the calling thread. Whether the camera can be reached is asked at each
// look at the snapshot.
class InlineSettings : public PostedSettings {
public:
    explicit InlineSettings(SourceSettings& settings)
        : settings_(settings)
    {
        now_.controls = settings_.Describe();
        now_.listed = true;
        // Differs from the 0 the dialog starts with, so its first look is not taken for one
        // already shown.
        now_.serial = 1;
    }

    Snapshot Latest() override
    {
        const bool usable = settings_.Usable();
        if (usable != now_.reachable) {
            now_.reachable = usable;
            // A camera that can be reached again may hold other values than those kept here. The
            // serial is raised for either change, so that the dialog redraws.
            if (usable)
                reread();
            ++now_.serial;
        }
        return now_;
    }

    unsigned Set(const std::string& name, int value) override
    {
        // An unknown name changes nothing but still gets a number, and that number counts as done.
        if (int i = indexOf(name); i >= 0) {
            settings_.Set(std::size_t(i), value);
            // A control that moves others makes their kept values stale, so all are read again;
            // otherwise the value posted is kept as it is.
            if (now_.controls[std::size_t(i)].movesOthers)
                reread();
            else
                now_.controls[std::size_t(i)].value = value;
        }
        return made();
    }

    unsigned Apply(const Values& values) override
    {
        // The settings take a value for each control, in listing order, so those not named are
        // filled in with the value kept: with 10, 20, 30 kept and only the second named, as 25,
        // this passes 10, 25, 30.
        std::vector<int> all;
        for (const SourceControl& control : now_.controls)
            all.push_back(control.value);
        for (const auto& [name, value] : values)
            if (int i = indexOf(name); i >= 0)
                all[std::size_t(i)] = value;
        settings_.Apply(all);
        reread();
        return made();
    }

private:
    int indexOf(const std::string& name) const
    {
        for (std::size_t i = 0; i < now_.controls.size(); ++i)
            if (now_.controls[i].name == name)
                return int(i);
        return -1;
    }
    void reread()
    {
        std::vector<SourceControl> again = settings_.Reread();
        // A list of another length is dropped, since positions in this one are the indices passed
        // to Set.
        if (again.size() == now_.controls.size())
            now_.controls = std::move(again);
    }
    // The change is already made when its number is given out, so the number equals the snapshot's
    // done count and the dialog's next refresh does not hold the row back.
    unsigned made()
    {
        ++now_.serial;
        return ++now_.done;
    }

    SourceSettings& settings_;
    Snapshot now_;
};

class SourceDialog {
public:
    SourceDialog(const std::vector<std::string>& cameras, int currentCamera, PostedSettings& settings,
        SourcePreview* preview)
        : settings_(settings)
        , currentCamera_(currentCamera)
    {
        dialog_.setObjectName("captureSourceDialog");
        dialog_.setWindowTitle("Video Source");
        layout_ = new QFormLayout(&dialog_);
        if (preview) {
            picture_ = std::make_unique<PictureView>(&dialog_, *preview);
            layout_->addRow(picture_->widget());
        }
        cameraBox_ = CameraBox(&dialog_, cameras, currentCamera);
        layout_->addRow("Camera:", cameraBox_);
        // Taken before the buttons are added, so rows inserted here push the buttons down: 2 with
        // a preview, 1 without.
        firstRow_ = layout_->rowCount();
        QObject::connect(cameraBox_, &QComboBox::currentIndexChanged, &dialog_, [this] { enable(); });
        QDialogButtonBox* buttons = capture::AddOkCancel(dialog_, *layout_);
        defaults_ = buttons->addButton("&Defaults", QDialogButtonBox::ResetRole);
        defaults_->setObjectName("defaults");
        defaults_->setToolTip("Every control back to the camera's default");
        QObject::connect(defaults_, &QPushButton::clicked, &dialog_, [this] { toDefaults(); });
        // refresh() returns early if the snapshot's serial is still 0, so enable() is called here
        // as well to set the starting state.
        refresh();
        enable();
        cameraBox_->setFocus();
        // What the camera's thread read or made since: a few times a second,
        // and at once after each change (made at once where nothing waits).
        QObject::connect(&follow_, &QTimer::timeout, &dialog_, [this] { refresh(); });
        follow_.start(100);
    }

    std::optional<int> run()
    {
        if (win::RunDialogModally(dialog_))
            return cameraBox_->currentIndex();
        // Cancel puts back the first value read of each control, and posts nothing if the user
        // changed nothing. Controls that never gave a value are not in the list.
        if (touched_)
            settings_.Apply(PostedSettings::Values(opened_.begin(), opened_.end()));
        return std::nullopt;
    }

private:
    void changed(std::size_t index, int value)
    {
        touched_ = true;
        // The number is kept before refresh() looks again, so a snapshot from before the change
        // cannot put the old value back in the row.
        pending_[index] = settings_.Set(rows_[index]->control().name, value);
        refresh();
    }

    // The newest snapshot shown: rows made once the controls are listed (and
    // made anew if the camera lists others), values and states as read. A
    // row whose change is not made yet keeps the value the user gave it.
    void refresh()
    {
        PostedSettings::Snapshot now = settings_.Latest();
        // The serial is the sign of news: an unchanged one ends most timer ticks here.
        if (now.serial == shownSerial_)
            return;
        shownSerial_ = now.serial;
        usable_ = now.reachable;
        if (now.listed && !sameControls(now.controls))
            makeRows(now.controls);
        else if (!now.listed && rows_.empty())
            say("Reading the camera's controls\u2026");
        if (now.listed && rows_.size() == now.controls.size()) {
            for (std::size_t i = 0; i < rows_.size(); ++i) {
                // If the row's change is number 7, a snapshot with 5 done is passed over for it;
                // one with 7 done shows the value the camera really has.
                if (pending_[i] > now.done)
                    continue;
                rows_[i]->show(now.controls[i]);
                const SourceControl& read = now.controls[i];
                // The reading that makes a row usable is also the one kept, before enable() below
                // opens the row to the user, so it comes before any change made in that row. Later
                // readings do not replace it, even if the rows are made anew.
                if (!read.awaited && read.answering && !opened_.count(read.name))
                    opened_[read.name] = read.value;
            }
        }
        enable();
    }

    bool sameControls(const std::vector<SourceControl>& controls) const
    {
        // Without this test a first listing with no controls would equal the empty rows, and the
        // line about reading them would never be replaced.
        if (!listed_ || controls.size() != rows_.size())
            return false;
        for (std::size_t i = 0; i < rows_.size(); ++i)
            if (rows_[i]->control().name != controls[i].name)
                return false;
        return true;
    }

    void makeRows(const std::vector<SourceControl>& controls)
    {
        // removeRow deletes the container with its widgets and the row's label, so the slots that
        // use a ControlRow are gone before the object is.
        for (const auto& row : rows_)
            layout_->removeRow(row->widget());
        rows_.clear();
        listed_ = true;
        pending_.assign(controls.size(), 0);
        // Also takes away any earlier line, which sits where the first control's row goes.
        say(controls.empty() ? "This camera has no adjustable controls." : "");
        QWidget* before = cameraBox_;
        for (std::size_t i = 0; i < controls.size(); ++i) {
            // The index stays right because rows and pending numbers are only replaced together,
            // here.
            rows_.emplace_back(std::make_unique<ControlRow>(&dialog_, controls[i], [this, i](int value) { changed(i, value); }));
            layout_->insertRow(firstRow_ + int(i), QString::fromStdString(controls[i].label) + ":", rows_.back()->widget());
            // The buttons were made before these rows and would come first in the tab order;
            // chaining from the camera box puts the controls between them.
            QWidget::setTabOrder(before, rows_.back()->focusWidget());
            before = rows_.back()->focusWidget();
        }
        alignValues();
    }

    // A line in place of the controls (none: no line).
    void say(const QString& text)
    {
        if (note_) {
            // removeRow deletes the label, so the pointer is cleared before anything can use it
            // again.
            layout_->removeRow(note_);
            note_ = nullptr;
        }
        if (text.isEmpty())
            return;
        note_ = new QLabel(text, &dialog_);
        layout_->insertRow(firstRow_, note_);
    }

    void toDefaults()
    {
        touched_ = true;
        PostedSettings::Values values;
        // One Apply for all rows, so they share one number. Controls not read or not answering are
        // left out; one without a default is sent its present value.
        for (const auto& row : rows_)
            if (row->usable())
                values.emplace_back(row->control().name, row->control().defaultValue.value_or(row->value()));
        const unsigned number = settings_.Apply(values);
        // Even rows left out wait for this number, so the old values stay on show until a snapshot
        // reports the defaults as made.
        for (unsigned& pending : pending_)
            pending = number;
        refresh();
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
        // The rows belong to the camera in use: selecting another greys them, and selecting the
        // first again brings them back.
        bool current = cameraBox_->currentIndex() == currentCamera_ && usable_;
        bool any = false;
        for (const auto& row : rows_) {
            row->enable(current);
            any = any || row->usable();
            // The label is the form's and not in the row's container, so it does not grey with it.
            if (QWidget* label = layout_->labelForField(row->widget()))
                label->setEnabled(row->widget()->isEnabled());
        }
        defaults_->setEnabled(current && any);
    }

    PostedSettings& settings_;
    int currentCamera_;
    // Declared before the rows, the timer and the picture, so it is destroyed after them: the
    // timers stop before the widgets they update are deleted.
    QDialog dialog_;
    QFormLayout* layout_ = nullptr;
    int firstRow_ = 0; // where the controls' rows begin
    QComboBox* cameraBox_ = nullptr;
    QPushButton* defaults_ = nullptr;
    QLabel* note_ = nullptr; // said in place of the controls
    std::vector<std::unique_ptr<ControlRow>> rows_;
    std::vector<unsigned> pending_; // each row's last change posted
    std::map<std::string, int> opened_; // each control's first value read
    unsigned shownSerial_ = 0;
    bool listed_ = false; // the rows are those of a listing
    // Set by a change or by Defaults; tells Cancel there is something to put back.
    bool touched_ = false;
    bool usable_ = true;
    QTimer follow_;
    std::unique_ptr<PictureView> picture_;
};

} // namespace

std::string capture::ValueText(const SourceControl& control, int value)
{
    QString number = QString::number(value);
    if (control.unitsPerStep != 1) {
        // Enough decimals for the step's first digit: 0.05 gives 1.3, rounded up to 2, so a value
        // of 7 reads "0.35"; a step of 100 gives -2, raised to 0, so 46 reads "4600". The step
        // must be above 0 for the logarithm.
        int decimals = std::max(0, int(std::ceil(-std::log10(control.unitsPerStep))));
        number = QString::number(value * control.unitsPerStep, 'f', decimals);
    }
    if (!control.unit.empty())
        number += " " + QString::fromStdString(control.unit);
    return number.toStdString();
}

std::optional<int> capture::AskSourceSettings(const std::vector<std::string>& cameras, int currentCamera,
    PostedSettings& settings, SourcePreview* preview)
{
    SourceDialog dialog(cameras, currentCamera, settings, preview);
    return dialog.run();
}

std::optional<int> capture::AskSourceSettings(const std::vector<std::string>& cameras, int currentCamera,
    SourceSettings& settings, SourcePreview* preview)
{
    InlineSettings inline_(settings);
    // An InlineSettings is a PostedSettings, so this reaches the overload above and not itself. It
    // lives on this stack frame, which outlasts the dialog.
    return AskSourceSettings(cameras, currentCamera, inline_, preview);
}

std::optional<int> capture::AskCamera(const std::vector<std::string>& cameras)
{
    QDialog dialog;
    dialog.setObjectName("captureSourceDialog");
    dialog.setWindowTitle("Video Source");
    auto* layout = new QFormLayout(&dialog);
    layout->addRow(new QLabel("No camera is connected. Choose one to connect it.", &dialog));
    // The first camera is preselected, so pressing OK at once returns 0.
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
    // The same object name as the other two dialogs, so it is found the same way.
    box.setObjectName("captureSourceDialog");
    win::RunDialogModally(box);
}
