// The table of the product's settings: each setting in it once, no code that reads one of
// them spelling its section, name and a default of its own (which is how the readers, the
// Settings dialog and the settings log came to disagree), no code spelling a setting's name
// at the call at all, the product's key written once, and each entry read and written only as
// the number or the text it is.

#include "engine/system/SettingTable.h"
#include "engine/system/SettingsStore.h"
#include "platform/core/Strings.h"
#include "tests/support/TestSupport.h"

#include <gtest/gtest.h>

#include <cctype>
#include <filesystem>
#include <set>
#include <string>
#include <utility>
#include <vector>

namespace {

using SettingKey = std::pair<std::string, std::string>;

SettingKey KeyOf(std::u16string_view section, std::u16string_view name)
{
    return {ToUtf8(ToLower(std::u16string(section))), ToUtf8(ToLower(std::u16string(name)))};
}

// The text of the string literal u"..." that starts at position (after blanks), with "\\"
// read as one backslash; moves position past it. Empty when there is none.
std::string LiteralAt(const std::string& text, std::size_t& position)
{
    while (position < text.size() && (text[position] == ' ' || text[position] == '\n'))
        ++position;
    if (text.compare(position, 2, "u\"") != 0)
        return {};
    std::string literal;
    for (position += 2; position < text.size() && text[position] != '"'; ++position) {
        if (text[position] == '\\')
            ++position;
        literal += text[position];
    }
    ++position;
    return literal;
}

// Every GetInt/GetString call of the file whose first two arguments are literals.
std::vector<SettingKey> LiteralReads(const std::string& text)
{
    std::vector<SettingKey> reads;
    for (const std::string call : {"GetInt(", "GetString("}) {
        for (std::size_t found = text.find(call); found != std::string::npos; found = text.find(call, found + 1)) {
            std::size_t position = found + call.size();
            const std::string section = LiteralAt(text, position);
            if (section.empty() || text[position] != ',')
                continue;
            ++position;
            const std::string name = LiteralAt(text, position);
            if (!name.empty())
                reads.push_back(KeyOf(FromUtf8(section), FromUtf8(name)));
        }
    }
    return reads;
}

// The first two arguments of the call whose "(" ends at position, as written, blanks trimmed.
std::pair<std::string, std::string> FirstTwoArguments(const std::string& text, std::size_t position)
{
    std::string arguments[2];
    int depth = 0;
    bool inLiteral = false;
    for (std::size_t argument = 0; position < text.size() && argument < 2; ++position) {
        const char c = text[position];
        if (inLiteral) {
            if (c == '\\')
                arguments[argument] += text[position++];
            else if (c == '"')
                inLiteral = false;
        } else if (c == '"') {
            inLiteral = true;
        } else if (c == '(' || c == '{' || c == '[') {
            ++depth;
        } else if ((c == ')' || c == '}' || c == ']') && depth-- == 0) {
            break;
        } else if (c == ',' && depth == 0) {
            ++argument;
            continue;
        }
        if (argument < 2 && (c != ' ' && c != '\n'))
            arguments[argument] += c;
    }
    return {arguments[0], arguments[1]};
}

// Calls that name their registry value in place, with the store's section first: "where"
// is the file and the call's first two arguments.
std::vector<std::string> InlineSettingNames(const std::string& text)
{
    // The stores that are not the product's: the tab host's own key and the Today screen's
    // registrations, whose names the platform fixes and which the table does not hold.
    const std::set<std::string> otherStores {"u\"PocketBreeze\"", "kRegistration"};
    std::vector<std::string> calls;
    for (const std::string call : {"GetInt(", "GetString(", "SetInt(", "SetString(", "CompareAndSetInt("}) {
        for (std::size_t found = text.find(call); found != std::string::npos; found = text.find(call, found + 1)) {
            if (found > 0 && (std::isalnum(static_cast<unsigned char>(text[found - 1])) || text[found - 1] == '_'))
                continue;
            const auto [section, name] = FirstTwoArguments(text, found + call.size());
            const bool spelt = section.starts_with("u\"") || name.starts_with("u\"");
            if (spelt && !otherStores.contains(section))
                calls.push_back(call + section + ", " + name);
        }
    }
    return calls;
}

std::vector<std::filesystem::path> SystemSources()
{
    const std::filesystem::path root = std::filesystem::path(LUMENFEED_FIXTURES_DIR).parent_path().parent_path();
    std::vector<std::filesystem::path> files;
    for (const char* layer : {"app", "today", "controls", "engine", "setup"}) {
        for (const auto& file : std::filesystem::recursive_directory_iterator(root / layer)) {
            const std::string extension = file.path().extension().string();
            if (extension == ".cpp" || extension == ".h")
                files.push_back(file.path());
        }
    }
    return files;
}

TEST(SettingTableTest, FindsTheCallsThatSpellTheirSettingInPlace)
{
    const std::string text = R"(
        settings.GetInt(u"Today", u"TodayHasChanged", 0);
        settings.SetInt(kAutoReload, u"NextReload", Minute(now, 3));
        settings.SetString(Setting::AutoReloadLastRefreshDate, Format(u"%d", day));
        settings.GetInt(entry.section, entry.name, Default({1, 2}));
        host.GetInt(u"PocketBreeze", u"GoofyMode", 0);
        item.SetInt(kRegistration, u"Enabled", 1);
        statement->GetInt(0);
        settings.CompareAndSetInt(
            u"AutoReload", kRunStatusValue, 1, 2);
    )";
    const std::vector<std::string> expected {
        "GetInt(u\"Today\", u\"TodayHasChanged\"",
        "SetInt(kAutoReload, u\"NextReload\"",
        "CompareAndSetInt(u\"AutoReload\", kRunStatusValue",
    };
    EXPECT_EQ(InlineSettingNames(text), expected);
}

