// What the capture category says while a test runs, from any thread (the
// worker says a failed start and a camera's return): its warnings, the
// one-line camera reports, and its info lines.
#pragma once

#include <QStringList>
#include <QtGlobal>

class CameraLines {
public:
    CameraLines();
    ~CameraLines();
    CameraLines(const CameraLines&) = delete;
    CameraLines& operator=(const CameraLines&) = delete;

    QStringList Warnings() const;
    QStringList Infos() const;

private:
    QtMessageHandler previous_ = nullptr;
};
