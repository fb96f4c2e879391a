// The control gallery program renders its window into a PNG that a person can look at.

#include "tests/support/TestSupport.h"

#include "tests/platform/core/ChildProcess.h"

#include <gtest/gtest.h>

namespace {

TEST(ControlGalleryTest, RendersTheWindowIntoAPicture)
{
    TemporaryDeviceFolder device;
    std::string picture = device.Folder().File("gallery.png");
    ChildProcess gallery(ChildProgramPath("ControlGallery_child"), { picture });
    ASSERT_EQ(gallery.Wait(), 0);

    std::string bytes = ReadWholeFile(picture);
    ASSERT_GT(bytes.size(), 1000u) << "a 240 x 320 picture with content";
    EXPECT_EQ(bytes.substr(0, 8), std::string("\x89PNG\r\n\x1a\n", 8));
}

} // namespace
