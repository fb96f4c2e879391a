/*
 * Checks the registry from both sides: the handheld's Reg* calls with their result codes and
 * buffer sizes, and the Registry* helpers that return optionals and bools. Data written through
 * one side is read back through the other, so both have to work on the same store. The fixture is
 * built anew for each test, and the tests count on starting without a store. The later tests also
 * start a second process and talk to it line by line, to check what two processes sharing a store
 * see of each other's writes, deletions and counting.
 */
#include "platform/core/Registry.h"

#include "platform/core/Files.h"
#include "platform/core/Strings.h"
#include "tests/platform/core/ChildProcess.h"
#include "tests/support/TestSupport.h"

#include <gtest/gtest.h>

#include <cstring>
#include <thread>

namespace {

// Has no backslash at either end, because the enumeration test appends u"\\" and a name to it; a
// doubled backslash would be refused as malformed.
constexpr std::u16string_view kProduct = u"SOFTWARE\\Orrinvale\\Lumenfeed";

// googletest builds a new fixture object for each test, so no test can lean on keys written by an
// earlier one.
class RegistryTest : public ::testing::Test {
protected:
    // The value's type and stored size as RegQueryValueEx reports them; nothing when missing.
    static std::optional<std::pair<DWORD, DWORD>> TypeAndSize(HKEY root, std::u16string_view path, std::u16string_view name)
    {
        // Opens the key instead of creating it, so asking about a missing key leaves the store as
        // it was.
        ScopedRegistryKey key;
        if (RegOpenKeyEx(root, path, 0, KEY_QUERY_VALUE, key.Receive()) != ERROR_SUCCESS)
            return std::nullopt;
        DWORD type = 0;
        DWORD size = 0;
        // With a null data pointer the call reports only type and size, so this works for a value
        // of any length without a buffer.
        if (RegQueryValueEx(key.Get(), name, nullptr, &type, nullptr, &size) != ERROR_SUCCESS)
            return std::nullopt;
        return std::pair { type, size };
    }

    // Has to be in place before the first registry call of a test; ReadNeverCreatesAnything fails
    // if a store file is already there.
    TemporaryDeviceFolder m_device;
};

} // namespace

// Two writes with different spellings have to land in one value: the data comes from the second
// write (2), the name from the first.
TEST_F(RegistryTest, NamesIgnoreCaseAndKeepTheirCase)
{
    ASSERT_TRUE(RegistryWriteDword(HKEY_LOCAL_MACHINE, u"SOFTWARE\\Orrinvale\\Lumenfeed\\General", u"ShowUnread", 1));
    ASSERT_TRUE(RegistryWriteDword(HKEY_LOCAL_MACHINE, u"software\\ORRINVALE\\lumenfeed\\GENERAL", u"SHOWUNREAD", 2));
    // Case is folded beyond ASCII too, ü with Ü and ä with Ä. "Software" also has to join the
    // SOFTWARE made above, or the hive would list two top keys below.
    ASSERT_TRUE(RegistryWriteString(HKEY_LOCAL_MACHINE, u"Software\\Zürich", u"Ärger", u"x"));

    EXPECT_EQ(RegistryReadDword(HKEY_LOCAL_MACHINE, u"Software\\orrinvale\\Lumenfeed\\general", u"showunread"), 2u);
    EXPECT_EQ(RegistryReadString(HKEY_LOCAL_MACHINE, u"SOFTWARE\\ZÜRICH", u"ärger"), u"x");
    // An empty path stands for the root itself, so this lists the top keys of the hive.
    EXPECT_EQ(RegistrySubkeyNames(HKEY_LOCAL_MACHINE, u""), (std::vector<std::u16string> { u"SOFTWARE" }));
    EXPECT_EQ(RegistrySubkeyNames(HKEY_LOCAL_MACHINE, u"software\\orrinvale"),
        (std::vector<std::u16string> { u"Lumenfeed" }));
    auto values = RegistryValues(HKEY_LOCAL_MACHINE, u"SOFTWARE\\Orrinvale\\Lumenfeed\\General");
    ASSERT_EQ(values.size(), 1u);
    EXPECT_EQ(values[0].name, u"ShowUnread");   // the first spelling stays
}

TEST_F(RegistryTest, HivesAreSeparate)
{
    ASSERT_TRUE(RegistryWriteString(HKEY_CURRENT_USER, u"Software\\SBSH", u"Skin", u"user"));
    EXPECT_FALSE(RegistryReadString(HKEY_LOCAL_MACHINE, u"Software\\SBSH", u"Skin"));
    EXPECT_FALSE(RegistryKeyExists(HKEY_LOCAL_MACHINE, u"Software"));
    EXPECT_EQ(RegistryReadString(HKEY_CURRENT_USER, u"Software\\SBSH", u"Skin"), u"user");
}

