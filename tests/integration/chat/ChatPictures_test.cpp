// Pictures across the stack: the app's chat screen (in-process, over an
// engine signed in to Prosody and file transfers to the devserver) sends
// nine pictures picked from its photo library; the peer's chat screen shows
// their thumbnails, fetched from the file server, and its viewer downloads
// the large picture of the one tapped.

#include <gtest/gtest.h>

#include <filesystem>
#include <memory>
#include <string>

#include "app/testing/AppTestEnvironment.h"
#include "chat/screen/IMInfoViewController.h"
#include "chat/screen/cells/IMPicCell.h"
#include "chat/screen/cells/XLASBasicHTMLParser.h"
#include "chat/screen/core/ChatEngine.h"
#include "chat/screen/core/ChatFileTransfer.h"
#include "chat/screen/viewer/LookBigImageViewController.h"
#include "media/IRAQPhotoPickerController.h"
#include "messaging/testing/EngineRig.h"
#include "net/AFNetworkManager.h"
#include "platform/foundation/FileManager.h"
#include "platform/foundation/TemporaryDirectory.h"
#include "platform/media/ImageCodec.h"
#include "platform/media/ImageDownloadCache.h"
#include "platform/media/ImageResources.h"
#include "platform/media/PhotoLibrary.h"
#include "platform/media/SampleMedia.h"
#include "platform/ui/BarButtonItem.h"
#include "platform/ui/NavigationController.h"
#include "platform/ui/testing/UiTestEnvironment.h"
#include "tests/integration/AdminApi.h"
#include "tests/integration/ClockPump.h"
#include "tests/integration/EngineOnStack.h"
#include "tests/integration/StackFixture.h"
#include "tests/integration/TestUsers.h"
#include "tests/integration/chat/ChatOnStack.h"

namespace integration {
namespace {

namespace files = foundation::files;

// One app environment plays two phones in turn: two terminals hold their own engines and stores,
// while the app object, the file transfers, the picture cache and the photo library are shared.
// openAs decides whose phone it is by closing the old screen, changing the app's user and building
// a new screen over that terminal's rig. The test runs A's part to its end first, from the
// picker's answer to nine stored rows with a final status, and then reopens as B to check
// thumbnails and the viewer. Uploads, messages and downloads finish in their own time, so each
// stage waits in pumpUntil before it checks anything.
class ChatPicturesOnStack : public ::testing::Test {
  protected:
    void SetUp() override {
        if (!stack().hasDevserver())
            GTEST_SKIP() << "devserver not built";
        auto& pictures = media::ImageResources::shared();
        // The picture folder is process-wide, so it is remembered here and put back in TearDown;
        // tests that run later in the process would otherwise load from this one.
        previousPictures = pictures.folder();
        pictures.reset(std::filesystem::path(APP_SOURCE_DIR) / "shell/resources/images", 2);
        installChatMarkupParser(MySingleton::instance());
        net::AFNetworkManager::Options options;
        options.addresses = net::ServiceAddresses::forSingleBase(stack().httpBase, stack().mucDomain);
        auto manager = net::AFNetworkManager::create(env.app(), options);
        transfers = chatcore::managerTransfer(manager, manager);
        media::ImageDownloadCache::Options cacheOptions;
        cacheOptions.diskFolder = temp.path() / "picture-cache";
        pictureCache = std::make_shared<media::ImageDownloadCache>(cacheOptions, media::httpImageFetcher());
        std::filesystem::create_directories(temp.path() / "Pictures");
        library = std::make_shared<media::PhotoLibrary>(temp.path() / "Pictures", temp.path() / "thumbs");
        a = std::make_unique<Terminal>(newUser("1398100"));
        b = std::make_unique<Terminal>(newUser("1398100"));
        ASSERT_TRUE(a->signIn());
        ASSERT_TRUE(b->signIn());
    }
    void TearDown() override {
        // The screen goes first: it holds a plain pointer to its terminal's notification centre
        // and reads that engine's store.
        closeScreen();
        // TearDown also runs when SetUp skipped or failed early, so the terminals may be null and
        // previousPictures may be empty.
        if (a)
            a->rig.engine().disconnectXMPP();
        if (b)
            b->rig.engine().disconnectXMPP();
        ui.advance(1);
        if (!previousPictures.empty())
            media::ImageResources::shared().reset(previousPictures, 2);
        MySingleton::instance().setChatMarkupParser(nullptr);
    }

