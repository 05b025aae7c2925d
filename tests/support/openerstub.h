#pragma once
// A stand-in for the desktop's opener while it lives: an xdg-open of its own first on PATH, which
// records how many arguments it got and the first, one a line, then runs the script given (its
// exit code and what it says are the opener's answer). PATH is as before once it goes.
#include <QByteArray>
#include <QFile>
#include <QStringList>
#include <QTemporaryDir>

class OpenerStub {
public:
    explicit OpenerStub(const QByteArray& script) : path_(qgetenv("PATH")) {
        QFile stub(folder_.filePath(QStringLiteral("xdg-open")));
        valid_ = folder_.isValid() && stub.open(QIODevice::WriteOnly) &&
                 stub.write("#!/bin/sh\nprintf '%s\\n' \"$#\" \"$1\" > '" + AskedPath().toUtf8() + "'\n" + script) > 0;
        stub.close();
        valid_ = valid_ && stub.setPermissions(stub.permissions() | QFileDevice::ExeOwner);
        qputenv("PATH", folder_.path().toUtf8() + ":" + path_);
    }
    ~OpenerStub() { qputenv("PATH", path_); }
    OpenerStub(const OpenerStub&) = delete;
    OpenerStub& operator=(const OpenerStub&) = delete;

    bool IsValid() const { return valid_; }
    // The file the stub writes when it runs.
    QString AskedPath() const { return folder_.filePath(QStringLiteral("asked")); }
    // The count of arguments and the first, as the stub recorded them; empty before it ran.
    QStringList Asked() const {
        QFile file(AskedPath());
        if (!file.open(QIODevice::ReadOnly))
            return {};
        return QString::fromUtf8(file.readAll()).split(QLatin1Char('\n')).mid(0, 2);
    }

private:
    QByteArray path_;
    QTemporaryDir folder_;
    bool valid_ = false;
};
