// pardeel-desktop-entries OUTDIR: writes the desktop integration files of the install: the
// program's desktop entry with its "Open" and "Combine Files" actions, the file managers'
// service menus with the same two commands, and the freedesktop thumbnailer entry. The command
// names come from the context menu's label tables, so every desktop names them alike.
#include <cstdio>

#include <QDir>
#include <QFile>
#include <QString>
#include <QStringList>

#include "shell/contextmenu/menulabels.h"

namespace {

const char kMimeTypes[] = "application/pdf;application/oxps;application/vnd.ms-xpsdocument;image/tiff;";
const char kImageMimeTypes[] = "image/jpeg;image/png;";

// "Name=..." and one "Name[xx]=..." per translation: the menu label without its "&".
QString NameLines(MenuCommand command) {
    auto plain = [command](const QString& code) { return MenuLabel(command, code).remove(QLatin1Char('&')); };
    QString lines = QStringLiteral("Name=") + plain(QStringLiteral("en")) + QLatin1Char('\n');
    for (const QString& code : MenuLabelLanguages(command))
        lines += QStringLiteral("Name[%1]=%2\n").arg(code, plain(code));
    return lines;
}

QString Action(const char* id, MenuCommand command, const char* option, bool icon) {
    QString text = QStringLiteral("\n[Desktop Action %1]\n").arg(QLatin1String(id));
    text += NameLines(command);
    if (icon)
        text += QStringLiteral("Icon=pardeel\n");
    // Paths reach the program through the field code alone: no shell, nothing re-split.
    text += QStringLiteral("Exec=pardeel %1 %F\n").arg(QLatin1String(option));
    return text;
}

QString ApplicationEntry() {
    QString text = QStringLiteral(
        "[Desktop Entry]\n"
        "Type=Application\n"
        "Version=1.4\n"
        "Name=Pardeel 5\n"
        "GenericName=PDF Editor\n"
        "Comment=View and edit PDF documents\n"
        "Icon=pardeel\n"
        "TryExec=pardeel\n"
        "Exec=pardeel %F\n"
        "Terminal=false\n"
        "Categories=Office;Viewer;\n");
    text += QStringLiteral("MimeType=%1\n").arg(QLatin1String(kMimeTypes));
    text += QStringLiteral("Actions=open;combine;\n");
    text += Action("open", MenuCommand::Open, "--open", false);
    text += Action("combine", MenuCommand::Combine, "--combine", false);
    return text;
}

// A service menu offers its actions for every file of its types, so "Open" (documents) and
// "Combine Files" (documents and pictures) are two menus.
QString ServiceMenu(const char* id, MenuCommand command, const char* option, const QString& mimeTypes) {
    QString text = QStringLiteral(
        "[Desktop Entry]\n"
        "Type=Service\n"
        "X-KDE-ServiceTypes=KonqPopupMenu/Plugin\n");
    text += QStringLiteral("MimeType=%1\n").arg(mimeTypes);
    text += QStringLiteral("Actions=%1;\n").arg(QLatin1String(id));
    text += Action(id, command, option, true);
    return text;
}

QString ThumbnailerEntry() {
    return QStringLiteral(
        "[Thumbnailer Entry]\n"
        "TryExec=pardeel-thumbnailer\n"
        "Exec=pardeel-thumbnailer %s %i %o\n"
        "MimeType=application/pdf;application/x-pdf;\n");
}

bool Write(const QString& path, const QString& text) {
    QFile file(path);
    if (!file.open(QIODevice::WriteOnly | QIODevice::Truncate))
        return false;
    const QByteArray bytes = text.toUtf8();
    return file.write(bytes) == bytes.size() && file.flush();
}

}  // namespace

int main(int argc, char** argv) {
    if (argc != 2) {
        std::fputs("usage: pardeel-desktop-entries OUTDIR\n", stderr);
        return 2;
    }
    const QString out = QFile::decodeName(argv[1]);
    QDir().mkpath(out + QStringLiteral("/servicemenus"));
    const QString documents = QLatin1String(kMimeTypes);
    const bool ok =
        Write(out + QStringLiteral("/pardeel.desktop"), ApplicationEntry()) &&
        Write(out + QStringLiteral("/pardeel.thumbnailer"), ThumbnailerEntry()) &&
        Write(out + QStringLiteral("/servicemenus/pardeel-open.desktop"),
              ServiceMenu("open", MenuCommand::Open, "--open", documents)) &&
        Write(out + QStringLiteral("/servicemenus/pardeel-combine.desktop"),
              ServiceMenu("combine", MenuCommand::Combine, "--combine", documents + QLatin1String(kImageMimeTypes)));
    if (!ok) {
        std::fprintf(stderr, "pardeel-desktop-entries: cannot write into %s\n", argv[1]);
        return 1;
    }
    return 0;
}
