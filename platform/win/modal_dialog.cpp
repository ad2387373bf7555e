#include "platform/win/modal_dialog.h"
#include "platform/win_messages.h"

#include <QDialog>

bool win::RunDialogModally(QDialog& dialog)
{
    bool closed = false;
    // The modal loop may be blocked waiting for a message when the button is
    // pressed inside Qt's event handling; wake it so that it looks again.
    auto connection = QObject::connect(&dialog, &QDialog::finished, [&closed] {
        closed = true;
        win::WakeMessageLoop();
    });
    dialog.setWindowModality(Qt::ApplicationModal);
    dialog.show();
    dialog.raise();
    dialog.activateWindow();
    win::RunModalLoop([&closed] { return closed; });
    QObject::disconnect(connection);
    if (!closed)
        dialog.reject(); // the loop left for a quit request
    return dialog.result() == QDialog::Accepted;
}