// A name spelt at a call is a name a typo can silently turn into a default; every setting of
// the product's store is read and written through its entry in the table.
TEST(SettingTableTest, NoSystemCodeSpellsASettingOfTheProductInPlace)
{
    const std::vector<std::filesystem::path> files = SystemSources();
    for (const std::filesystem::path& file : files) {
        for (const std::string& call : InlineSettingNames(ReadWholeFile(file.string())))
            ADD_FAILURE() << file.string() << " spells " << call << ": use its entry in the table";
    }
    EXPECT_GT(files.size(), 100u);
}

// The product's key is written once, beside the table; everything else opens it through
// OpenProductSettings or takes ProductSettingsKey.
TEST(SettingTableTest, TheProductKeyIsSpeltOnlyBesideTheTable)
{
    std::vector<std::string> spelling;
    for (const std::filesystem::path& file : SystemSources()) {
        const std::string text = ReadWholeFile(file.string());
        if (text.find("u\"Orrinvale\"") != std::string::npos)
            spelling.push_back(file.filename().string());
    }
    EXPECT_EQ(spelling, std::vector<std::string> {"SettingTable.h"});
}

TEST(SettingTableTest, EachSettingIsInTheTableOnce)
{
    std::set<SettingKey> seen;
    for (const SettingEntry& entry : SharedSettings()) {
        EXPECT_FALSE(SettingSection(entry).empty());
        EXPECT_TRUE(seen.insert(KeyOf(SettingSection(entry), SettingName(entry))).second)
            << ToUtf8(std::u16string(SettingSection(entry))) << "\\" << ToUtf8(std::u16string(SettingName(entry)));
    }
    EXPECT_GT(seen.size(), 100u);
}

// Reading or writing a number entry as text, or a text entry as a number, does not compile,
// in every build, the ones without assertions included.
template <typename Entry>
concept ReadAsNumber = requires(const CSettingsStore& settings, const Entry& entry) { settings.GetInt(entry); };
template <typename Entry>
concept WrittenAsNumber = requires(const CSettingsStore& settings, const Entry& entry) {
    settings.SetInt(entry, 1);
    settings.CompareAndSetInt(entry, 0, 1);
};
template <typename Entry>
concept ReadAsText = requires(const CSettingsStore& settings, const Entry& entry) { settings.GetString(entry); };
template <typename Entry>
concept WrittenAsText = requires(const CSettingsStore& settings, const Entry& entry) { settings.SetString(entry, u"1"); };