    void closeScreen() {
        chat.reset();
        nav.reset();
        window.reset();
        ui.advance(1);
    }

    // The signed-in user `me` opens the chat with `peer`.
    void openAs(Terminal& me, const std::string& peer) {
        // The old screen is over the other terminal's rig, so it must be gone before the app's
        // user changes under it.
        closeScreen();
        env.app().setUserMobile(me.user);
        IMInfoViewController::Dependencies deps;
        deps.files = transfers;
        deps.pictures = pictureCache;
        deps.photoLibrary = library;
        auto opened = openChatOn(ui, env, me.rig, "chat", peer, deps);
        chat = opened.chat;
        nav = opened.nav;
        window = opened.window;
    }

    // Each round may move the virtual clock by up to step seconds, so work that waits on timers
    // advances along with the main queue.
    bool pumpUntil(const std::function<bool()>& done, double step = 0.1) {
        return integration::pumpUntil(ui, done, step);
    }

    ui::testing::UiTestEnvironment ui;  // first: the virtual clock for all of it
    AppTestEnvironment env;
    // Declared before the cache and the library, which are given paths inside it: members are
    // destroyed in reverse order, so the folder outlasts both.
    foundation::testing::TemporaryDirectory temp;
    std::shared_ptr<chatcore::ChatFileTransfer> transfers;
    std::shared_ptr<media::ImageDownloadCache> pictureCache;
    std::shared_ptr<media::PhotoLibrary> library;
    std::unique_ptr<Terminal> a;
    std::unique_ptr<Terminal> b;
    std::shared_ptr<IMInfoViewController> chat;
    std::shared_ptr<ui::NavigationController> nav;
    std::shared_ptr<ui::Window> window;
    std::filesystem::path previousPictures;
};

TEST_F(ChatPicturesOnStack, NinePicturesWithThumbnailsOnThePeerAndTheLargePictureInTheViewer) {
    // Even numbers give landscape pictures and odd ones portrait: 0 is 1200x900, 1 is 900x1200.
    // That makes five landscape and four portrait, so both thumbnail shapes are exercised below.
    for (int i = 0; i < 9; ++i) {
        const std::string jpeg =
            *media::jpegRepresentation(media::samplePicture(i % 2 ? 900 : 1200, i % 2 ? 1200 : 900, i), 0.9);
        ASSERT_TRUE(files::writeAtomically(temp.path() / "Pictures" / ("IMG_" + std::to_string(i) + ".jpg"), jpeg).isOk());
    }

    // A picks all nine in the picker of the picture item.
    openAs(*a, b->user);
    chat->chatPanelItemSelected("Fun_Pic");
    ui.advance(1);
    ASSERT_NE(chat->photoPicker(), nullptr);
    // The picker's answer is built by hand and delivered through the picker's own callback, so no
    // cells are tapped.
    photos::IRAQPickerResult choice;
    choice.ActionType = "select";
    choice.isOriginal = "NO";
    choice.assets = std::make_shared<photos::SelectionDictionary>();
    auto albums = library->albums();
    ASSERT_TRUE(albums.isOk());
    // The selection is keyed by asset url, so two assets with the same url would collapse into
    // one; the size check below rules that out.
    for (const auto& asset : albums->front().assets)
        (*choice.assets)[asset.url] = asset;
    ASSERT_EQ(choice.assets->size(), 9u);
    chat->photoPicker()->sendDidSelectImageyYAssetsInfo(choice);

    auto sentRows = [&] { return a->rig.store().getAllImageMessagesByMode("chat", b->user); };
    // Done means nine rows of which none is still at status "0"; a row without a status counts as
    // "0". A failed row, status "4", also ends the wait, and the loop after it tells failure from
    // success.
    ASSERT_TRUE(pumpUntil([&] {
        const auto rows = sentRows();
        if (rows.size() != 9)
            return false;
        for (const auto& row : rows)
            if (row.mMessageStatus.value_or("0") == "0")
                return false;
        return true;
    })) << sentRows().size() << " stored";
    for (const auto& row : sentRows()) {
        EXPECT_NE(row.mMessageStatus, "4");
        EXPECT_NE(row.mBigImageOrRecordURL, "kovara");
    }
    ASSERT_TRUE(pumpUntil([&] { return b->rig.store().getAllImageMessagesByMode("chat", a->user).size() == 9; }));
    // They arrive in the order picked, whichever upload ended first; the
    // peer's rows keep the ids without the storage group.
    const auto sent = sentRows();
    const auto received = b->rig.store().getAllImageMessagesByMode("chat", a->user);
    // For an id that starts with group1/M00/, cutting ten characters leaves the part from the
    // slash after M00, which is what B's row holds.
    for (std::size_t i = 0; i < 9; ++i)
        EXPECT_EQ(received[i].mBigImageOrRecordURL, sent[i].mBigImageOrRecordURL.value_or("").substr(10)) << i;
    // Taken before openAs changes the app's user, so that A's originals can still be found at the
    // end, when the same call is made for B.
    const std::string aFolder = env.app().getImageInfoPath();

    // B opens the chat: every row fetches its thumbnail from the file server.
    openAs(*b, a->user);
    // A cell counts as loaded once its picture's width differs from the loading picture's. This
    // works only while Loading.png is neither 100 nor 130 pixels wide, the two widths a thumbnail
    // may have.
    const int loadingWidth = media::ImageResources::shared().imageNamed("Loading.png").pixelWidth();
    auto cellsShowThumbnails = [&] {
        if (chat->core().rows().size() != 9)
            return false;
        for (int i = 0; i < 9; ++i) {
            auto cell = std::dynamic_pointer_cast<IMPicCell>(chat->core().rows().cellAt(i));
            if (!cell || cell->ipcMessagePic().pixelWidth() == loadingWidth)
                return false;
        }
        return true;
    };
    ASSERT_TRUE(pumpUntil(cellsShowThumbnails));
    for (int i = 0; i < 9; ++i) {
        auto cell = std::dynamic_pointer_cast<IMPicCell>(chat->core().rows().cellAt(i));
        const auto pic = cell->ipcMessagePic();
        EXPECT_TRUE((pic.pixelWidth() == 130 && pic.pixelHeight() == 100) ||
                    (pic.pixelWidth() == 100 && pic.pixelHeight() == 130))
            << pic.pixelWidth() << "x" << pic.pixelHeight();
        EXPECT_NE(cell->ipcDataLabel()->text(), "0 KB");
    }

    // B taps the newest picture: the viewer downloads the large one.
    auto newest = std::dynamic_pointer_cast<IMPicCell>(chat->core().rows().cellAt(8));
    newest->ipcImageBtn()->sendActions(ui::ControlEvent::TouchUpInside);
    ui.advance(1);
    auto* viewer = dynamic_cast<LookBigImageViewController*>(nav->topViewController());
    ASSERT_NE(viewer, nullptr);
    // The title counts from one and the pages from zero: the ninth picture is page 8, and only it
    // and the two pages before it are built.
    EXPECT_EQ(viewer->title(), "9/9");
    EXPECT_EQ(viewer->builtPages(), (std::vector<int>{6, 7, 8}));
    // The save button becomes enabled once the large picture is there, and by then the page's
    // progress view must be gone.
    ASSERT_TRUE(pumpUntil([&] { return viewer->saveButton() && viewer->saveButton()->isEnabled(); }));
    EXPECT_EQ(viewer->progressViewAt(8), nullptr);
    // The large picture kept on B's side is the file A sent.
    const MessageInfo& shown = viewer->imageInfoArray()[8];
    const std::string id = shown.mBigImageOrRecordURL.value_or("");
    // The id is a path on the file server; the local copy is looked up by its last component
    // alone.
    const auto kept = files::readFile(std::filesystem::path(env.app().getImageInfoPath()) /
                                      std::filesystem::path(id).filename());
    ASSERT_TRUE(kept.isOk());
    std::optional<std::string> original;
    // B's id is the tail of A's, so the matching sent row is the one whose id ends with it. That
    // row names the local file A uploaded, and comparing bytes shows that nothing on the way
    // encoded the picture again.
    for (const auto& row : sent)
        if (row.mBigImageOrRecordURL.value_or("").ends_with(id))
            original = files::readFile(std::filesystem::path(aFolder) / row.mBigImaggOrRecordName.value_or("")).value();
    ASSERT_TRUE(original.has_value()) << id;
    EXPECT_EQ(*kept, *original);
    EXPECT_EQ(viewer->imageViewAt(8)->image().pixelWidth() > 0, true);
}

}  // namespace
}  // namespace integration