// Reads come first, while no store exists, and again after an unrelated write has made one. In
// both states a missing path must be reported as missing without being created on the way.
TEST_F(RegistryTest, ReadNeverCreatesAnything)
{
    const std::string file = ToUtf8(RegistryDatabasePath());
    ScopedRegistryKey key;
    // After the failed open the receiving handle has to be null, so that a caller cannot go on
    // with a stale one.
    EXPECT_EQ(RegOpenKeyEx(HKEY_LOCAL_MACHINE, kProduct, 0, KEY_READ, key.Receive()), ERROR_FILE_NOT_FOUND);
    EXPECT_EQ(key.Get(), nullptr);
    EXPECT_FALSE(RegistryReadDword(HKEY_LOCAL_MACHINE, kProduct, u"X"));
    EXPECT_TRUE(RegistrySubkeyNames(HKEY_LOCAL_MACHINE, u"").empty());
    EXPECT_FALSE(FileExists(FromUtf8(file)));   // not even the store

    // A hive opens without a store, and reading through it finds nothing.
    ASSERT_EQ(RegOpenKeyEx(HKEY_CURRENT_USER, u"", 0, KEY_READ, key.Receive()), ERROR_SUCCESS);
    DWORD size = 0;
    EXPECT_EQ(RegQueryValueEx(key.Get(), u"X", nullptr, nullptr, nullptr, &size), ERROR_FILE_NOT_FOUND);

    // This write makes the store. The top level then holds just "Other", which shows that the
    // earlier and later lookups below SOFTWARE left no keys behind.
    ASSERT_TRUE(RegistryWriteDword(HKEY_LOCAL_MACHINE, u"Other", u"X", 1));
    EXPECT_FALSE(RegistryReadString(HKEY_LOCAL_MACHINE, u"SOFTWARE\\Orrinvale\\Lumenfeed\\Settings", u"InstallPath"));
    EXPECT_FALSE(RegistryKeyExists(HKEY_LOCAL_MACHINE, u"SOFTWARE"));
    EXPECT_EQ(RegistrySubkeyNames(HKEY_LOCAL_MACHINE, u""), (std::vector<std::u16string> { u"Other" }));
}

// One create call makes the missing ancestors as well, and the disposition tells whether the last
// key of the path was new or already there.
TEST_F(RegistryTest, WriteCreatesTheWholePath)
{
    DWORD disposition = 0;
    ScopedRegistryKey key;
    ASSERT_EQ(RegCreateKeyEx(HKEY_LOCAL_MACHINE, u"SOFTWARE\\Orrinvale\\Lumenfeed\\RSSMap\\Map0", 0, nullptr,
                  REG_OPTION_NON_VOLATILE, KEY_ALL_ACCESS, nullptr, key.Receive(), &disposition),
        ERROR_SUCCESS);
    EXPECT_EQ(disposition, REG_CREATED_NEW_KEY);
    for (auto path : { u"SOFTWARE", u"SOFTWARE\\Orrinvale", u"SOFTWARE\\Orrinvale\\Lumenfeed\\RSSMap" })
        EXPECT_TRUE(RegistryKeyExists(HKEY_LOCAL_MACHINE, path)) << ToUtf8(path);

    // The same path in lower case and with one trailing backslash still names the existing key, so
    // it is opened and nothing new is made.
    ASSERT_EQ(RegCreateKeyEx(HKEY_LOCAL_MACHINE, u"software\\orrinvale\\lumenfeed\\rssmap\\map0\\", 0, nullptr, 0,
                  KEY_ALL_ACCESS, nullptr, key.Receive(), &disposition),
        ERROR_SUCCESS);
    EXPECT_EQ(disposition, REG_OPENED_EXISTING_KEY);

    // Relative to an open key, through the handheld's calls and through the helpers alike.
    const BYTE title[] = { 'T', 0, 0, 0 };
    // The four bytes are the UTF-16 little-endian code unit of 'T' and its terminator. The size is
    // given in bytes and includes the terminator, and the helper below reads back one character.
    EXPECT_EQ(RegSetValueEx(key.Get(), u"Title", 0, REG_SZ, title, sizeof title), ERROR_SUCCESS);
    // An open key can serve as the root of a helper: the path is taken relative to Map0, and its
    // two missing levels are created below it.
    EXPECT_TRUE(RegistryWriteDword(key.Get(), u"Deeper\\Still", u"N", 5));
    EXPECT_EQ(RegistryReadString(HKEY_LOCAL_MACHINE, u"SOFTWARE\\Orrinvale\\Lumenfeed\\RSSMap\\Map0", u"Title"), u"T");
    EXPECT_EQ(RegistryReadDword(HKEY_LOCAL_MACHINE, u"SOFTWARE\\Orrinvale\\Lumenfeed\\RSSMap\\Map0\\Deeper\\Still", u"N"),
        5u);
}

