// A hand for a modal dialog: the test arranges what to do with it before the
// code under test opens it and runs its modal loop.
#pragma once

#include <QDialog>

#include <functional>

// Some 50 ms from now, takes the active modal dialog, which must be named
// `objectName` (the test fails otherwise), and hands it to `act`.
void WhenDialogOpens(const char* objectName, std::function<void(QDialog&)> act);
