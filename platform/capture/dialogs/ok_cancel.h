// The driver dialogs' OK and Cancel buttons (a QDialogButtonBox named
// "buttons", for tests that drive the dialogs offscreen).
#pragma once

class QDialog;
class QFormLayout;

namespace capture {
// Adds the buttons as the layout's last row: OK accepts the dialog, Cancel
// rejects it.
void AddOkCancel(QDialog& dialog, QFormLayout& layout);
} // namespace capture
