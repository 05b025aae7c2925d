// The folder the recognition engine reads its language data from.
#pragma once

#include <QString>

// In this order: "tesseract-5/tessdata/" beside the program (then stored as the folder); else the
// stored folder ("tesseract_data_path"); else the system's own language-data folder when it
// exists; else "tesseract-5/tessdata/" in the user's data folder, created. The path uses "/" and
// ends with one.
QString TesseractDataPath();

// The system's language-data folder of the distribution's packages.
QString SystemTesseractDataPath();

// Whether the folder is the system's, which users install languages into with the package
// manager rather than the program.
bool IsSystemTesseractDataPath(const QString& path);

// The distribution package that carries a language's data ("chi_sim" -> "tesseract-ocr-chi-sim").
QString TesseractLanguagePackage(const QString& code);
