#include "platform/capture/dialogs/format_dialog.h"
#include "platform/capture/dialogs/ok_cancel.h"
#include "platform/win/modal_dialog.h"

#include <QComboBox>
#include <QDialog>
#include <QFormLayout>
#include <QSize>

#include <algorithm>

namespace {

QComboBox* SizeBox(QWidget* parent, std::vector<FrameSize> sizes, FrameSize current)
{
    if (std::find(sizes.begin(), sizes.end(), current) == sizes.end())
        sizes.insert(sizes.begin(), current);
    auto* box = new QComboBox(parent);
    box->setObjectName("frameSize");
    for (FrameSize s : sizes) {
        box->addItem(QString("%1 x %2").arg(s.width).arg(s.height), QSize(s.width, s.height));
        if (s == current)
            box->setCurrentIndex(box->count() - 1);
    }
    return box;
}

QComboBox* DepthBox(QWidget* parent)
{
    auto* box = new QComboBox(parent);
    box->setObjectName("bitCount");
    box->addItem(QString("%1 bits (BGR)").arg(kDeliveredBitCount), kDeliveredBitCount);
    return box;
}

} // namespace

std::optional<FormatChoice> capture::AskVideoFormat(const std::vector<FrameSize>& offered, FormatChoice current)
{
    QDialog dialog;
    dialog.setObjectName("captureFormatDialog");
    dialog.setWindowTitle("Video Format");
    auto* layout = new QFormLayout(&dialog);
    QComboBox* sizes = SizeBox(&dialog, offered, current.size);
    QComboBox* depths = DepthBox(&dialog);
    layout->addRow("Frame size:", sizes);
    layout->addRow("Pixel depth:", depths);
    capture::AddOkCancel(dialog, *layout);
    if (!win::RunDialogModally(dialog))
        return std::nullopt;
    QSize size = sizes->currentData().toSize();
    return FormatChoice { { size.width(), size.height() }, depths->currentData().toInt() };
}
