// The contacts store's services of a running app do the real work: old
// pictures are rounded, the address book is the app's own, the default
// enterprise is the one the installation configures.

#include "store/contacts/ContactsServices.h"

#include <gtest/gtest.h>

#include "app/MySingleton.h"
#include "app/services/AddressBook.h"
#include "app/testing/AppTestEnvironment.h"
#include "app/testing/TestPictures.h"
#include "platform/media/ImageResources.h"
#include "store/contacts/testing/ContactsTestEnvironment.h"

namespace contacts {
namespace {

namespace fs = std::filesystem;
using contacts::testing::readText;
using contacts::testing::writeText;

// `env` is declared before `services` because the services are built on env.app(). Files made
// through file() lie in the environment's documents folder.
class AppServices : public ::testing::Test {
  protected:
    AppTestEnvironment env;
    AppContactsServices services{env.app()};
    fs::path file(const std::string& name) const { return fs::path(env.documents()) / name; }
};

TEST_F(AppServices, RoundsAPictureInPlace) {
    const fs::path picture = file("image_1.jpg");
    // PNG data under a .jpg name: the picture has to be recognised by its content.
    writeText(picture, testPng(40, 30, 0xffcc0000));
    ASSERT_TRUE(services.roundImageFile(picture.string()));

    auto rounded = media::imageWithContentsOfFile(picture);
    ASSERT_TRUE(rounded.isOk()) << rounded.status().message();
    ASSERT_EQ(rounded->pixelWidth(), 40);
    ASSERT_EQ(rounded->pixelHeight(), 30);
    // Pixels lie row by row, 40 to a row, so (39, 29) is index 29 * 40 + 39 = 1199, the last of
    // 1200. The top byte of a pixel is its alpha.
    const auto alpha = [&](int x, int y) {
        return media::unpremultiply(rounded->pixels()[y * 40 + x]) >> 24;
    };
    EXPECT_EQ(alpha(0, 0), 0u);  // the corners are cut away
    EXPECT_EQ(alpha(39, 29), 0u);
    EXPECT_EQ(alpha(20, 15), 0xffu);  // the middle is the picture
}

// A file that is no picture and a file that does not exist both give false, and the first must
// keep its text, since nothing is written unless decoding worked.
TEST_F(AppServices, LeavesWhatIsNoPictureAlone) {
    const fs::path text = file("image_notes.txt");
    writeText(text, "not a picture");
    EXPECT_FALSE(services.roundImageFile(text.string()));
    EXPECT_EQ(readText(text), "not a picture");
    EXPECT_FALSE(services.roundImageFile(file("image_missing.png").string()));
}

TEST_F(AppServices, DefaultEnterpriseComesFromTheConfiguration) {
    EXPECT_EQ(services.defaultEnterCode(), MySingleton::Configuration{}.tdDefaultEnterCode);
    auto configuration = env.app().configuration();
    configuration.tdDefaultEnterCode = "2000000000000002";
    // The services already exist when the configuration changes, so the second answer shows that
    // the code is read at each call and not kept.
    env.app().setConfiguration(configuration);
    EXPECT_EQ(services.defaultEnterCode(), "2000000000000002");
}

TEST_F(AppServices, AddressBookIsTheAppsOwnBook) {
    env.app().setAddressBook(std::make_shared<VCardAddressBook>(file("book.vcf")));
    writeText(file("book.vcf"),
              "BEGIN:VCARD\r\nFN:Wang\r\nTEL:13800000001\r\nTEL:13800000002\r\n"
              "EMAIL:wang@example.com\r\nEMAIL:w2@example.com\r\nEND:VCARD\r\n"
              "BEGIN:VCARD\r\nFN:Li\r\nTEL:13800000003\r\nEND:VCARD\r\n");
    EXPECT_EQ(services.accessAddressBookStatus(), 3);
    auto emails = services.getAllHaveEmailContact();
    ASSERT_TRUE(emails);
    // Wang's two phones make two rows, both with his first address, and Li has no e-mail and makes
    // none.
    ASSERT_EQ(emails->size(), 2u);
    EXPECT_EQ((*emails)[0].phone, "13800000001");
    EXPECT_EQ((*emails)[0].email, "wang@example.com");
    EXPECT_EQ((*emails)[1].phone, "13800000002");

    // A book that cannot be read is no book: denied, and nothing to copy.
    writeText(file("book.vcf"), "BEGIN:VCARD\r\nFN:Open\r\n");
    // The card lacks its END line. The same book object now answers denied, so it has read the
    // file again since the first check.
    EXPECT_EQ(services.accessAddressBookStatus(), 2);
    EXPECT_FALSE(services.getAllHaveEmailContact());
}

// The third argument has to arrive as the alert's cancel button, the only button such an alert is
// given here.
TEST_F(AppServices, AlertsGoToTheUsersScreen) {
    auto prompts = std::make_shared<RecordingUserPrompts>();
    env.app().setUserPrompts(prompts);
    services.showAlert("提示", "message", "确定");
    ASSERT_EQ(prompts->alerts().size(), 1u);
    EXPECT_EQ(prompts->alerts()[0].title, "提示");
    EXPECT_EQ(prompts->alerts()[0].cancelButton, "确定");
}

}  // namespace
}  // namespace contacts
