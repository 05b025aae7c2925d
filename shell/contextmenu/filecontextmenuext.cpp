/*
 * Serves the two context-menu commands for a file selection. Initialize reads the CF_HDROP list,
 * keeps the paths that have an extension in m_paths and refuses the selection when one of those
 * extensions is not accepted. QueryContextMenu then inserts the items that suit every kept path,
 * and InvokeCommand and GetCommandString find an item again by its position in m_items, which
 * doubles as its command offset. An invoked command writes the kept paths to the list file and
 * then starts the main program with the matching option, so Initialize has to run first.
 */
#include "shell/contextmenu/filecontextmenuext.h"

#include <fcntl.h>
#include <unistd.h>

#include <QByteArray>
#include <QFile>

#include "platform/system/tempfolder.h"
#include "platform/win/winshell.h"
#include "shell/contextmenu/menulabels.h"

const CLSID CLSID_FileContextMenuExt = {0x0000000A, 0xB72C, 0x40E0, {0x89, 0x53, 0x78, 0x61, 0x47, 0xD0, 0x52, 0xF5}};

namespace {

const char16_t kAppPathsKey[] = u"SOFTWARE\\Microsoft\\Windows\\CurrentVersion\\App Paths\\Pardeel.exe";

// The interface language, found on first use and kept for the life of the process.
const QString& LanguageCode() {
    static const QString code = WinUserInterfaceLanguage();
    return code;
}

bool SameTextIgnoringCase(const std::u16string& a, const std::u16string& b) {
    return QString::fromStdU16String(a).compare(QString::fromStdU16String(b), Qt::CaseInsensitive) == 0;
}

bool InList(const std::u16string& extension, const std::vector<std::u16string>& list) {
    for (const std::u16string& entry : list)
        if (SameTextIgnoringCase(extension, entry))
            return true;
    return false;
}

std::u16string Wide(const QString& text) {
    return text.toStdU16String();
}

// The bitmap of the menu items: a 24 x 24 picture among the library's resources.
HBITMAP LoadMenuBitmap() {
    return WinLoadBitmapResource(QStringLiteral(":/shell/contextmenu/menu-bitmap.png"));
}

}  // namespace

// For example, "/a/report.v2.PDF" gives ".PDF", while "/a.b/readme" gives nothing because only the
// text after the last "/" is searched. The letter case is kept, so callers compare through InList,
// which ignores it.
std::u16string PathExtension(const std::u16string& path) {
    const size_t slash = path.find_last_of(u'/');
    const std::u16string component = slash == std::u16string::npos ? path : path.substr(slash + 1);
    if (component.empty() || component == u"." || component == u"..")
        return std::u16string();
    const size_t dot = component.find_last_of(u'.');
    if (dot == std::u16string::npos || dot == 0)
        return std::u16string();
    return component.substr(dot);
}

// Strips one surrounding pair of quotes before checking, so /opt/p gives "/opt/p" "--open" for the
// verb open whether or not it came quoted. LaunchMainProgram uses the result only as a test of the
// path: empty means that nothing is started.
std::u16string MainProgramCommandLine(const std::u16string& programPath, const std::u16string& verb) {
    std::u16string path = programPath;
    if (!path.empty() && path.front() == u'"') {
        // A lone quote has size 1 and must be turned away here, because size minus 2 would wrap
        // around below.
        if (path.size() < 2 || path.back() != u'"')
            return std::u16string();
        path = path.substr(1, path.size() - 2);
    }
    if (path.empty())
        return std::u16string();
    for (char16_t c : path)
        if (c == u'"' || c < 0x20)
            return std::u16string();
    return u"\"" + path + u"\" \"--" + verb + u"\"";
}

// The order of m_items fixes the command offsets: 0 is open, 1 is combine. Each item points at an
// extension list inside this same object, which holds because ServedObject forbids copying.
FileContextMenuExt::FileContextMenuExt()
    : m_openExtensions{u".pdf", u".xps", u".tif", u".tiff"},
      m_combineExtensions{u".pdf", u".xps", u".tif", u".tiff", u".jpg", u".png"} {
    // Builds a union without duplicates: the four open extensions, then only ".jpg" and ".png"
    // from the combine list, six in all.
    m_acceptedExtensions = m_openExtensions;
    for (const std::u16string& extension : m_combineExtensions)
        if (!InList(extension, m_acceptedExtensions))
            m_acceptedExtensions.push_back(extension);
    const QString& code = LanguageCode();
    m_items.push_back({Wide(MenuLabel(MenuCommand::Open, code)), u"open", u"OpenWithPardeel5",
                       u"Open With Pardeel 5", &m_openExtensions});
    m_items.push_back({Wide(MenuLabel(MenuCommand::Combine, code)), u"combine", u"CombineFilesInPardeel5",
                       u"Combine files in Pardeel 5", &m_combineExtensions});
    m_bitmap = LoadMenuBitmap();
}

// Both items share the one bitmap, so it is freed here and not per item.
FileContextMenuExt::~FileContextMenuExt() {
    if (m_bitmap)
        DeleteObject(m_bitmap);
}

