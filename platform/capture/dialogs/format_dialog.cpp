/*
 * Builds the modal form for frame size and pixel depth and turns an accepted form into a
 * FormatChoice. Each size sits in its combo entry's data as a QSize, so the choice is read back
 * from there and not parsed from the text. If the sizes are still unknown, a timer owned by the
 * dialog polls for them and refills the list once.
 */
#include "platform/capture/dialogs/format_dialog.h"
#include "platform/capture/dialogs/ok_cancel.h"
#include "platform/win/modal_dialog.h"

#include <QComboBox>
#include <QDialog>
#include <QFormLayout>
#include <QLabel>
#include <QSize>
#include <QTimer>

#include <algorithm>

namespace {

void FillSizes(QComboBox* box, std::vector<FrameSize> sizes, FrameSize current)
{
    // The current size has to be an entry to be shown as chosen: with 640x480 current and only
    // 320x240 offered, the list becomes 640 x 480, 320 x 240. The list is a copy, so the caller's
    // stays as it was.
    if (std::find(sizes.begin(), sizes.end(), current) == sizes.end())
        sizes.insert(sizes.begin(), current);
    box->clear();
    for (FrameSize s : sizes) {
        box->addItem(QString("%1 x %2").arg(s.width).arg(s.height), QSize(s.width, s.height));
        if (s == current)
            box->setCurrentIndex(box->count() - 1);
    }
}

QComboBox* SizeBox(QWidget* parent, const std::vector<FrameSize>& sizes, FrameSize current)
{
    auto* box = new QComboBox(parent);
    box->setObjectName("frameSize");
    FillSizes(box, sizes, current);
    return box;
}

FrameSize Chosen(const QComboBox* box)
{
    QSize size = box->currentData().toSize();
    return { size.width(), size.height() };
}

// Until the camera is open: a line that says so, and a look four times a
// second for its sizes, listed around the one chosen meanwhile.
void FillInLater(QDialog& dialog, QFormLayout& layout, QComboBox* sizes, const capture::LaterSizes& later)
{
    auto* note = new QLabel("The camera is still being opened: its other sizes are listed once it answers.", &dialog);
    note->setObjectName("stillOpening");
    note->setWordWrap(true);
    layout.addRow(note);
    auto* look = new QTimer(&dialog);
    QObject::connect(look, &QTimer::timeout, &dialog, [sizes, note, look, later] {
        std::optional<std::vector<FrameSize>> offered = later();
        if (!offered)
            return;
        look->stop();
        // Chosen() is evaluated before FillSizes clears the box, so a size picked while waiting
        // stays picked, and goes first if the camera does not offer it.
        FillSizes(sizes, *offered, Chosen(sizes));
        note->hide();
    });
    look->start(250);
}

QComboBox* DepthBox(QWidget* parent)
{
    auto* box = new QComboBox(parent);
    box->setObjectName("bitCount");
    box->addItem(QString("%1 bits (BGR)").arg(kDeliveredBitCount), kDeliveredBitCount);
    return box;
}

} // namespace

std::optional<FormatChoice> capture::AskVideoFormat(const std::vector<FrameSize>& offered, FormatChoice current,
    const LaterSizes& later)
{
    QDialog dialog;
    dialog.setObjectName("captureFormatDialog");
    dialog.setWindowTitle("Video Format");
    auto* layout = new QFormLayout(&dialog);
    QComboBox* sizes = SizeBox(&dialog, offered, current.size);
    QComboBox* depths = DepthBox(&dialog);
    layout->addRow("Frame size:", sizes);
    layout->addRow("Pixel depth:", depths);
    // An empty function tests false: the sizes passed in are then the whole list.
    if (later)
        FillInLater(dialog, *layout, sizes, later);
    capture::AddOkCancel(dialog, *layout);
    if (!win::RunDialogModally(dialog))
        return std::nullopt;
    return FormatChoice { Chosen(sizes), depths->currentData().toInt() };
}
