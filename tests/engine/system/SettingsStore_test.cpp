/*
 * Checks how the settings store maps a section and a name to registry keys and values, and what it
 * does when a value is missing, of another type or out of reach. Many tests write through the
 * store and read through the registry functions, or the other way about, so an error made alike in
 * the store's reading and writing cannot hide. The store reports no errors: a read that cannot be
 * served gives the caller's default, and a write that cannot be made leaves no trace.
 */
#include "engine/system/SettingsStore.h"

#include "platform/core/Registry.h"
#include "tests/support/TestSupport.h"

#include <gtest/gtest.h>

namespace {

class SettingsStoreTest : public ::testing::Test {
protected:
    // The members are built before this body runs, so the device folder is in place when the store
    // opens. The tests count on a registry that does not yet hold the product's key.
    SettingsStoreTest() { m_settings.Open(u"Orrinvale", u"Lumenfeed"); }

    TemporaryDeviceFolder m_device;
    CSettingsStore m_settings;
};

TEST_F(SettingsStoreTest, ValuesLieInOneSubkeyPerSectionUnderTheProductRoot)
{
    m_settings.SetInt(u"AutoReload", u"Frequency", 60);
    m_settings.SetString(u"General", u"Database", u"/data/rss.rsdb");

    // The registry is read directly here to fix the layout itself: root, then section as a subkey,
    // then name as a value.
    EXPECT_EQ(RegistryReadDword(HKEY_LOCAL_MACHINE, u"SOFTWARE\\Orrinvale\\Lumenfeed\\AutoReload", u"Frequency"), 60u);
    EXPECT_EQ(RegistryReadString(HKEY_LOCAL_MACHINE, u"SOFTWARE\\Orrinvale\\Lumenfeed\\General", u"Database"),
        u"/data/rss.rsdb");
    EXPECT_EQ(m_settings.GetInt(u"AutoReload", u"Frequency", 0), 60);
    EXPECT_EQ(m_settings.GetString(u"General", u"Database", u"x"), u"/data/rss.rsdb");
}

TEST_F(SettingsStoreTest, MissingValuesReadAsEachCallersDefaultWithoutCreatingKeys)
{
    EXPECT_EQ(m_settings.GetInt(u"AutoReload", u"NextReload", -1), -1);
    // Asking again with another default shows that the first read did not store its own.
    EXPECT_EQ(m_settings.GetInt(u"AutoReload", u"NextReload", 7), 7);
    EXPECT_EQ(m_settings.GetString(u"Settings", u"InstallPath", u"default"), u"default");
    EXPECT_FALSE(RegistryKeyExists(HKEY_LOCAL_MACHINE, u"SOFTWARE\\Orrinvale\\Lumenfeed\\AutoReload"));
    // Not even the parent key exists, so neither opening the store nor reading from it creates
    // anything; only a write does.
    EXPECT_FALSE(RegistryKeyExists(HKEY_LOCAL_MACHINE, u"SOFTWARE\\Orrinvale"));

    // A value missing from a section that exists reads as the default too.
    m_settings.SetInt(u"AutoReload", u"Frequency", 30);
    EXPECT_EQ(m_settings.GetInt(u"AutoReload", u"NextReload", -1), -1);
}

TEST_F(SettingsStoreTest, NegativeNumbersKeepTheirThirtyTwoBits)
{
    m_settings.SetInt(u"AutoReload", u"NextReload", -1);
    EXPECT_EQ(m_settings.GetInt(u"AutoReload", u"NextReload", 0), -1);
    // The registry holds an unsigned 32-bit number, so -1 is stored as 0xFFFFFFFF and has to be
    // turned back into a signed value on reading.
    EXPECT_EQ(RegistryReadDword(HKEY_LOCAL_MACHINE, u"SOFTWARE\\Orrinvale\\Lumenfeed\\AutoReload", u"NextReload"),
        0xFFFFFFFFu);
}

TEST_F(SettingsStoreTest, StringsOfAnyLengthRoundTrip)
{
    // The lengths lie on both sides of 256 and 512, where a fixed buffer or a lost terminator
    // would show, and 5000 goes far beyond them. The repeating alphabet makes a shifted or
    // repeated piece visible, which a run of one letter would not.
    for (std::size_t length : {0u, 1u, 255u, 256u, 511u, 512u, 5000u}) {
        std::u16string text(length, u'a');
        for (std::size_t i = 0; i < length; ++i)
            text[i] = char16_t(u'a' + i % 26);
        m_settings.SetString(u"Today", u"FeedList", text);
        EXPECT_EQ(m_settings.GetString(u"Today", u"FeedList", u"default"), text) << length;
    }
    // A stored empty text is a value, not a missing one.
    m_settings.SetString(u"Today", u"FeedList", u"");
    EXPECT_EQ(m_settings.GetString(u"Today", u"FeedList", u"default"), u"");
}

TEST_F(SettingsStoreTest, AValueOfAnotherTypeReadsAsTheDefault)
{
    m_settings.SetString(u"General", u"FontSize", u"12");
    m_settings.SetInt(u"General", u"Browser", 3);
    // The text "12" is not parsed as a number, and the number 3 is not formatted as a text; a
    // value written with one kind of setter is invisible to the other getter.
    EXPECT_EQ(m_settings.GetInt(u"General", u"FontSize", 9), 9);
    EXPECT_EQ(m_settings.GetString(u"General", u"Browser", u"none"), u"none");
}

TEST_F(SettingsStoreTest, ASectionWithABackslashIsANestedKey)
{
    m_settings.SetString(u"RSSMap\\Map0", u"Title", u"title");
    EXPECT_EQ(RegistryReadString(HKEY_LOCAL_MACHINE, u"SOFTWARE\\Orrinvale\\Lumenfeed\\RSSMap\\Map0", u"Title"),
        u"title");
    // Exactly one subkey, Map0, lies under RSSMap: the backslash separates two levels and does not
    // become part of a key's name.
    EXPECT_EQ(RegistrySubkeyNames(HKEY_LOCAL_MACHINE, u"SOFTWARE\\Orrinvale\\Lumenfeed\\RSSMap"),
        std::vector<std::u16string> { u"Map0" });
    EXPECT_EQ(m_settings.GetString(u"RSSMap\\Map0", u"Title", u""), u"title");
}

TEST_F(SettingsStoreTest, AClosedOrNeverOpenedStoreReadsDefaultsAndWritesNothing)
{
    m_settings.SetInt(u"General", u"FontSize", 12);
    m_settings.Close();
    EXPECT_FALSE(m_settings.IsOpen());
    // The 12 is still in the registry, but the closed store no longer reaches it and answers with
    // the default 9.
    EXPECT_EQ(m_settings.GetInt(u"General", u"FontSize", 9), 9);
    m_settings.SetInt(u"General", u"FontSize", 14);
    m_settings.SetString(u"General", u"Browser", u"x");

    CSettingsStore neverOpened;
    EXPECT_EQ(neverOpened.GetInt(u"General", u"FontSize", 9), 9);
    neverOpened.SetInt(u"General", u"IsVGA", 1);

    // The value is still 12, so the 14 written after Close went nowhere, and neither of the other
    // two writes created a value.
    EXPECT_EQ(RegistryReadDword(HKEY_LOCAL_MACHINE, u"SOFTWARE\\Orrinvale\\Lumenfeed\\General", u"FontSize"), 12u);
    EXPECT_FALSE(RegistryReadValue(HKEY_LOCAL_MACHINE, u"SOFTWARE\\Orrinvale\\Lumenfeed\\General", u"Browser"));
    EXPECT_FALSE(RegistryReadValue(HKEY_LOCAL_MACHINE, u"SOFTWARE\\Orrinvale\\Lumenfeed\\General", u"IsVGA"));
}

TEST_F(SettingsStoreTest, ShortLivedStoresAddressOtherKeysAndHives)
{
    {
        CSettingsStore tabHost;
        // OpenKey takes the whole path and the hive as given, while Open puts its two names under
        // SOFTWARE. Sections are subkeys in both cases.
        tabHost.OpenKey(u"Software\\SBSH\\PocketBreeze\\TabSettings", HKEY_CURRENT_USER);
        tabHost.SetInt(u"Lumenfeed", u"Enabled", 1);
    }
    {
        CSettingsStore todayItems;
        todayItems.Open(u"Microsoft", u"Today\\Items");
        todayItems.SetString(u"Lumenfeed", u"DLL", u"LumenfeedToday.so");
    }
    EXPECT_EQ(RegistryReadDword(HKEY_CURRENT_USER, u"Software\\SBSH\\PocketBreeze\\TabSettings\\Lumenfeed", u"Enabled"),
        1u);
    // The write to the current user's hive must not appear under the local machine as well.
    EXPECT_FALSE(RegistryKeyExists(HKEY_LOCAL_MACHINE, u"Software\\SBSH"));
    EXPECT_EQ(RegistryReadString(HKEY_LOCAL_MACHINE, u"SOFTWARE\\Microsoft\\Today\\Items\\Lumenfeed", u"DLL"),
        u"LumenfeedToday.so");

    // Reopening with Open returns to the product root of the same hive the store had.
    CSettingsStore store;
    store.OpenKey(u"Software\\SBSH", HKEY_CURRENT_USER);
    EXPECT_EQ(store.GetInt(u"PocketBreeze\\TabSettings\\Lumenfeed", u"Enabled", 0), 1);
    // Open names no hive, so this store stays in HKEY_CURRENT_USER, where OpenKey put it. A store
    // reused this way does not reach the settings that a new one finds under the local machine.
    store.Open(u"Orrinvale", u"Lumenfeed");
    store.SetInt(u"General", u"IsVGA", 1);
    EXPECT_EQ(RegistryReadDword(HKEY_CURRENT_USER, u"SOFTWARE\\Orrinvale\\Lumenfeed\\General", u"IsVGA"), 1u);
}

TEST_F(SettingsStoreTest, AnotherStoreSeesAWriteAtOnce)
{
    CSettingsStore other;
    other.Open(u"Orrinvale", u"Lumenfeed");
    // Reading before the write matters: a store that remembered this missing value, or the missing
    // key, would still give 0 below.
    EXPECT_EQ(other.GetInt(u"Today", u"HWND", 0), 0);
    m_settings.SetInt(u"Today", u"HWND", 4242);
    EXPECT_EQ(other.GetInt(u"Today", u"HWND", 0), 4242);
}

TEST_F(SettingsStoreTest, AKeyPathLongerThanTheLimitIsNeitherReadNorWritten)
{
    // The section alone is as long as the limit, so with the product root in front of it the path
    // is certainly too long.
    const std::u16string longSection(CSettingsStore::kMaximumKeyPath, u's');
    m_settings.SetInt(longSection, u"Value", 5);
    EXPECT_EQ(m_settings.GetInt(longSection, u"Value", 1), 1);
    // No key at all was made, so the path was not cut to fit; shortened paths could make two long
    // sections share one key.
    EXPECT_TRUE(RegistrySubkeyNames(HKEY_LOCAL_MACHINE, u"SOFTWARE\\Orrinvale\\Lumenfeed").empty());
}

}
