#pragma once
// The settings of both programs: one registry key per section under one product root
// (HKEY_LOCAL_MACHINE\SOFTWARE\Orrinvale\Lumenfeed for theSettings), or under an explicit
// key path for the few keys outside it.
//
// The store holds no key open and caches nothing: every call opens its section key, reads
// or writes one value and closes the key, so the other program sees a write at once. A
// value that was never written reads as the default the caller passes at that call.

#include "engine/system/SettingTable.h"
#include "platform/core/Registry.h"
#include "platform/core/Types.h"

#include <string>
#include <string_view>

class CSettingsStore {
public:
    CSettingsStore() = default;
    virtual ~CSettingsStore();
    CSettingsStore(const CSettingsStore&) = delete;
    CSettingsStore& operator=(const CSettingsStore&) = delete;

    // Sections lie at "SOFTWARE\" + company + "\" + product + "\" + section under the root
    // key (HKEY_LOCAL_MACHINE unless OpenKey chose another).
    void Open(std::u16string company, std::u16string product);
    // Sections lie at keyPath + "\" + section under rootKey.
    void OpenKey(std::u16string keyPath, HKEY rootKey);
    void Close();
    bool IsOpen() const { return isOpen; }

    // The stored text, of any length, or defaultText when the store is closed or the key or
    // value is missing or is not a string.
    std::u16string GetString(std::u16string_view section, std::u16string_view valueName,
        std::u16string defaultText) const;
    // The stored 32 bits, or defaultValue (callers pass -1 to tell "never written" from 0).
    int GetInt(std::u16string_view section, std::u16string_view valueName, int defaultValue) const;
    // Create every missing key of the section; a closed store writes nothing. Failures are
    // silent, as every reader has its default.
    void SetString(std::u16string_view section, std::u16string_view valueName, std::u16string_view text) const;
    void SetInt(std::u16string_view section, std::u16string_view valueName, int value) const;
    // An entry of the shared table, read with the table's default; a number entry is read
    // and written only as a number and a text entry only as text.
    int GetInt(const NumberSetting& entry) const;
    std::u16string GetString(const TextSetting& entry) const;
    void SetInt(const NumberSetting& entry, int value) const;
    void SetString(const TextSetting& entry, std::u16string_view text) const;
    // Writes desired only while the stored value is expected, in one step that no other
    // process can come between; true when it did. A missing value is not expected.
    bool CompareAndSetInt(std::u16string_view section, std::u16string_view valueName, int expected,
        int desired) const;
    bool CompareAndSetInt(const NumberSetting& entry, int expected, int desired) const;

    // The longest key path the store reads or writes; longer paths read the default and are
    // not written.
    static constexpr std::size_t kMaximumKeyPath = 255;

private:
    // The full key of a section, or "" when it would be longer than kMaximumKeyPath.
    std::u16string SectionKey(std::u16string_view section) const;
    enum class SectionAccess { Read, Create };
    // The section's key, opened to read or created with every missing key above it; holds
    // no key when the store is closed, the path is too long or the key could not be opened.
    ScopedRegistryKey OpenSection(std::u16string_view section, SectionAccess access) const;

    bool isOpen = false;
    std::u16string company;
    std::u16string product;
    std::u16string keyPath;
    HKEY rootKey = HKEY_LOCAL_MACHINE;
};

// Opens settings on the product's own key, the one every entry of the table lies under.
void OpenProductSettings(CSettingsStore& settings);
// That key's path under HKEY_LOCAL_MACHINE, for what works on whole sections.
std::u16string ProductSettingsKey();
// Tells the Today item that what it shows changed (Today\TodayHasChanged = 1): the item loads
// again at its next tick on an idle Today screen and clears the mark.
void MarkTodayChanged(const CSettingsStore& settings);
