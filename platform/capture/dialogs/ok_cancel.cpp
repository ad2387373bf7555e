/*
 * Ends a dialog's form with its OK and Cancel row, wired to accept and reject; the dialog owns the
 * box, so callers must not delete it.
 */
#include "platform/capture/dialogs/ok_cancel.h"

#include <QDialog>
#include <QDialogButtonBox>
#include <QFormLayout>

QDialogButtonBox* capture::AddOkCancel(QDialog& dialog, QFormLayout& layout)
{
    auto* buttons = new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel, &dialog);
    buttons->setObjectName("buttons");
    QObject::connect(buttons, &QDialogButtonBox::accepted, &dialog, &QDialog::accept);
    QObject::connect(buttons, &QDialogButtonBox::rejected, &dialog, &QDialog::reject);
    layout.addRow(buttons);
    return buttons;
}
