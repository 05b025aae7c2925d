// Shared helpers of the XPS import tests: the package generator and external checks.
#pragma once

#include <QJsonObject>
#include <QString>
#include <QStringList>

// Runs the package generator into dir (extra arguments appended); false with a message on failure.
bool GenerateXpsPackages(const QString& dir, const QStringList& extra = {}, QString* error = nullptr);
// The generator's manifest of dir.
QJsonObject XpsManifest(const QString& dir);
// Runs program with args; its standard output (standard error appended when asked), exit code in *code.
QByteArray RunTool(const QString& program, const QStringList& args, int* code = nullptr, bool withErrors = false,
                   int timeoutMs = 300000);
// The decompressed content of every FlateDecode stream in a PDF written by the converter.
QByteArray InflateStreams(const QByteArray& pdf);
