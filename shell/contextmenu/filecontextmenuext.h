// The object the context-menu library serves: "Open With Pardeel 5" and "Combine Files in
// Pardeel 5" on selected PDF, XPS, TIFF and image files. It hands the selection to the program
// through the list file and starts the program with "--open" or "--combine".
#pragma once

#include <string>
#include <vector>

#include <QString>

#include "shell/common/comserver.h"

// {0000000A-B72C-40E0-8953-786147D052F5}
extern const CLSID CLSID_FileContextMenuExt;

struct ContextMenuItem {
    std::u16string label;
    std::u16string verb;
    std::u16string canonicalVerb;
    std::u16string helpText;
    const std::vector<std::u16string>* extensions;
};

// The extension of a path's last component, from its last "." (kept as is): none for a
// component without a "." after its first character, for "." and "..", and for a folder path
// ending in "/"; "." for a component ending in ".".
std::u16string PathExtension(const std::u16string& path);

class FileContextMenuExt final : public ShellServer::ServedObject, public IShellExtInit, public IContextMenu {
public:
    FileContextMenuExt();
    ~FileContextMenuExt() override;

    HRESULT QueryInterface(REFIID riid, void** object) override;
    ULONG AddRef() override { return AddReference(); }
    ULONG Release() override { return ReleaseReference(); }

    HRESULT Initialize(PCIDLIST_ABSOLUTE folder, IDataObject* data, HKEY programKey) override;
    HRESULT QueryContextMenu(HMENU menu, UINT index, UINT firstCommand, UINT lastCommand, UINT flags) override;
    HRESULT InvokeCommand(CMINVOKECOMMANDINFO* info) override;
    HRESULT GetCommandString(UINT_PTR command, UINT type, UINT* reserved, CHAR* name, UINT size) override;

private:
    bool Offers(const ContextMenuItem& item) const;
    void LaunchMainProgram(const std::u16string& verb);
    void WriteSelectedFiles() const;

    std::vector<std::u16string> m_paths;
    HBITMAP m_bitmap = nullptr;
    std::vector<std::u16string> m_openExtensions;
    std::vector<std::u16string> m_combineExtensions;
    std::vector<std::u16string> m_acceptedExtensions;
    std::vector<ContextMenuItem> m_items;
};

// The program's command line as it is recorded for the launch: the path in double quotes
// (unless it already starts with one), a blank and the option in double quotes. Empty when no
// sound command line can be formed (an empty path, or a quote or control character inside it).
std::u16string MainProgramCommandLine(const std::u16string& programPath, const std::u16string& verb);
