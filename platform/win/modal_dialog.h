// Runs a Qt dialog modally through the platform's modal loop, so that the
// queue's messages and timer ticks go on being dispatched while it is open.
#pragma once

class QDialog;

namespace win {
// Shows the dialog application-modal and returns once it is closed; true
// when it was accepted.
bool RunDialogModally(QDialog& dialog);
} // namespace win
