#pragma once
// The registry: keys and typed values in one SQLite file (registry.db in the device folder)
// with two hives, HKEY_LOCAL_MACHINE and HKEY_CURRENT_USER, in the handheld's vocabulary.
//
// Rules of the store:
// - Key paths are segments separated by "\" ("SOFTWARE\Orrinvale\Lumenfeed"); a path with an
//   empty segment ("a\\b", "\a") is refused with ERROR_BAD_PATHNAME; one trailing "\" is allowed.
// - Key and value names compare without regard to case and keep the case they were created
//   with. The empty value name is the key's default value.
// - A read never creates anything, not even the file; a write creates every missing key on
//   its path.
// - Every call is one short SQLite transaction (WAL); no value is cached, so a write is seen
//   by every other process at once. Writers wait for each other up to a few seconds.
// - A handle names one key. When the key is deleted (by any process) the handle stays valid
//   but every call through it fails with ERROR_KEY_DELETED, even if a key of the same name
//   is created again.
// - Data is stored exactly as given. REG_SZ data is UTF-16 with its terminator counted in
//   the size, as on the handheld (RegistryWriteString does that).
// - Access masks and options are accepted and not enforced: the store belongs to one user.
//
// All calls are safe from any thread.

#include "platform/core/Errors.h"
#include "platform/core/Types.h"

#include <optional>
#include <string>
#include <string_view>
#include <vector>

// An open key. The two hives are predefined and never need closing.
struct RegistryKeyObject;
using HKEY = RegistryKeyObject*;
using REGSAM = DWORD;

extern RegistryKeyObject g_localMachineHive;
extern RegistryKeyObject g_currentUserHive;
inline constexpr HKEY HKEY_LOCAL_MACHINE = &g_localMachineHive;
inline constexpr HKEY HKEY_CURRENT_USER = &g_currentUserHive;

inline constexpr DWORD REG_NONE = 0;
inline constexpr DWORD REG_SZ = 1;
inline constexpr DWORD REG_EXPAND_SZ = 2;
inline constexpr DWORD REG_BINARY = 3;
inline constexpr DWORD REG_DWORD = 4;
inline constexpr DWORD REG_MULTI_SZ = 7;

inline constexpr REGSAM KEY_QUERY_VALUE = 0x0001;
inline constexpr REGSAM KEY_SET_VALUE = 0x0002;
inline constexpr REGSAM KEY_CREATE_SUB_KEY = 0x0004;
inline constexpr REGSAM KEY_ENUMERATE_SUB_KEYS = 0x0008;
inline constexpr REGSAM KEY_READ = 0x20019;
inline constexpr REGSAM KEY_WRITE = 0x20006;
inline constexpr REGSAM KEY_ALL_ACCESS = 0xF003F;

inline constexpr DWORD REG_OPTION_NON_VOLATILE = 0;
inline constexpr DWORD REG_CREATED_NEW_KEY = 1;
inline constexpr DWORD REG_OPENED_EXISTING_KEY = 2;

// --- The handheld's calls ----------------------------------------------------------------
// Each returns ERROR_SUCCESS or an error code: ERROR_FILE_NOT_FOUND (no such key or value),
// ERROR_MORE_DATA (buffer too small), ERROR_NO_MORE_ITEMS (enumeration ended),
// ERROR_KEY_DELETED (the handle's key is gone), ERROR_INVALID_HANDLE, ERROR_INVALID_PARAMETER,
// ERROR_BAD_PATHNAME, ERROR_ACCESS_DENIED (deleting a hive), ERROR_REGISTRY_IO_FAILED (the
// store could not be read or written).

// Opens an existing key below key (an empty subKey opens key itself again). Never creates.
[[nodiscard]] LONG RegOpenKeyEx(HKEY key, std::u16string_view subKey, DWORD options, REGSAM access, HKEY* result);
// Opens the key below key, creating every missing key on the path. disposition (may be null)
// receives REG_CREATED_NEW_KEY or REG_OPENED_EXISTING_KEY. keyClass and securityAttributes
// are ignored.
[[nodiscard]] LONG RegCreateKeyEx(HKEY key, std::u16string_view subKey, DWORD reserved, const char16_t* keyClass,
    DWORD options, REGSAM access, const void* securityAttributes, HKEY* result, DWORD* disposition);
LONG RegCloseKey(HKEY key);

// Reads a value. type (may be null) receives its type. With data null only the size is
// reported; with data set, *dataSize is the buffer's size in bytes on entry and the value's
// size on return. A buffer too small gives ERROR_MORE_DATA, the size needed in *dataSize and
// the buffer left as it was.
[[nodiscard]] LONG RegQueryValueEx(HKEY key, std::u16string_view valueName, DWORD* reserved, DWORD* type,
    BYTE* data, DWORD* dataSize);
// Creates or replaces a value with dataSize bytes of data.
LONG RegSetValueEx(HKEY key, std::u16string_view valueName, DWORD reserved, DWORD type, const BYTE* data,
    DWORD dataSize);
