// The program's user-interface resources, read from the text files of one folder (res/ui/*.ui, format
// in README.md). Lookup is by numeric id or by symbolic name; each kind of resource has its own ids, so
// a menu, an accelerator table and an icon may share one id and name (IDR_MAINFRAME).
//
// Reading never fails hard: a line that does not parse is reported as "file:line: message" in Errors()
// and the resource it belongs to is left out; the rest of the file is read on.
#pragma once

#include "platform/resource/ResourceTemplates.h"

#include <map>
#include <memory>
#include <optional>
#include <string>
#include <vector>

class CResourceSet {
public:
    // Bounds of what one file may hold; larger input is reported and not read.
    static constexpr size_t kMaxFileBytes = 1 << 20;
    static constexpr size_t kMaxLineBytes = 4096;
    static constexpr size_t kMaxFiles = 256;
    static constexpr size_t kMaxControls = 512;
    static constexpr size_t kMaxMenuItems = 512;    // in one popup or menu bar
    static constexpr int kMaxMenuDepth = 8;         // nested popups
    static constexpr size_t kMaxAccelerators = 1024;
    static constexpr size_t kMaxToolBarButtons = 256;
    static constexpr int kMaxToolBarImage = 256;  // pixels, each way
    static constexpr size_t kMaxErrorsPerFile = 100;  // then the rest of the file is not read

    // The process-wide set, read on first use from GetResourceDir() + "/ui". Used by the GUI thread.
    static const CResourceSet& Instance();
    // Replaces the process-wide set with the resources of another folder (tests, fixtures); answers
    // false when the folder cannot be read. Call it before windows use resources.
    static bool LoadInstanceFrom(const std::string& folder);
    // Whether the process-wide set is already the one read from the folder by LoadFolder (nothing
    // is read here): fixtures that want that folder's set skip reading it again for each test.
    static bool InstanceReadFrom(const std::string& folder);

    // Reads every *.ui file of the folder in name order; image files are looked up below the folder
    // and a missing one is an error. False when the folder cannot be read.
    bool LoadFolder(const std::string& folder);
    // Reads one file's content; sourceName is the file name used in messages.
    void Parse(const std::string& content, const std::string& sourceName);

    const CDialogTemplate* FindDialog(UINT id) const;
    const CDialogTemplate* FindDialog(const std::string& name) const;
    const CMenuTemplate* FindMenu(UINT id) const;
    const CMenuTemplate* FindMenu(const std::string& name) const;
    const CAcceleratorTable* FindAccelerators(UINT id) const;
    const CAcceleratorTable* FindAccelerators(const std::string& name) const;
    const CToolBarTemplate* FindToolBar(UINT id) const;
    const CImageResource* FindImage(ImageKind kind, UINT id) const;
    const CImageResource* FindImage(ImageKind kind, const std::string& name) const;

    // The id of a symbolic name used anywhere in the set (resources, controls, commands).
    std::optional<int> FindId(const std::string& name) const;
    // Every symbolic name with its id, in name order.
    const std::map<std::string, int>& Names() const { return m_names; }

    const std::vector<std::string>& Errors() const { return m_errors; }
    size_t DialogCount() const { return m_dialogs.byId.size(); }
    size_t MenuCount() const { return m_menus.byId.size(); }
    size_t AcceleratorCount() const { return m_accels.byId.size(); }
    size_t ToolBarCount() const { return m_toolbars.byId.size(); }
    size_t ImageCount() const { return m_images.size(); }

private:
    friend class CResourceParser;
    template <class T> struct Index {
        std::map<UINT, std::unique_ptr<T>> byId;
        std::map<std::string, const T*> byName;
    };

    std::string m_folder;
    Index<CDialogTemplate> m_dialogs;
    Index<CMenuTemplate> m_menus;
    Index<CAcceleratorTable> m_accels;
    Index<CToolBarTemplate> m_toolbars;
    std::map<std::pair<int, UINT>, std::unique_ptr<CImageResource>> m_images;
    std::map<std::pair<int, std::string>, const CImageResource*> m_imagesByName;
    std::map<std::string, int> m_names;
    std::map<std::string, std::string> m_nameSource;  // where each name was first given its id
    std::vector<std::string> m_errors;
};