static_assert(ReadAsNumber<NumberSetting> && WrittenAsNumber<NumberSetting>);
static_assert(!ReadAsText<NumberSetting> && !WrittenAsText<NumberSetting>);
static_assert(ReadAsText<TextSetting> && WrittenAsText<TextSetting>);
static_assert(!ReadAsNumber<TextSetting> && !WrittenAsNumber<TextSetting>);
// An entry of either kind is read only once its kind is known.
static_assert(!ReadAsNumber<SettingEntry> && !ReadAsText<SettingEntry>);
static_assert(!WrittenAsNumber<SettingEntry> && !WrittenAsText<SettingEntry>);

// The names of the code's entries, made from the table the entries are made from.
std::set<std::string> TableNames()
{
#define LUMENFEED_NAME_SETTING(entry, section, name, defaultValue) #entry,
    return {LUMENFEED_SETTING_TABLE(LUMENFEED_NAME_SETTING, LUMENFEED_NAME_SETTING)
            LUMENFEED_MAP_SETTING_TABLE(LUMENFEED_NAME_SETTING, LUMENFEED_NAME_SETTING)};
#undef LUMENFEED_NAME_SETTING
}

// An entry defined beside the table instead of in it would be read and written, but neither
// listed (so no test of the table sees it) nor shown nor logged: every Setting:: name the code
// uses is a line of the table (or the six reload times, made from its lines). The constants
// beside the table (kMapCount ...) are named with a k and are not settings.
TEST(SettingTableTest, EverySettingTheCodeNamesIsALineOfTheTable)
{
    std::set<std::string> known = TableNames();
    EXPECT_GT(known.size(), 90u);
    EXPECT_TRUE(known.contains("TodayDelay") && known.contains("MapXmlChildren"));
    known.insert("AutoReloadTimes");
    auto isNamePart = [](char c) { return std::isalnum(static_cast<unsigned char>(c)) || c == '_'; };
    const std::string prefix = "Setting::";
    int uses = 0;
    for (const std::filesystem::path& file : SystemSources()) {
        const std::string text = ReadWholeFile(file.string());
        for (std::size_t found = text.find(prefix); found != std::string::npos; found = text.find(prefix, found + 1)) {
            std::size_t end = found + prefix.size();
            while (end < text.size() && isNamePart(text[end]))
                ++end;
            const std::string name = text.substr(found + prefix.size(), end - found - prefix.size());
            if ((found > 0 && isNamePart(text[found - 1])) || name.empty() || !std::isupper(static_cast<unsigned char>(name[0])))
                continue;
            ++uses;
            EXPECT_TRUE(known.contains(name)) << file.string() << " uses Setting::" << name << ", which is not a line of the table";
        }
    }
    EXPECT_GT(uses, 200);
}

TEST(SettingTableTest, NoCodeReadsASettingOfTheTableWithADefaultOfItsOwn)
{
    std::set<SettingKey> table;
    for (const SettingEntry& entry : SharedSettings())
        table.insert(KeyOf(SettingSection(entry), SettingName(entry)));
    const std::filesystem::path root = std::filesystem::path(LUMENFEED_FIXTURES_DIR).parent_path().parent_path();

    int files = 0;
    for (const char* layer : {"app", "today", "controls", "engine"}) {
        for (const auto& file : std::filesystem::recursive_directory_iterator(root / layer)) {
            const std::string extension = file.path().extension().string();
            if (extension != ".cpp" && extension != ".h")
                continue;
            ++files;
            for (const SettingKey& read : LiteralReads(ReadWholeFile(file.path().string())))
                EXPECT_EQ(table.count(read), 0u) << file.path().string() << " reads " << read.first << "\\"
                                                 << read.second << " with a default of its own";
        }
    }
    EXPECT_GT(files, 100);
}

} // namespace
