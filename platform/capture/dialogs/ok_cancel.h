// The driver dialogs' OK and Cancel buttons (a QDialogButtonBox named
// "buttons", for tests that drive the dialogs offscreen).
#pragma once

class QDialog;
class QDialogButtonBox;
class QFormLayout;

namespace capture {
// Adds the buttons as the layout's last row: OK accepts the dialog, Cancel
// rejects it. The box, for a dialog that adds a button of its own.
QDialogButtonBox* AddOkCancel(QDialog& dialog, QFormLayout& layout);
} // namespace capture