LONG RegDeleteValue(HKEY key, std::u16string_view valueName);
// Deletes the key below key with all its subkeys and values; an empty subKey deletes key
// itself (never a hive).
LONG RegDeleteKey(HKEY key, std::u16string_view subKey);

// Enumerates subkeys and values in the order they were created. nameLength is in characters:
// on entry the buffer's size including the terminator, on return the name's length without
// it (also on ERROR_MORE_DATA). keyClass, classLength and lastWriteTime are ignored.
[[nodiscard]] LONG RegEnumKeyEx(HKEY key, DWORD index, char16_t* name, DWORD* nameLength, DWORD* reserved = nullptr,
    char16_t* keyClass = nullptr, DWORD* classLength = nullptr, void* lastWriteTime = nullptr);
// As RegEnumKeyEx for the value name and as RegQueryValueEx for type, data and dataSize.
[[nodiscard]] LONG RegEnumValue(HKEY key, DWORD index, char16_t* valueName, DWORD* valueNameLength, DWORD* reserved,
    DWORD* type, BYTE* data, DWORD* dataSize);

// Closes a key handle when it goes; Receive() serves as the result argument of the calls
// above.
class ScopedRegistryKey final {
public:
    ScopedRegistryKey() = default;
    explicit ScopedRegistryKey(HKEY key) : m_key(key) { }
    ~ScopedRegistryKey() { Reset(); }
    ScopedRegistryKey(ScopedRegistryKey&& other) noexcept : m_key(other.m_key) { other.m_key = nullptr; }
    ScopedRegistryKey& operator=(ScopedRegistryKey&& other) noexcept;
    ScopedRegistryKey(const ScopedRegistryKey&) = delete;
    ScopedRegistryKey& operator=(const ScopedRegistryKey&) = delete;

    HKEY Get() const { return m_key; }
    HKEY* Receive();
    void Reset();

private:
    HKEY m_key = nullptr;
};

// --- Typed helpers -----------------------------------------------------------------------
// root is a hive or any open key; keyPath is below it (empty: root itself). Each helper is
// one transaction. Reads give nothing when the key or value is missing or has another type.

struct RegistryValue {
    std::u16string name;
    DWORD type = REG_NONE;
    std::vector<BYTE> data;
};

std::optional<DWORD> RegistryReadDword(HKEY root, std::u16string_view keyPath, std::u16string_view valueName);
// A REG_SZ value up to its first NUL (the terminator).
std::optional<std::u16string> RegistryReadString(HKEY root, std::u16string_view keyPath, std::u16string_view valueName);
// Any value, whatever its type.
std::optional<RegistryValue> RegistryReadValue(HKEY root, std::u16string_view keyPath, std::u16string_view valueName);

// Writes create every missing key on the path; false when the store could not be written.
bool RegistryWriteDword(HKEY root, std::u16string_view keyPath, std::u16string_view valueName, DWORD value);
// Stored as REG_SZ with its terminator.
bool RegistryWriteString(HKEY root, std::u16string_view keyPath, std::u16string_view valueName, std::u16string_view text);
bool RegistryWriteValue(HKEY root, std::u16string_view keyPath, std::u16string_view valueName, DWORD type,
    const std::vector<BYTE>& data);

// Values to write with RegistryReplaceKey: a REG_DWORD, and a REG_SZ with its terminator.
RegistryValue RegistryDwordValue(std::u16string_view name, DWORD value);
RegistryValue RegistryStringValue(std::u16string_view name, std::u16string_view text);

// Replaces the key at keyPath (with its subkeys and values, when it exists) by one holding
// exactly values, in one transaction: another process, and a process killed meanwhile, leave
// either the key as it was or the whole new one. False when the store could not be written
// (nothing changed) or keyPath is empty.
[[nodiscard]] bool RegistryReplaceKey(HKEY root, std::u16string_view keyPath, const std::vector<RegistryValue>& values);

// Sets a DWORD value to desired only while it holds expected, reading and writing in one
// transaction, so no other process or thread can change it in between. True when it held
// expected (and now holds desired); false when it held anything else or another type, was
// missing, or the store could not be written. Never creates a key or value.
[[nodiscard]] bool RegistryCompareAndSetDword(HKEY root, std::u16string_view keyPath, std::u16string_view valueName,
    DWORD expected, DWORD desired);

// True when the value (or key, with its subkeys and values) existed and was deleted.
bool RegistryDeleteValue(HKEY root, std::u16string_view keyPath, std::u16string_view valueName);
bool RegistryDeleteKey(HKEY root, std::u16string_view keyPath);
bool RegistryKeyExists(HKEY root, std::u16string_view keyPath);

// Subkey names and values of a key, in the order they were created; empty when it is missing.
std::vector<std::u16string> RegistrySubkeyNames(HKEY root, std::u16string_view keyPath);
std::vector<RegistryValue> RegistryValues(HKEY root, std::u16string_view keyPath);

// The file of the store: DeviceFolder()/registry.db.
std::u16string RegistryDatabasePath();