// A leading or doubled backslash would mean a key with an empty name and is refused. A single
// trailing backslash is accepted, and spaces and dots are ordinary characters in a name.
TEST_F(RegistryTest, MalformedPathsAreRefused)
{
    struct Case {
        std::u16string path;
        LONG result;
    } cases[] = {
        { u"a\\\\b", ERROR_BAD_PATHNAME },
        { u"\\a", ERROR_BAD_PATHNAME },
        { u"a\\\\", ERROR_BAD_PATHNAME },
        { u"a\\", ERROR_SUCCESS },
        { u"a\\b c\\d.e", ERROR_SUCCESS },
    };
    for (const auto& c : cases) {
        ScopedRegistryKey key;
        EXPECT_EQ(RegCreateKeyEx(HKEY_CURRENT_USER, c.path, 0, nullptr, 0, KEY_ALL_ACCESS, nullptr, key.Receive(), nullptr),
            c.result)
            << ToUtf8(c.path);
        // The helper has to accept and refuse the same paths as the call above; it only reduces
        // the result code to a bool.
        EXPECT_EQ(RegistryWriteDword(HKEY_CURRENT_USER, c.path, u"v", 1), c.result == ERROR_SUCCESS) << ToUtf8(c.path);
    }
    // "a\" and "a\b c\d.e" share one top key "a"; the refused paths must not have left an
    // empty-named key beside it.
    EXPECT_EQ(RegistrySubkeyNames(HKEY_CURRENT_USER, u""), (std::vector<std::u16string> { u"a" }));
}

// Middle holds a value and a subkey with a value of its own. Deleting it must take both along and
// leave its neighbour Sibling alone.
TEST_F(RegistryTest, DeleteKeyTakesItsSubkeysAndValuesAlong)
{
    ASSERT_TRUE(RegistryWriteDword(HKEY_LOCAL_MACHINE, u"Top\\Middle\\Bottom", u"Deep", 1));
    ASSERT_TRUE(RegistryWriteDword(HKEY_LOCAL_MACHINE, u"Top\\Middle", u"Mid", 2));
    ASSERT_TRUE(RegistryWriteDword(HKEY_LOCAL_MACHINE, u"Top\\Sibling", u"Kept", 3));

    EXPECT_TRUE(RegistryDeleteKey(HKEY_LOCAL_MACHINE, u"TOP\\middle"));
    EXPECT_FALSE(RegistryKeyExists(HKEY_LOCAL_MACHINE, u"Top\\Middle\\Bottom"));
    EXPECT_FALSE(RegistryKeyExists(HKEY_LOCAL_MACHINE, u"Top\\Middle"));
    EXPECT_EQ(RegistryReadDword(HKEY_LOCAL_MACHINE, u"Top\\Sibling", u"Kept"), 3u);

    // Made again, the key starts empty.
    ASSERT_TRUE(RegistryWriteDword(HKEY_LOCAL_MACHINE, u"Top\\Middle\\Bottom", u"Other", 4));
    EXPECT_FALSE(RegistryReadDword(HKEY_LOCAL_MACHINE, u"Top\\Middle\\Bottom", u"Deep"));
    // Middle returns here only as an ancestor of Bottom, so its old value 2 must not come back
    // with it.
    EXPECT_FALSE(RegistryReadDword(HKEY_LOCAL_MACHINE, u"Top\\Middle", u"Mid"));

    EXPECT_EQ(RegDeleteKey(HKEY_LOCAL_MACHINE, u"Nowhere"), ERROR_FILE_NOT_FOUND);
    // An empty path would name the hive itself, which cannot be deleted. The check after it makes
    // sure that the refusal did not empty the hive either.
    EXPECT_EQ(RegDeleteKey(HKEY_LOCAL_MACHINE, u""), ERROR_ACCESS_DENIED);
    EXPECT_TRUE(RegistryKeyExists(HKEY_LOCAL_MACHINE, u"Top"));
}

TEST_F(RegistryTest, DeleteValueRemovesOnlyThatValue)
{
    ASSERT_TRUE(RegistryWriteDword(HKEY_CURRENT_USER, u"K", u"A", 1));
    ASSERT_TRUE(RegistryWriteDword(HKEY_CURRENT_USER, u"K", u"B", 2));
    EXPECT_TRUE(RegistryDeleteValue(HKEY_CURRENT_USER, u"k", u"a"));
    // Deleting a value a second time reports failure, as does a missing key, and the attempt must
    // not create that key.
    EXPECT_FALSE(RegistryDeleteValue(HKEY_CURRENT_USER, u"K", u"A"));
    EXPECT_FALSE(RegistryDeleteValue(HKEY_CURRENT_USER, u"Missing", u"A"));
    EXPECT_FALSE(RegistryKeyExists(HKEY_CURRENT_USER, u"Missing"));
    EXPECT_EQ(RegistryReadDword(HKEY_CURRENT_USER, u"K", u"B"), 2u);
    ScopedRegistryKey key;
    ASSERT_EQ(RegOpenKeyEx(HKEY_CURRENT_USER, u"K", 0, KEY_ALL_ACCESS, key.Receive()), ERROR_SUCCESS);
    EXPECT_EQ(RegDeleteValue(key.Get(), u"B"), ERROR_SUCCESS);
    EXPECT_EQ(RegDeleteValue(key.Get(), u"B"), ERROR_FILE_NOT_FOUND);
}

