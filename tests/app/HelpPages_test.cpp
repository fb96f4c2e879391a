// Every help page that the reader, its dialogs and the Today plug-in open is shipped in the
// install folder, so no Help or Information command can show an empty page. The names come from
// the table the code opens pages from, so a page that new code opens is checked too.

#include "platform/core/Strings.h"
#include "engine/system/HelpPages.h"
#include "tests/support/TestSupport.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <string>

namespace {

TEST(HelpPages, EveryPageTheProgramsOpenIsInTheInstallFolder)
{
    const std::string helpFolder = std::string(LUMENFEED_TEST_BIN_DIR) + "/help/";
    for (std::u16string_view name : HelpPageNames) {
        SCOPED_TRACE(ToUtf8(name));
        const std::string path = helpFolder + ToUtf8(name);
        ASSERT_TRUE(std::filesystem::is_regular_file(path));
        const std::string text = ReadWholeFile(path);
        EXPECT_NE(text.find("<body"), std::string::npos);
        EXPECT_NE(text.find("</html>"), std::string::npos);
    }
}

}  // namespace
