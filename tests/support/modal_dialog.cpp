/*
 * Queues a one-shot timer that fires inside the dialog's own modal loop.
 */
#include "tests/support/modal_dialog.h"

#include <QApplication>
#include <QTimer>
#include <gtest/gtest.h>

void WhenDialogOpens(const char* objectName, std::function<void(QDialog&)> act)
{
    // Only the name's pointer is captured, so the string must outlive the timer.
    QTimer::singleShot(50, [objectName, act] {
        auto* dialog = qobject_cast<QDialog*>(QApplication::activeModalWidget());
        if (!dialog || dialog->objectName() != objectName) {
            ADD_FAILURE() << "no modal " << objectName;
            return;
        }
        act(*dialog);
    });
}