// Each reader accepts only its own type: a number is not turned into text, nor the text "42" into
// a number. Sizes are in bytes, and strings count their terminator, so "42" takes (2 + 1) * 2 = 6.
TEST_F(RegistryTest, TypesAreKeptApart)
{
    ASSERT_TRUE(RegistryWriteDword(HKEY_LOCAL_MACHINE, kProduct, u"Number", 0xFFFFFFFF));   // -1: "never written"
    ASSERT_TRUE(RegistryWriteString(HKEY_LOCAL_MACHINE, kProduct, u"Text", u"42"));
    // The zero in the middle guards against treating the data as text, which would end it after
    // the first byte.
    ASSERT_TRUE(RegistryWriteValue(HKEY_LOCAL_MACHINE, kProduct, u"Bytes", REG_BINARY, { 1, 0, 2 }));
    ASSERT_TRUE(RegistryWriteString(HKEY_LOCAL_MACHINE, kProduct, u"Empty", u""));

    EXPECT_EQ(RegistryReadDword(HKEY_LOCAL_MACHINE, kProduct, u"Number"), 0xFFFFFFFFu);
    EXPECT_FALSE(RegistryReadString(HKEY_LOCAL_MACHINE, kProduct, u"Number"));
    EXPECT_FALSE(RegistryReadDword(HKEY_LOCAL_MACHINE, kProduct, u"Text"));
    EXPECT_FALSE(RegistryReadDword(HKEY_LOCAL_MACHINE, kProduct, u"Bytes"));
    EXPECT_EQ(RegistryReadString(HKEY_LOCAL_MACHINE, kProduct, u"Empty"), u"");   // empty, not missing
    EXPECT_EQ(RegistryReadValue(HKEY_LOCAL_MACHINE, kProduct, u"Bytes")->data, (std::vector<BYTE> { 1, 0, 2 }));

    using TypeSize = std::pair<DWORD, DWORD>;
    EXPECT_EQ(TypeAndSize(HKEY_LOCAL_MACHINE, kProduct, u"Number"), TypeSize(REG_DWORD, 4));
    EXPECT_EQ(TypeAndSize(HKEY_LOCAL_MACHINE, kProduct, u"Text"), TypeSize(REG_SZ, 6));   // terminator counted
    EXPECT_EQ(TypeAndSize(HKEY_LOCAL_MACHINE, kProduct, u"Empty"), TypeSize(REG_SZ, 2));
    EXPECT_EQ(TypeAndSize(HKEY_LOCAL_MACHINE, kProduct, u"Bytes"), TypeSize(REG_BINARY, 3));

    // A later write replaces type and data.
    ASSERT_TRUE(RegistryWriteString(HKEY_LOCAL_MACHINE, kProduct, u"Number", u"now text"));
    EXPECT_FALSE(RegistryReadDword(HKEY_LOCAL_MACHINE, kProduct, u"Number"));
    EXPECT_EQ(RegistryReadString(HKEY_LOCAL_MACHINE, kProduct, u"Number"), u"now text");
}

// The texts are written to the same value one after another. The list has a short text following
// one of 512 characters, so a tail left over from the longer one would show up.
TEST_F(RegistryTest, StringsOfAnyLengthRoundTrip)
{
    std::u16string feedList;
    // Builds "0,1,2,..." until it holds at least 200000 characters, which makes a value of more
    // than 400000 bytes.
    for (int index = 0; feedList.size() < 200000; ++index)
        feedList += Format("%d,", index);
    // 255, 256 and 512 lie at or beside sizes where a fixed buffer would cut the text. The mixed
    // text has quotes, a semicolon and dashes, which must be kept as plain characters, and a
    // symbol that takes two UTF-16 units.
    const std::u16string cases[] = {
        u"a",
        std::u16string(255, u'x'),
        std::u16string(256, u'y'),
        std::u16string(512, u'z'),
        u"Ünïcødé \U0001F4F0 ' \" ; -- \\ %",
        feedList,
    };
    for (const auto& text : cases) {
        ASSERT_TRUE(RegistryWriteString(HKEY_CURRENT_USER, u"Today", u"FeedList", text));
        auto back = RegistryReadString(HKEY_CURRENT_USER, u"Today", u"FeedList");
        ASSERT_TRUE(back);
        EXPECT_EQ(*back, text) << text.size();
        // size() counts UTF-16 units, so a surrogate pair counts as two and the formula holds for
        // it as well. For "a" it gives (1 + 1) * 2 = 4 bytes.
        EXPECT_EQ(TypeAndSize(HKEY_CURRENT_USER, u"Today", u"FeedList")->second, (text.size() + 1) * 2);
    }
}

