// The catalogues of application and document properties: which ids exist, their kinds, defaults,
// pages, groups and dialog controls. The application object and the document call these while
// they are built, before any setting is read.
#pragma once

#include "app/settings/PropertiesOwner.h"

#include <vector>

// What the application catalogue takes from the running system.
struct CAppCatalogueEnvironment {
    // Default of 8336: the first installed PDF driver among CutePDF (1), PDF995 (2), PDFCreator (3);
    // 0 when none is installed.
    int firstInstalledPdfDriver = 0;
    // The user's documents folder with a trailing separator (defaults of 266 to 269).
    CString documentsFolder;
    // The default VST instrument path, or empty (default of 1824).
    CString defaultVstPluginPath;
    // Instrument template names, in list order, for the MIDI instrument default combo boxes.
    std::vector<CString> instrumentTemplateNames;
    // Installed font faces for the font combo boxes of the shared document pages.
    std::vector<CString> fontFaces;
};

// The registry-backed schema tree of the application ("Program Preferences"): its eight pages,
// then the shared document pages. Items read their registry values.
void BuildApplicationPreferencesSchema(IPropertiesOwner& app, const CAppCatalogueEnvironment& env);
// The registry-backed hidden tree of the application.
void RegisterApplicationHiddenSettings(IPropertiesOwner& app, const CAppCatalogueEnvironment& env);

// The pages "Systems", "Score symbols" and "Page numbers" shared by the application and every
// document; their items read the registry, so a document starts from the application's preference.
void BuildSharedDocumentPages(IPropertiesOwner& owner, const std::vector<CString>& fontFaces);

// The document's schema tree ("Document Preferences", not registry-backed) and its hidden tree
// (8299). The document's own items start from their defaults; the shared ones from the registry.
void BuildDocumentPropertySchema(IPropertiesOwner& doc, const std::vector<CString>& fontFaces);

// The key code (virtual-key code, shift state in the high byte) that a character gives on the
// standard layout; the virtual drum kit's default keys use it. 0 for characters it does not know.
DWORD DrumKitKeyForCharacter(char ch);
