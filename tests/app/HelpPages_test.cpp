// Every help page that the reader, its dialogs and the Today plug-in open is shipped in the
// install folder, so no Help or Information command can show an empty page.

#include "tests/support/TestSupport.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <string>

namespace {

struct HelpPage {
    const char* openedBy;
    const char* name;
};

// The page names as the code opens them.
constexpr HelpPage kHelpPages[] = {
    { "main menu Help, Today plug-in Help", "help.htm" },
    { "feed-list pane Information", "fvInfo.htm" },
    { "item pane Information in list mode", "ivlInfo.htm" },
    { "item pane Information in detail mode", "ivdInfo.htm" },
    { "About dialog", "about.htm" },
    { "Settings dialog", "settings.htm" },
    { "Network dialog", "network.htm" },
    { "RSS mapping dialog", "mapping.htm" },
    { "database search dialog", "search.htm" },
    { "feed properties dialog and Feed Wizard", "feedProp.htm" },
    { "item properties dialog", "itemProp.htm" },
    { "view properties dialog", "viewProp.htm" },
    { "file chooser creating a database", "newDB.htm" },
    { "file chooser saving a backup", "backupDB.htm" },
};

TEST(HelpPages, EveryPageTheProgramsOpenIsInTheInstallFolder)
{
    const std::string helpFolder = std::string(LUMENFEED_TEST_BIN_DIR) + "/help/";
    for (const HelpPage& page : kHelpPages) {
        SCOPED_TRACE(std::string(page.name) + " (" + page.openedBy + ")");
        const std::string path = helpFolder + page.name;
        ASSERT_TRUE(std::filesystem::is_regular_file(path));
        const std::string text = ReadWholeFile(path);
        EXPECT_NE(text.find("<body"), std::string::npos);
        EXPECT_NE(text.find("</html>"), std::string::npos);
    }
}

}  // namespace