HRESULT FileContextMenuExt::QueryInterface(REFIID riid, void** object) {
    const QITAB table[] = {{&IID_IContextMenu, static_cast<IContextMenu*>(this)},
                           {&IID_IShellExtInit, static_cast<IShellExtInit*>(this)}};
    return QISearch(table, riid, object);
}

// Files without an extension are skipped, not refused: "a.pdf" with "README" is accepted, "a.pdf"
// with "b.txt" is not. A selection in which no file has an extension gives E_INVALIDARG.
HRESULT FileContextMenuExt::Initialize(PCIDLIST_ABSOLUTE, IDataObject* data, HKEY) {
    if (!data)
        return E_INVALIDARG;
    FORMATETC format = {CF_HDROP, nullptr, DVASPECT_CONTENT, -1, TYMED_HGLOBAL};
    STGMEDIUM medium = {};
    if (FAILED(data->GetData(&format, &medium)))
        return E_INVALIDARG;
    m_paths.clear();
    // E_FAIL marks a path that could not be read and outweighs the paths already collected. If the
    // lock fails, m_paths stays empty and the result is E_INVALIDARG.
    HRESULT hr = E_INVALIDARG;
    if (void* drop = GlobalLock(medium.hGlobal)) {
        const UINT count = DragQueryFileW(drop, 0xFFFFFFFFu, nullptr, 0);
        for (UINT i = 0; i < count; ++i) {
            // The path's own length first: a selection path is never read cut short.
            const UINT length = DragQueryFileW(drop, i, nullptr, 0);
            // One unit more than the length leaves room for the terminating null, which the resize
            // drops again: a path of 300 units is read into 301.
            std::u16string path(size_t(length) + 1, u'\0');
            const UINT read = length ? DragQueryFileW(drop, i, &path[0], length + 1) : 0;
            if (read == 0) {
                hr = E_FAIL;
                break;
            }
            path.resize(read);
            hr = S_OK;
            if (!PathExtension(path).empty())
                m_paths.push_back(path);
        }
        GlobalUnlock(medium.hGlobal);
    }
    // Released ahead of the result checks, so that none of the returns below leaks the medium.
    ReleaseStgMedium(&medium);
    if (hr == E_FAIL)
        return E_FAIL;
    if (m_paths.empty())
        return E_INVALIDARG;
    for (const std::u16string& path : m_paths)
        if (!InList(PathExtension(path), m_acceptedExtensions))
            return E_INVALIDARG;
    return S_OK;
}

// One path outside the item's list withholds the item: "a.pdf" with "b.jpg" gets Combine but not
// Open, as ".jpg" is only in the combine list.
bool FileContextMenuExt::Offers(const ContextMenuItem& item) const {
    for (const std::u16string& path : m_paths) {
        const std::u16string extension = PathExtension(path);
        if (!extension.empty() && !InList(extension, *item.extensions))
            return false;
    }
    return true;
}

HRESULT FileContextMenuExt::QueryContextMenu(HMENU menu, UINT index, UINT firstCommand, UINT, UINT flags) {
    if (flags & CMF_DEFAULTONLY)
        return MAKE_HRESULT(SEVERITY_SUCCESS, 0, 0);
    bool inserted = false;
    for (size_t position = 0; position < m_items.size(); ++position) {
        ContextMenuItem& item = m_items[position];
        if (!Offers(item))
            continue;
        MENUITEMINFOW info = {};
        info.cbSize = sizeof(info);
        info.fMask = MIIM_STATE | MIIM_ID | MIIM_STRING | MIIM_BITMAP | MIIM_FTYPE;
        info.fType = MFT_STRING;
        info.fState = MFS_ENABLED;
        // The id follows the position in m_items, not the number of items inserted, so that
        // InvokeCommand can map it back. For a ".jpg" alone, Combine is the only item and still
        // gets firstCommand + 1.
        info.wID = firstCommand + UINT(position);
        info.dwTypeData = &item.label[0];
        info.hbmpItem = m_bitmap;
        if (!InsertMenuItemW(menu, index, TRUE, &info))
            return HRESULT_FROM_WIN32(LSTATUS(GetLastError()));
        // Moves past the new item, so the next one and finally the separator land beneath it.
        ++index;
        inserted = true;
    }
    if (inserted) {
        MENUITEMINFOW separator = {};
        separator.cbSize = sizeof(separator);
        separator.fMask = MIIM_TYPE;
        separator.fType = MFT_SEPARATOR;
        if (!InsertMenuItemW(menu, index, TRUE, &separator))
            return HRESULT_FROM_WIN32(LSTATUS(GetLastError()));
    }
    // Reports the highest possible offset plus one, here 2, even when an item was left out; a
    // plain count of inserted items would not cover Combine's id when it stands alone.
    return MAKE_HRESULT(SEVERITY_SUCCESS, 0, UINT(m_items.size()));
}