// A buffer that is too small must be left untouched, so that a default placed in it beforehand
// survives. Size and type are reported all the same, which lets the caller try again with enough
// room.
TEST_F(RegistryTest, ShortBufferGetsMoreDataAndStaysAsItWas)
{
    ASSERT_TRUE(RegistryWriteString(HKEY_LOCAL_MACHINE, kProduct, u"Browser", u"browser"));   // 16 bytes
    ScopedRegistryKey key;
    ASSERT_EQ(RegOpenKeyEx(HKEY_LOCAL_MACHINE, kProduct, 0, KEY_QUERY_VALUE, key.Receive()), ERROR_SUCCESS);

    // Capacities are in bytes. 14 holds the seven letters but not the terminator and is still too
    // small. 0 with a real buffer is a short buffer, not a size query. 64 is exactly the 32 units
    // of the buffer below.
    struct Case {
        DWORD capacity;
        LONG result;
    } cases[] = { { 0, ERROR_MORE_DATA }, { 14, ERROR_MORE_DATA }, { 16, ERROR_SUCCESS }, { 64, ERROR_SUCCESS } };
    for (const auto& c : cases) {
        char16_t buffer[32] = u"default";
        DWORD size = c.capacity;
        DWORD type = 0;
        EXPECT_EQ(RegQueryValueEx(key.Get(), u"BROWSER", nullptr, &type, reinterpret_cast<BYTE*>(buffer), &size),
            c.result)
            << c.capacity;
        EXPECT_EQ(size, 16u);
        EXPECT_EQ(type, REG_SZ);
        EXPECT_EQ(std::u16string(buffer), c.result == ERROR_SUCCESS ? u"browser" : u"default") << c.capacity;
    }
    // Without a data pointer the same call succeeds and gives the size, although nothing was
    // copied.
    DWORD size = 0;
    EXPECT_EQ(RegQueryValueEx(key.Get(), u"Browser", nullptr, nullptr, nullptr, &size), ERROR_SUCCESS);
    EXPECT_EQ(size, 16u);
    // A data pointer without a size pointer is refused, since the call could not know how much
    // fits.
    BYTE byte = 0;
    EXPECT_EQ(RegQueryValueEx(key.Get(), u"Browser", nullptr, nullptr, &byte, nullptr), ERROR_INVALID_PARAMETER);
}

// Subkeys and values come back in the order they were first made, not sorted by name; both sets of
// names are chosen so that sorting would change the order.
TEST_F(RegistryTest, EnumerationGoesInCreationOrderAndEnds)
{
    for (auto name : { u"Settings", u"General", u"AutoReload" })
        ASSERT_TRUE(RegistryWriteDword(HKEY_LOCAL_MACHINE, std::u16string(kProduct) + u"\\" + name, u"v", 0));
    ASSERT_TRUE(RegistryWriteDword(HKEY_LOCAL_MACHINE, kProduct, u"Zeta", 7));
    ASSERT_TRUE(RegistryWriteString(HKEY_LOCAL_MACHINE, kProduct, u"Alpha", u"long value"));
    ASSERT_TRUE(RegistryWriteDword(HKEY_LOCAL_MACHINE, kProduct, u"ZETA", 8));   // replacing keeps its place

    ScopedRegistryKey key;
    ASSERT_EQ(RegOpenKeyEx(HKEY_LOCAL_MACHINE, kProduct, 0, KEY_READ, key.Receive()), ERROR_SUCCESS);
    std::vector<std::u16string> keys;
    for (DWORD index = 0;; ++index) {
        char16_t name[64];
        // The length goes in as capacity and comes out as the name's length without its
        // terminator, so it has to be set again on every turn.
        DWORD length = 64;
        LONG result = RegEnumKeyEx(key.Get(), index, name, &length);
        if (result == ERROR_NO_MORE_ITEMS)
            break;
        ASSERT_EQ(result, ERROR_SUCCESS);
        keys.emplace_back(name, length);
    }
    EXPECT_EQ(keys, (std::vector<std::u16string> { u"Settings", u"General", u"AutoReload" }));

    char16_t small[8];
    DWORD length = 8;   // "Settings" needs 9 with its terminator
    EXPECT_EQ(RegEnumKeyEx(key.Get(), 0, small, &length), ERROR_MORE_DATA);
    // 8 is both the capacity passed in and the length of "Settings", so this check holds for
    // either meaning of the returned length.
    EXPECT_EQ(length, 8u);

    char16_t name[16];
    DWORD nameLength = 16;
    DWORD type = 0;
    DWORD data = 0;
    DWORD dataSize = sizeof data;
    // Zeta is still at index 0 after being rewritten as ZETA, with the new number and the old
    // spelling.
    ASSERT_EQ(RegEnumValue(key.Get(), 0, name, &nameLength, nullptr, &type, reinterpret_cast<BYTE*>(&data), &dataSize),
        ERROR_SUCCESS);
    EXPECT_EQ(std::u16string(name, nameLength), u"Zeta");
    EXPECT_EQ(data, 8u);
    // Both sizes were overwritten by the previous call and have to be restored before the next
    // one.
    nameLength = 16;
    dataSize = sizeof data;
    EXPECT_EQ(RegEnumValue(key.Get(), 1, name, &nameLength, nullptr, &type, reinterpret_cast<BYTE*>(&data), &dataSize),
        ERROR_MORE_DATA);
    // Alpha needs (10 + 1) * 2 = 22 bytes, while only the four of the DWORD were offered.
    EXPECT_EQ(dataSize, 22u);
    nameLength = 16;
    EXPECT_EQ(RegEnumValue(key.Get(), 2, name, &nameLength, nullptr, nullptr, nullptr, nullptr), ERROR_NO_MORE_ITEMS);
}

