/*
 * Maps a section and value name to a single registry access. SectionKey builds the full path, and
 * OpenSection turns it into a scoped handle. A closed store, an overlong path and a failed open
 * all come back as an empty handle, so the getters fall back to their default and the setters do
 * nothing. Open and OpenKey touch no registry key; they only record where sections lie, and an
 * empty keyPath selects the company and product form. The overloads that take a table entry
 * forward to the ones that take names.
 */
#include "engine/system/SettingsStore.h"

namespace {

// Shared by SectionKey and ProductSettingsKey so both name the same key. The result has no
// trailing separator; whoever appends a section adds it.
std::u16string ProductKeyOf(std::u16string_view company, std::u16string_view product)
{
    return u"SOFTWARE\\" + std::u16string(company) + u"\\" + std::u16string(product);
}

} // namespace

CSettingsStore::~CSettingsStore()
{
    if (isOpen)
        Close();
}

void CSettingsStore::Open(std::u16string companyName, std::u16string productName)
{
    if (isOpen)
        Close();
    company = std::move(companyName);
    product = std::move(productName);
    // An empty keyPath is what makes SectionKey use company and product. rootKey is left alone, so
    // a root chosen by an earlier OpenKey still applies.
    keyPath.clear();
    isOpen = true;
}

void CSettingsStore::OpenKey(std::u16string path, HKEY root)
{
    if (isOpen)
        Close();
    keyPath = std::move(path);
    rootKey = root;
    isOpen = true;
}

void CSettingsStore::Close()
{
    // There is no handle to release. The stored paths remain, but OpenSection checks this flag
    // before using them.
    isOpen = false;
}

std::u16string CSettingsStore::SectionKey(std::u16string_view section) const
{
    std::u16string key = keyPath.empty()
        ? ProductKeyOf(company, product) + u"\\" + std::u16string(section)
        : keyPath + u"\\" + std::u16string(section);
    // Counts UTF-16 units of the whole path, section included: 255 passes, 256 does not. A built
    // key contains at least one backslash, so an empty result can only mean "too long".
    if (key.size() > kMaximumKeyPath)
        return {};
    return key;
}

ScopedRegistryKey CSettingsStore::OpenSection(std::u16string_view section, SectionAccess access) const
{
    ScopedRegistryKey handle;
    if (!isOpen)
        return handle;
    const std::u16string key = SectionKey(section);
    if (key.empty())
        return handle;
    // Reading must not create the section, so a lookup of a missing key leaves the registry
    // unchanged. RegCreateKeyEx opens the key if it already exists.
    const LONG result = access == SectionAccess::Read
        ? RegOpenKeyEx(rootKey, key, 0, KEY_QUERY_VALUE, handle.Receive())
        : RegCreateKeyEx(rootKey, key, 0, nullptr, REG_OPTION_NON_VOLATILE, KEY_ALL_ACCESS, nullptr,
              handle.Receive(), nullptr);
    // Callers test only Get(), so a failed call must leave the handle empty.
    if (result != ERROR_SUCCESS)
        handle.Reset();
    return handle;
}

std::u16string CSettingsStore::GetString(std::u16string_view section, std::u16string_view valueName,
    std::u16string defaultText) const
{
    const ScopedRegistryKey handle = OpenSection(section, SectionAccess::Read);
    if (!handle.Get())
        return defaultText;
    return RegistryReadString(handle.Get(), u"", valueName).value_or(std::move(defaultText));
}

int CSettingsStore::GetInt(std::u16string_view section, std::u16string_view valueName, int defaultValue) const
{
    const ScopedRegistryKey handle = OpenSection(section, SectionAccess::Read);
    if (!handle.Get())
        return defaultValue;
    const std::optional<DWORD> stored = RegistryReadDword(handle.Get(), u"", valueName);
    // The cast restores negative numbers: SetInt stores -1 as 0xFFFFFFFF, which reads back as -1.
    // A stored -1 therefore looks the same as a default of -1.
    return stored ? static_cast<int>(*stored) : defaultValue;
}

void CSettingsStore::SetString(std::u16string_view section, std::u16string_view valueName,
    std::u16string_view text) const
{
    const ScopedRegistryKey handle = OpenSection(section, SectionAccess::Create);
    if (handle.Get())
        RegistryWriteString(handle.Get(), u"", valueName, text);
}

void CSettingsStore::SetInt(std::u16string_view section, std::u16string_view valueName, int value) const
{
    const ScopedRegistryKey handle = OpenSection(section, SectionAccess::Create);
    if (handle.Get())
        RegistryWriteDword(handle.Get(), u"", valueName, static_cast<DWORD>(value));
}

bool CSettingsStore::CompareAndSetInt(std::u16string_view section, std::u16string_view valueName, int expected,
    int desired) const
{
    // A missing section gives false and is not created.
    const ScopedRegistryKey handle = OpenSection(section, SectionAccess::Read);
    return handle.Get()
        && RegistryCompareAndSetDword(handle.Get(), u"", valueName, static_cast<DWORD>(expected),
            static_cast<DWORD>(desired));
}

int CSettingsStore::GetInt(const NumberSetting& entry) const
{
    return GetInt(entry.section, entry.name, entry.defaultNumber);
}

std::u16string CSettingsStore::GetString(const TextSetting& entry) const
{
    return GetString(entry.section, entry.name, std::u16string(entry.defaultText));
}

void CSettingsStore::SetInt(const NumberSetting& entry, int value) const
{
    SetInt(entry.section, entry.name, value);
}

void CSettingsStore::SetString(const TextSetting& entry, std::u16string_view text) const
{
    SetString(entry.section, entry.name, text);
}

bool CSettingsStore::CompareAndSetInt(const NumberSetting& entry, int expected, int desired) const
{
    return CompareAndSetInt(entry.section, entry.name, expected, desired);
}

void OpenProductSettings(CSettingsStore& settings)
{
    settings.Open(Setting::kProductCompany, Setting::kProductName);
}

std::u16string ProductSettingsKey()
{
    return ProductKeyOf(Setting::kProductCompany, Setting::kProductName);
}

void MarkTodayChanged(const CSettingsStore& settings)
{
    // On a closed store this does nothing and reports nothing, so open the settings first.
    settings.SetInt(Setting::TodayTodayHasChanged, 1);
}
