// A property item: one typed setting addressed by a 32-bit id, with its value, its edit copy (what an
// open Properties dialog shows and changes) and its default (fixed at registration), and the
// controls that show it. Each kind reads and writes its value in the application profile (section
// "Settings", value name = the id in lower-case hexadecimal) and as an entry of the score-file
// property record (PropertyRecord.h).
#pragma once

#include "app/settings/PropertyControl.h"
#include "platform/core/CString.h"

#include <memory>
#include <vector>

class CQsnReadStream;
class CQsnWriteStream;
class CPropertySchemaGroup;

// Registry section of the application properties.
constexpr const char* PROPERTY_REGISTRY_SECTION = "Settings";
// Document property ids start here; application ids lie below.
constexpr int FIRST_DOCUMENT_PROPERTY_ID = 0x2000;

// The registry value name of a property: "%x" of the id ("610" for 1552).
CString PropertyRegistryName(int id);

// A double is stored as its hundredths in a 32-bit integer, truncated toward zero (out-of-range
// values saturate); reading divides the signed integer by 100.
LONG DoubleToHundredths(double value);
double HundredthsToDouble(LONG stored);

class CPropertyItem {
public:
    CPropertyItem(int id, char type) : m_id(id), m_type(type) {}
    virtual ~CPropertyItem();
    CPropertyItem(const CPropertyItem&) = delete;
    CPropertyItem& operator=(const CPropertyItem&) = delete;

    // Writes the value to the application profile.
    virtual void SaveToRegistry() = 0;
    // commit: value := edit copy; revert: edit copy := value.
    virtual void CommitOrRevert(bool commit) = 0;
    // edit copy := default.
    virtual void RestoreDefault() = 0;
    // Reads the profile (the default where it holds nothing) into the edit copy or the value.
    virtual void LoadFromRegistry(bool intoEdit) = 0;
    // Whether a commit would change the value (the edit copy differs from it).
    virtual bool EditDiffers() const { return false; }
    // Reads one file entry (type letter and body) into the value / writes the type letter and body.
    virtual void ReadFromFile(CQsnReadStream& stream);
    virtual void WriteToFile(CQsnWriteStream& stream);

    int GetId() const { return m_id; }
    char GetType() const { return m_type; }
    CString GetRegistryName() const { return PropertyRegistryName(m_id); }

    CPropertySchemaGroup* m_group = nullptr;
    int m_mainControlKind = 0;
    std::vector<std::unique_ptr<CPropertyControl>> m_controls;

protected:
    int m_id;
    char m_type;
};

class CPropertyItem_bool : public CPropertyItem {
public:
    explicit CPropertyItem_bool(int id) : CPropertyItem(id, 'b') {}
    void SaveToRegistry() override;
    void CommitOrRevert(bool commit) override;
    void RestoreDefault() override;
    void LoadFromRegistry(bool intoEdit) override;
    void ReadFromFile(CQsnReadStream& stream) override;
    void WriteToFile(CQsnWriteStream& stream) override;
    bool EditDiffers() const override;

    BYTE m_value = 0;
    int m_edit = 0;
    BYTE m_default = 0;
};

class CPropertyItem_int : public CPropertyItem {
public:
    explicit CPropertyItem_int(int id) : CPropertyItem(id, 'i') {}
    void SaveToRegistry() override;
    void CommitOrRevert(bool commit) override;
    void RestoreDefault() override;
    void LoadFromRegistry(bool intoEdit) override;
    void ReadFromFile(CQsnReadStream& stream) override;
    void WriteToFile(CQsnWriteStream& stream) override;
    bool EditDiffers() const override;

    int m_value = 0;
    int m_edit = 0;
    int m_default = 0;

protected:
    CPropertyItem_int(int id, char type) : CPropertyItem(id, type) {}
};

// Shares the int kind's registry and copy operations and its writer; reads 4 bytes at every
// file version.
class CPropertyItem_dword : public CPropertyItem_int {
public:
    explicit CPropertyItem_dword(int id) : CPropertyItem_int(id, '2') {}
    void ReadFromFile(CQsnReadStream& stream) override;

    DWORD GetValue() const { return static_cast<DWORD>(m_value); }
};

class CPropertyItem_double : public CPropertyItem {
public:
    explicit CPropertyItem_double(int id) : CPropertyItem(id, 'd') {}
    void SaveToRegistry() override;
    void CommitOrRevert(bool commit) override;
    void RestoreDefault() override;
    void LoadFromRegistry(bool intoEdit) override;
    void ReadFromFile(CQsnReadStream& stream) override;
    void WriteToFile(CQsnWriteStream& stream) override;
    bool EditDiffers() const override;

    double m_value = 0;
    double m_edit = 0;
    double m_default = 0;
};

class CPropertyItem_string : public CPropertyItem {
public:
    explicit CPropertyItem_string(int id) : CPropertyItem(id, 's') {}
    void SaveToRegistry() override;
    void CommitOrRevert(bool commit) override;
    void RestoreDefault() override;
    void LoadFromRegistry(bool intoEdit) override;
    void ReadFromFile(CQsnReadStream& stream) override;
    void WriteToFile(CQsnWriteStream& stream) override;
    bool EditDiffers() const override;

    CString m_value;
    CString m_edit;
    CString m_default;

protected:
    CPropertyItem_string(int id, char type) : CPropertyItem(id, type) {}
};

class CPropertyItem_filepath : public CPropertyItem_string {
public:
    explicit CPropertyItem_filepath(int id) : CPropertyItem_string(id, 'p') {}
};

class CPropertyItem_font : public CPropertyItem {
public:
    explicit CPropertyItem_font(int id) : CPropertyItem(id, 'f') {}
    void SaveToRegistry() override;
    void CommitOrRevert(bool commit) override;
    void RestoreDefault() override;
    void LoadFromRegistry(bool intoEdit) override;
    void ReadFromFile(CQsnReadStream& stream) override;
    void WriteToFile(CQsnWriteStream& stream) override;
    bool EditDiffers() const override;

    LOGFONT m_value{};
    LOGFONT m_edit{};
    LOGFONT m_default{};
};

// A push button that sends its command id; no value.
class CPropertyItem_command : public CPropertyItem {
public:
    CPropertyItem_command(int id, UINT command) : CPropertyItem(id, 'c'), m_command(command) {}
    void SaveToRegistry() override {}
    void CommitOrRevert(bool) override {}
    void RestoreDefault() override {}
    void LoadFromRegistry(bool) override {}
    void ReadFromFile(CQsnReadStream&) override {}
    void WriteToFile(CQsnWriteStream&) override {}

    UINT m_command;
};
