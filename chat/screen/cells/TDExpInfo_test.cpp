// The panel's list as the app ships it agrees with the markup parser and the
// pictures beside it, so both sides of a chat show every emoticon and phrase.

#include "chat/screen/cells/TDExpInfo.h"

#include <gtest/gtest.h>

#include <fstream>

#include "chat/screen/cells/XLASBasicHTMLParser.h"
#include "platform/media/AnimatedGif.h"
#include "platform/media/ImageResources.h"

namespace {

// Reads from the source tree, so the test checks the resource files themselves.
const std::filesystem::path kResources = std::filesystem::path(APP_SOURCE_DIR) / "shell/resources/images";

TEST(TDExpInfo, TheShippedListMatchesTheParserAndThePictures) {
    const TDExpInfo info = loadTDExpInfo(kResources / "TDExpInfo.plist");
    // Pins the number of emoticons; adding one to the list means changing this figure as well.
    ASSERT_EQ(info.exp.size(), 13u);
    ASSERT_FALSE(info.phrlogo.empty());
    // Buttons and phrases pair by position, so each button needs a phrase; extra phrases are
    // allowed.
    EXPECT_GE(info.phr.size(), info.phrlogo.size());
    media::ImageResources pictures(kResources, 2);
    const auto& emoticons = XLASBasicHTMLParser::getEmotionDicInfo();
    for (const TDExpItem& item : info.exp) {
        auto found = emoticons.find(item.desc);
        // Stops the test here, since the next line dereferences the iterator. The lookup goes by
        // the typed name and must lead back to the same picture name.
        ASSERT_NE(found, emoticons.end()) << item.desc;
        EXPECT_EQ(found->second, item.name);
        EXPECT_FALSE(pictures.imageNamed(item.name + ".png").isNull()) << item.name;
    }
    for (const TDExpItem& item : info.phrlogo)
        EXPECT_FALSE(pictures.imageNamed(item.name).isNull()) << item.name;
    for (const TDExpItem& item : info.phr) {
        // Phrases are checked as raw bytes through the GIF decoder, because a still picture would
        // load as an image yet fail to move.
        std::ifstream in(kResources / item.name, std::ios::binary);
        const std::string data((std::istreambuf_iterator<char>(in)), {});
        auto animation = media::decodeAnimatedGif(data);
        ASSERT_TRUE(animation.isOk()) << item.name;
        EXPECT_TRUE(animation->isAnimated()) << item.name;
    }
    // Pictures that the list does not mention but that have to be present among the resources.
    for (const char* name : {"IM-bubble-R", "IM-bubble-L", "IM_cell_time_bg", "TDShakeCellLogoR",
                             "TDShakeCellLogoL", "TDDelExpIcon", "TDSendExpIcon",
                             "Sip-Make-CallRed", "IM-Input-FG", "td_Emotion"})
        EXPECT_FALSE(pictures.imageNamed(name).isNull()) << name;
}

TEST(TDExpInfo, AMissingOrBrokenListGivesEmptyLists) {
    EXPECT_TRUE(loadTDExpInfo("/nonexistent/TDExpInfo.plist").exp.empty());
    const auto file = std::filesystem::temp_directory_path() / "TDExpInfo_broken.plist";
    // Valid as a property list but wrong in shape: "exp" is a string where an array is expected,
    // and "phr" is absent. Both have to give empty lists.
    std::ofstream(file) << "<plist><dict><key>exp</key><string>x</string></dict></plist>";
    const TDExpInfo info = loadTDExpInfo(file);
    EXPECT_TRUE(info.exp.empty());
    EXPECT_TRUE(info.phr.empty());
    std::filesystem::remove(file);
}

}  // namespace