// A handle belongs to the key it was opened on, not to its path. Once that key is deleted the
// handle stays dead, even when a new key takes the same name.
TEST_F(RegistryTest, HandleOfADeletedKeyFailsEvenWhenTheNameComesBack)
{
    ASSERT_TRUE(RegistryWriteDword(HKEY_LOCAL_MACHINE, u"Gone\\Child", u"v", 1));
    // A plain HKEY, because the test closes it by hand and then checks that a second close is
    // refused.
    HKEY key = nullptr;
    ASSERT_EQ(RegOpenKeyEx(HKEY_LOCAL_MACHINE, u"Gone", 0, KEY_ALL_ACCESS, &key), ERROR_SUCCESS);
    ASSERT_TRUE(RegistryDeleteKey(HKEY_LOCAL_MACHINE, u"Gone"));

    DWORD size = 0;
    EXPECT_EQ(RegQueryValueEx(key, u"v", nullptr, nullptr, nullptr, &size), ERROR_KEY_DELETED);
    ASSERT_TRUE(RegistryWriteDword(HKEY_LOCAL_MACHINE, u"Gone", u"v", 2));
    EXPECT_EQ(RegQueryValueEx(key, u"v", nullptr, nullptr, nullptr, &size), ERROR_KEY_DELETED);
    EXPECT_EQ(RegSetValueEx(key, u"w", 0, REG_DWORD, nullptr, 0), ERROR_KEY_DELETED);
    // If the dead handle were resolved by its path, this write would land below the new Gone key.
    EXPECT_FALSE(RegistryWriteDword(key, u"Child", u"v", 3));
    EXPECT_EQ(RegistryReadDword(HKEY_LOCAL_MACHINE, u"Gone", u"v"), 2u);

    EXPECT_EQ(RegCloseKey(key), ERROR_SUCCESS);
    EXPECT_EQ(RegCloseKey(key), ERROR_INVALID_HANDLE);
    EXPECT_EQ(RegCloseKey(HKEY_LOCAL_MACHINE), ERROR_SUCCESS);   // the hives stay
    EXPECT_TRUE(RegistryKeyExists(HKEY_LOCAL_MACHINE, u"Gone"));
}

// Removing the store under a running process has to be noticed. On Linux a deleted file stays
// readable through an open descriptor, so a process that kept using its old one would still find
// the value 1.
TEST_F(RegistryTest, ReplacedStoreFileIsNoticed)
{
    ASSERT_TRUE(RegistryWriteDword(HKEY_LOCAL_MACHINE, u"K", u"v", 1));
    // The empty suffix is the store itself; the other two are the files SQLite keeps beside a
    // database in write-ahead mode. They go together, so that no remains of the old store lie next
    // to a new one.
    for (auto suffix : { u"", u"-wal", u"-shm" })
        DeleteFile(RegistryDatabasePath() + suffix);
    EXPECT_FALSE(RegistryReadDword(HKEY_LOCAL_MACHINE, u"K", u"v"));
    ASSERT_TRUE(RegistryWriteDword(HKEY_LOCAL_MACHINE, u"K", u"v", 2));
    EXPECT_EQ(RegistryReadDword(HKEY_LOCAL_MACHINE, u"K", u"v"), 2u);
    EXPECT_TRUE(FileExists(RegistryDatabasePath()));
}

// Four threads make 100 writes into one store at the same time, each thread into a key of its own.
// None may fail because another is writing, and each key must end up with its 25 values.
TEST_F(RegistryTest, ThreadsOfOneProcessWriteSideBySide)
{
    std::vector<std::thread> threads;
    for (int thread = 0; thread < 4; ++thread)
        threads.emplace_back([thread] {
            for (int index = 0; index < 25; ++index)
                EXPECT_TRUE(RegistryWriteDword(HKEY_CURRENT_USER, Format("T%d", thread), Format("v%d", index), DWORD(index)));
        });
    // The values can only be counted once all threads have finished.
    for (auto& thread : threads)
        thread.join();
    for (int thread = 0; thread < 4; ++thread)
        EXPECT_EQ(RegistryValues(HKEY_CURRENT_USER, Format("T%d", thread)).size(), 25u);
}

