#include "messaging/body/XMPPDelegateIMSpeakImage.h"

#include <gtest/gtest.h>

#include "store/messages/MessageInfo.h"

namespace messaging {
namespace {

TEST(SpeakImageTest, PacksTheServerPartBesideTheLocalPart) {
    struct Case {
        std::optional<std::string> id;
        std::optional<std::string> field;  // the field the flag names
        int flag;
        std::optional<std::string> packed;
    };
    const Case cases[] = {
        {"group1/M00/00/01/a.jpg", std::nullopt, 0, "/00/01/a.jpg;kovara"},
        {"group1/M00/00/01/a.jpg", "", 1, "/00/01/a.jpg;kovara"},
        // An earlier server part is replaced, the local file name kept.
        {"group1/M00/new.caf", "/old.caf;local.caf", 2, "/new.caf;local.caf"},
        {"group1/M00/x", "a;b;c", 0, "kovara;kovara"},
        {"group1/M00/x", "no-separator", 0, "kovara;kovara"},
        {"group1/M00", "", 0, ";kovara"},  // exactly the storage group
        {"short", "", 0, "kovara;kovara"},
        {std::nullopt, "", 0, "kovara;kovara"},
        {"group1/M00/x", "", 3, std::nullopt},
        {"group1/M00/x", "", -1, std::nullopt},
    };
    for (const auto& c : cases) {
        MessageInfo info;
        (c.flag == 0   ? info.mBigImageOrRecordURL
         : c.flag == 1 ? info.mSmallImageURL
                       : info.mBigImaggOrRecordName) = c.field;
        EXPECT_EQ(
            XMPPDelegateIMSpeakImage::getDbSpeakImageOrRecordFromServerUrl(c.id, &info, c.flag),
            c.packed)
            << c.id.value_or("<none>") << " flag " << c.flag;
    }
    EXPECT_EQ(XMPPDelegateIMSpeakImage::getDbSpeakImageOrRecordFromServerUrl(
                  std::string("group1/M00/x"), nullptr, 0),
              "kovara;kovara");
}

}  // namespace
}  // namespace messaging
