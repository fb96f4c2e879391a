/*
 * Reads and writes settings in the registry, with one subkey for each section. Open and OpenKey
 * only record where to look; each later read or write builds its path with SectionKey and opens
 * that key for the one call. When the store is closed or the key cannot be opened, reads return
 * the caller's default and writes do nothing.
 */
#include "engine/SettingsStore.h"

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
    // An empty keyPath is what makes SectionKey build the company and product path, so one left by
    // OpenKey has to go.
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
    isOpen = false;
}

std::u16string CSettingsStore::SectionKey(std::u16string_view section) const
{
    std::u16string key = keyPath.empty()
        ? u"SOFTWARE\\" + company + u"\\" + product + u"\\" + std::u16string(section)
        : keyPath + u"\\" + std::u16string(section);
    // A path that is too long is not shortened, because the cut path would name a different key.
    // The callers take the empty result as a failure.
    if (key.size() > kMaximumKeyPath)
        return {};
    return key;
}

std::u16string CSettingsStore::GetString(std::u16string_view section, std::u16string_view valueName,
    std::u16string defaultText) const
{
    if (!isOpen)
        return defaultText;
    const std::u16string key = SectionKey(section);
    ScopedRegistryKey handle;
    if (key.empty() || RegOpenKeyEx(rootKey, key, 0, KEY_QUERY_VALUE, handle.Receive()) != ERROR_SUCCESS)
        return defaultText;
    return RegistryReadString(handle.Get(), u"", valueName).value_or(std::move(defaultText));
}

int CSettingsStore::GetInt(std::u16string_view section, std::u16string_view valueName, int defaultValue) const
{
    if (!isOpen)
        return defaultValue;
    const std::u16string key = SectionKey(section);
    ScopedRegistryKey handle;
    if (key.empty() || RegOpenKeyEx(rootKey, key, 0, KEY_QUERY_VALUE, handle.Receive()) != ERROR_SUCCESS)
        return defaultValue;
    const std::optional<DWORD> stored = RegistryReadDword(handle.Get(), u"", valueName);
    // Tests for presence, not for the number, so a stored 0 wins over the default.
    return stored ? static_cast<int>(*stored) : defaultValue;
}

void CSettingsStore::SetString(std::u16string_view section, std::u16string_view valueName,
    std::u16string_view text) const
{
    if (!isOpen)
        return;
    const std::u16string key = SectionKey(section);
    ScopedRegistryKey handle;
    // Creating opens a key that already exists and adds missing levels, so the first write to a
    // section needs no preparation. Reads only open and leave no empty keys behind.
    if (key.empty()
        || RegCreateKeyEx(rootKey, key, 0, nullptr, REG_OPTION_NON_VOLATILE, KEY_ALL_ACCESS, nullptr,
               handle.Receive(), nullptr) != ERROR_SUCCESS)
        return;
    RegistryWriteString(handle.Get(), u"", valueName, text);
}

void CSettingsStore::SetInt(std::u16string_view section, std::u16string_view valueName, int value) const
{
    if (!isOpen)
        return;
    const std::u16string key = SectionKey(section);
    ScopedRegistryKey handle;
    if (key.empty()
        || RegCreateKeyEx(rootKey, key, 0, nullptr, REG_OPTION_NON_VOLATILE, KEY_ALL_ACCESS, nullptr,
               handle.Receive(), nullptr) != ERROR_SUCCESS)
        return;
    RegistryWriteDword(handle.Get(), u"", valueName, static_cast<DWORD>(value));
}