// --- Two processes ---------------------------------------------------------------------------

class RegistryTwoProcessTest : public RegistryTest {
protected:
    // Takes the greeting off the child's output. Left there, it would be read as the answer to the
    // first command and shift the later answers by one.
    void SetUp() override { ASSERT_EQ(m_child.ReadLine(), "ready"); }

    // As a member of the derived class it is constructed after m_device and destroyed before it,
    // so the child runs only while the device folder exists.
    ChildProcess m_child { ChildProgramPath("Registry_child"), {} };
};

// The parent keeps one handle open over both rounds, so reading through it has to show the child's
// latest write without opening the key again.
TEST_F(RegistryTwoProcessTest, WriteOfOneProcessIsSeenByTheOtherAtOnce)
{
    ASSERT_TRUE(RegistryWriteString(HKEY_CURRENT_USER, u"Shared", u"Status", u"one"));
    ScopedRegistryKey key;
    ASSERT_EQ(RegOpenKeyEx(HKEY_CURRENT_USER, u"Shared", 0, KEY_READ, key.Receive()), ERROR_SUCCESS);
    EXPECT_EQ(m_child.Ask("read Shared Status"), "one");

    for (const char* text : { "two", "three" }) {
        // Ask returns after the child has answered, so its write is finished before the parent
        // reads. The child uses another case for key and value and must still hit the same ones.
        ASSERT_EQ(m_child.Ask(std::string("write shared STATUS ") + text), "ok");
        // The empty path reads from the open key itself.
        EXPECT_EQ(RegistryReadString(key.Get(), u"", u"Status"), FromUtf8(text));
        ASSERT_TRUE(RegistryWriteString(HKEY_CURRENT_USER, u"Shared", u"Status", FromUtf8(text) + u"!"));
        EXPECT_EQ(m_child.Ask("read Shared Status"), std::string(text) + "!");
    }
}

// The child deletes the parent key Items, which takes Lumenfeed along. The handle held here must
// then report a deleted key, just as after a deletion in its own process.
TEST_F(RegistryTwoProcessTest, OpenHandleSurvivesTheOtherProcessDeletingTheKey)
{
    ASSERT_TRUE(RegistryWriteString(HKEY_CURRENT_USER, u"Today\\Items\\Lumenfeed", u"Name", u"x"));
    ScopedRegistryKey key;
    ASSERT_EQ(RegOpenKeyEx(HKEY_CURRENT_USER, u"Today\\Items\\Lumenfeed", 0, KEY_READ, key.Receive()), ERROR_SUCCESS);
    ASSERT_EQ(m_child.Ask("delete Today\\Items"), "ok");

    DWORD size = 0;
    EXPECT_EQ(RegQueryValueEx(key.Get(), u"Name", nullptr, nullptr, nullptr, &size), ERROR_KEY_DELETED);
    EXPECT_FALSE(RegistryKeyExists(HKEY_CURRENT_USER, u"Today\\Items"));
    EXPECT_TRUE(RegistryKeyExists(HKEY_CURRENT_USER, u"Today"));
}

TEST_F(RegistryTwoProcessTest, WritersOfTwoProcessesWaitForEachOther)
{
    // Makes the key before both sides write into it, and counts as one value in the total below.
    ASSERT_TRUE(RegistryWriteDword(HKEY_CURRENT_USER, u"Busy", u"start", 0));
    // Send does not wait for the answer, so the child's writes can overlap with the loop below.
    m_child.Send("write-many Busy 150");
    int written = 0;
    for (int index = 0; index < 150; ++index)
        written += RegistryWriteDword(HKEY_CURRENT_USER, u"Busy", Format("parent%d", index), DWORD(index));
    EXPECT_EQ(written, 150);
    EXPECT_EQ(m_child.ReadLine(), "150");
    // 1 start value, 150 from the parent and 150 from the child; the different name prefixes keep
    // them from replacing each other.
    EXPECT_EQ(RegistryValues(HKEY_CURRENT_USER, u"Busy").size(), 301u);
}

// If both processes read 7, one sets 8 and the other's compare with 7 fails, so it reads again and
// sets 9. A plain read and write would set 8 twice and lose a step.
TEST_F(RegistryTwoProcessTest, CompareAndSetLetsTwoProcessesCountWithoutLosingASingleStep)
{
    // The value has to exist before counting starts. A missing one reads as 0 here but is never
    // matched by the compare, so both loops would run forever.
    ASSERT_TRUE(RegistryWriteDword(HKEY_CURRENT_USER, u"Counter", u"Value", 0));
    m_child.Send("add Counter Value 100");
    // The index moves on only after a successful set, so the loop ends after 100 increments of its
    // own, however many attempts they took.
    for (int index = 0; index < 100;) {
        const DWORD value = RegistryReadDword(HKEY_CURRENT_USER, u"Counter", u"Value").value_or(0);
        if (RegistryCompareAndSetDword(HKEY_CURRENT_USER, u"Counter", u"Value", value, value + 1))
            ++index;
    }
    // Waits until the child has made its own 100 steps; read earlier, the total could still be
    // below 200.
    EXPECT_EQ(m_child.ReadLine(), "added");
    EXPECT_EQ(RegistryReadDword(HKEY_CURRENT_USER, u"Counter", u"Value"), 200u);
}