HRESULT FileContextMenuExt::InvokeCommand(CMINVOKECOMMANDINFO* info) {
    if (!info)
        return E_INVALIDARG;
    // Only a structure of the extended size has lpVerbW; reading that field from a smaller one
    // would run past its end.
    const bool unicode = info->cbSize == sizeof(CMINVOKECOMMANDINFOEX) && (info->fMask & CMIC_MASK_UNICODE);
    for (size_t position = 0; position < m_items.size(); ++position) {
        const ContextMenuItem& item = m_items[position];
        bool match = false;
        if (unicode) {
            const LPCWSTR verb = reinterpret_cast<CMINVOKECOMMANDINFOEX*>(info)->lpVerbW;
            if (!IsCommandOffset(verb))
                match = SameTextIgnoringCase(verb, item.verb);
            else
                match = CommandOffset(info->lpVerb) == position;
        } else if (!IsCommandOffset(info->lpVerb)) {
            match = QString::fromLatin1(info->lpVerb).compare(QString::fromStdU16String(item.verb),
                                                             Qt::CaseInsensitive) == 0;
        } else {
            match = CommandOffset(info->lpVerb) == position;
        }
        if (match) {
            // The launch reports nothing back, so S_OK means that the command was recognised, not
            // that the program started.
            LaunchMainProgram(item.verb);
            return S_OK;
        }
    }
    return E_FAIL;
}

// For the two wide types the CHAR buffer really holds WCHARs, and size counts characters. Other
// types leave the buffer untouched and still give S_OK.
HRESULT FileContextMenuExt::GetCommandString(UINT_PTR command, UINT type, UINT*, CHAR* name, UINT size) {
    if (command >= m_items.size())
        return E_INVALIDARG;
    const ContextMenuItem& item = m_items[command];
    WCHAR* buffer = reinterpret_cast<WCHAR*>(name);
    switch (type) {
    case GCS_VERBW:
        return StringCchCopyW(buffer, size, item.canonicalVerb.c_str());
    case GCS_HELPTEXTW:
        return StringCchCopyW(buffer, size, item.helpText.c_str());
    default:
        return S_OK;
    }
}

void FileContextMenuExt::LaunchMainProgram(const std::u16string& verb) {
    // Comes before the launch so that the list is in place when the program starts.
    WriteSelectedFiles();
    std::vector<WCHAR> buffer(4095);
    LSTATUS status;
    for (;;) {
        // Set anew on each pass, because the call takes the capacity in this variable and returns
        // the needed size in it.
        DWORD bytes = DWORD(buffer.size() * sizeof(WCHAR));
        status = RegGetValueW(HKEY_LOCAL_MACHINE, kAppPathsKey, nullptr, RRF_RT_REG_SZ, nullptr, buffer.data(), &bytes);
        if (status != ERROR_MORE_DATA)
            break;
        // A need of 10000 bytes gives 5001 characters. The value can change between two reads,
        // hence a loop and not a single retry.
        buffer.resize(bytes / sizeof(WCHAR) + 1);
    }
    if (status != ERROR_SUCCESS)
        return;
    const std::u16string programPath(buffer.data());
    const std::u16string commandLine = MainProgramCommandLine(programPath, verb);
    if (commandLine.empty())
        return;
    // The program starts from its own path with one option: no shell, nothing re-parsed.
    QString program = QString::fromStdU16String(programPath);
    // A non-empty commandLine has already proved that an opening quote has its closing partner, so
    // cutting one character at each end removes just the pair.
    if (program.startsWith(QLatin1Char('"')))
        program = program.mid(1, program.size() - 2);
    WinStartProcess(program, {QStringLiteral("--") + QString::fromStdU16String(verb)});
}

void FileContextMenuExt::WriteSelectedFiles() const {
    const QString listPath = ExplorerListFilePath();
    if (listPath.isEmpty())
        return;
    QByteArray content;
    // Every path is ended by CR LF, the last one included.
    for (const std::u16string& path : m_paths)
        content += QString::fromStdU16String(path).toUtf8() + "\r\n";
    // Written under a private name first and renamed into place complete, so the program never
    // reads half a list and nobody else can put a file under the name.
    QByteArray temp = QFile::encodeName(listPath) + ".XXXXXX";
    // Replaces the X's inside temp itself, so temp names the real file from here on. O_CLOEXEC
    // keeps the descriptor from being inherited by a program started meanwhile.
    const int fd = mkostemp(temp.data(), O_CLOEXEC);
    if (fd < 0)
        return;
    const char* data = content.constData();
    qint64 left = content.size();
    bool ok = true;
    while (left > 0) {
        // A write may take only part of the data; the loop goes on from where it stopped.
        const ssize_t n = write(fd, data, size_t(left));
        if (n <= 0) {
            ok = false;
            break;
        }
        data += n;
        left -= n;
    }
    // close stands first so that it runs even after a failed write; its own error also spoils the
    // file.
    ok = close(fd) == 0 && ok;
    // The temporary file lies in the list's own folder, so the rename stays within one directory.
    // On failure it is removed and an earlier list remains as it was.
    if (!ok || rename(temp.constData(), QFile::encodeName(listPath).constData()) != 0)
        unlink(temp.constData());
}
