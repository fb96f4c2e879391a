// The table of settings read in several places: each setting in it once, and no code that
// reads one of them spelling its section, name and a default of its own, which is how the
// readers, the Settings dialog and the settings log came to disagree.

#include "engine/system/SettingTable.h"
#include "platform/core/Strings.h"
#include "tests/support/TestSupport.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <set>
#include <string>
#include <utility>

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

TEST(SettingTableTest, EachSettingIsInTheTableOnce)
{
    std::set<SettingKey> seen;
    for (const SettingEntry& entry : SharedSettings()) {
        EXPECT_FALSE(entry.section.empty());
        EXPECT_TRUE(seen.insert(KeyOf(entry.section, entry.name)).second)
            << ToUtf8(std::u16string(entry.section)) << "\\" << ToUtf8(std::u16string(entry.name));
    }
    EXPECT_GT(seen.size(), 100u);
}

TEST(SettingTableTest, NoCodeReadsASettingOfTheTableWithADefaultOfItsOwn)
{
    std::set<SettingKey> table;
    for (const SettingEntry& entry : SharedSettings())
        table.insert(KeyOf(entry.section, entry.name));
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