TEST_F(RegistryTest, CompareAndSetWritesOnlyOverTheExpectedDword)
{
    ASSERT_TRUE(RegistryWriteDword(HKEY_CURRENT_USER, u"Marks", u"Status", 1));
    // The text "1" looks like the number 1 but has another type, so the compare below must not
    // accept it.
    ASSERT_TRUE(RegistryWriteString(HKEY_CURRENT_USER, u"Marks", u"Text", u"1"));

    EXPECT_FALSE(RegistryCompareAndSetDword(HKEY_CURRENT_USER, u"Marks", u"Status", 0, 2));
    EXPECT_EQ(RegistryReadDword(HKEY_CURRENT_USER, u"Marks", u"Status"), 1u);
    EXPECT_TRUE(RegistryCompareAndSetDword(HKEY_CURRENT_USER, u"marks", u"STATUS", 1, 2));
    EXPECT_EQ(RegistryReadDword(HKEY_CURRENT_USER, u"Marks", u"Status"), 2u);
    // The value keeps the case of its name.
    EXPECT_EQ(RegistryValues(HKEY_CURRENT_USER, u"Marks")[0].name, u"Status");
    // A string, a missing value and a missing key are never "expected", and nothing is made.
    EXPECT_FALSE(RegistryCompareAndSetDword(HKEY_CURRENT_USER, u"Marks", u"Text", 1, 2));
    // 0 is what value_or(0) makes of a missing value, yet here a missing value does not count as
    // 0.
    EXPECT_FALSE(RegistryCompareAndSetDword(HKEY_CURRENT_USER, u"Marks", u"Missing", 0, 2));
    EXPECT_FALSE(RegistryCompareAndSetDword(HKEY_CURRENT_USER, u"Nowhere", u"Status", 0, 2));
    EXPECT_FALSE(RegistryKeyExists(HKEY_CURRENT_USER, u"Nowhere"));
    EXPECT_EQ(RegistryValues(HKEY_CURRENT_USER, u"Marks").size(), 2u);
}

// Replacing is more than writing over: the value Old and the subkey Inner have to be gone
// afterwards, and Kept holds the new number.
TEST_F(RegistryTest, ReplaceKeyLeavesExactlyTheGivenValues)
{
    ASSERT_TRUE(RegistryWriteDword(HKEY_LOCAL_MACHINE, u"Record\\Inner", u"Deep", 1));
    ASSERT_TRUE(RegistryWriteDword(HKEY_LOCAL_MACHINE, u"Record", u"Old", 2));
    ASSERT_TRUE(RegistryWriteDword(HKEY_LOCAL_MACHINE, u"Record", u"Kept", 3));

    ASSERT_TRUE(RegistryReplaceKey(HKEY_LOCAL_MACHINE, u"record",
        { RegistryDwordValue(u"Kept", 4), RegistryStringValue(u"Text", u"words") }));

    const std::vector<RegistryValue> values = RegistryValues(HKEY_LOCAL_MACHINE, u"Record");
    ASSERT_EQ(values.size(), 2u);
    EXPECT_EQ(RegistryReadDword(HKEY_LOCAL_MACHINE, u"Record", u"Kept"), 4u);
    EXPECT_EQ(RegistryReadString(HKEY_LOCAL_MACHINE, u"Record", u"Text"), u"words");
    // "words" takes (5 + 1) * 2 = 12 bytes, the same terminator rule as for a string written on
    // its own.
    EXPECT_EQ(TypeAndSize(HKEY_LOCAL_MACHINE, u"Record", u"Text"), (std::pair<DWORD, DWORD> { REG_SZ, 12 }));
    EXPECT_FALSE(RegistryKeyExists(HKEY_LOCAL_MACHINE, u"Record\\Inner"));

    // A key that is not there yet is made with its whole path; an empty path names no key.
    ASSERT_TRUE(RegistryReplaceKey(HKEY_CURRENT_USER, u"New\\Record", { RegistryDwordValue(u"One", 1) }));
    EXPECT_EQ(RegistryReadDword(HKEY_CURRENT_USER, u"New\\Record", u"One"), 1u);
    // Refused even with an empty list, which would otherwise amount to clearing the hive; the next
    // line checks that Record is still there.
    EXPECT_FALSE(RegistryReplaceKey(HKEY_LOCAL_MACHINE, u"", {}));
    EXPECT_TRUE(RegistryKeyExists(HKEY_LOCAL_MACHINE, u"Record"));
}
