// The new post: the checks, the two upload lists matched to their pictures
// by index, the post's pairs, and the form that blocks "提交" meanwhile.

#include <gtest/gtest.h>

#include "community/forum/NewPostSubmission.h"
#include "community/forum/TDAddQuestionViewController.h"
#include "community/testing/CommunityTest.h"
#include "media/VHPhotoBrowser.h"
#include "platform/render/PangoTextMeasurer.h"
#include "platform/render/testing/SnapshotAssertion.h"
#include "platform/ui/NavigationController.h"
#include "platform/ui/TextMeasurer.h"
#include "platform/ui/Window.h"
#include "platform/ui/testing/TouchSynthesizer.h"

namespace community {
namespace {

using foundation::Json;
using foundation::Status;
using net::RestOp;

// Ends in "M00/", the part that downloadAddress drops from an id, so the two halves join into a
// whole address.
constexpr const char* kBase = "http://127.0.0.1:1/dfs/download/M00/";

// The thumbnail keeps the 4:3 shape of the default full picture: 75 * 3 / 4 is 56.25, cut to 56.
PostPicture picture(std::uint32_t colour, int width = 400, int height = 300) {
    ui::Image full(media::Bitmap(width, height, colour));
    return {ui::Image(media::Bitmap(75, 56, colour)), full};
}

// Replaces the upload with a recorder: a started list waits in `lists` until the test answers it,
// which lets a test choose the order of the ids, leave some out or end with an error.
class NewPostTest : public testing::CommunityTest {
  protected:
    // One recorded upload call: fileDone reports a single file and listDone ends the list.
    struct UploadList {
        Json objects;
        CommunityContext::UploadedFile fileDone;
        std::function<void(const Status&)> listDone;
    };

    // The callbacks capture the fixture, so it has to outlive every submission made with this
    // context. The folder is created here because the submission really writes its JPEG files into
    // it before it calls upload.
    CommunityContext postContext() {
        CommunityContext c = context();
        c.upload = [this](const Json& objects, CommunityContext::UploadedFile fileDone,
                          std::function<void(const Status&)> listDone) {
            lists.push_back({objects, std::move(fileDone), std::move(listDone)});
        };
        c.fileDownloadBase = [] { return std::string(kBase); };
        c.uploadFolder = [this] { return (env.root().path() / "tmp").string(); };
        std::filesystem::create_directories(env.root().path() / "tmp");
        return c;
    }
    // Answers the oldest list: each file's id from `ids` (by position), then the end.
    void finishList(const std::vector<std::string>& ids, Status end = {}) {
        // A list must be waiting. It is moved out and popped before it is answered, because
        // listDone can start the originals at once; the new list is then at the front for the next
        // call.
        UploadList list = std::move(lists.front());
        lists.pop_front();
        // With fewer ids than objects the later files are never reported, which leaves their slots
        // empty in the submission.
        for (std::size_t i = 0; i < list.objects.size() && i < ids.size(); ++i)
            list.fileDone(list.objects[i], ids[i]);
        list.listDone(end);
    }

    std::deque<UploadList> lists;
};

TEST(NewPostChecks, WhatCannotBeSent) {
    // Three spaces are refused alone but pass with one picture, and ten pictures are refused
    // although the text is fine.
    struct Case {
        const char* text;
        std::size_t pictures;
        std::optional<std::string> refusal;
    } cases[] = {
        {"", 0, "吐槽内容和图片不能同时为空！"},
        {"   ", 0, "吐槽内容不能仅仅是空格!"},
        {"   ", 1, std::nullopt},
        {"", 1, std::nullopt},
        {" 有字 ", 0, std::nullopt},
        {"x", 10, "最多可以选择9张图片"},
    };
    for (const Case& c : cases)
        EXPECT_EQ(NewPostSubmission::refusal(c.text, c.pictures), c.refusal) << "'" << c.text << "'";
    // "group1/M00" and the slash after it are dropped, which leaves "00/01/a.jpg" to follow the
    // base.
    EXPECT_EQ(NewPostSubmission::downloadAddress(kBase, "group1/M00/00/01/a.jpg"),
              std::string(kBase) + "00/01/a.jpg");
    // Ten characters, one below the minimum length.
    EXPECT_EQ(NewPostSubmission::downloadAddress(kBase, "group1/M00"), std::nullopt);
    // The empty string is also what the submission passes on when the file callback brings no id.
    EXPECT_EQ(NewPostSubmission::downloadAddress(kBase, ""), std::nullopt);
}

// Follows one post through both passes, with the thumbnail ids given in reverse to show that the
// index, and not the order of arrival, decides the pair.
TEST_F(NewPostTest, TwoPicturesGoUpAsTwoListsAndPostTheirPairsInOrder) {
    auto submission = std::make_shared<NewPostSubmission>(postContext());
    std::vector<NewPostSubmission::Outcome> outcomes;
    int uploaded = 0;
    // The text is only spaces, which the pictures make acceptable, and it must reach the server
    // unchanged.
    submission->start("   ", true, {picture(0xFFFF0000), picture(0xFF00FF00)}, [&] { ++uploaded; },
                      [&](const NewPostSubmission::Outcome& o) { outcomes.push_back(o); });
    // Only the thumbnails are waiting: the originals are not started until this list has ended.
    ASSERT_EQ(lists.size(), 1u);
    ASSERT_EQ(lists[0].objects.size(), 2u);
    EXPECT_EQ(lists[0].objects[0]["UPLOAD_FILE_TYPE"], "camera_image");
    // The file has to be on disk by the time the upload is called. The keys are spelled out here,
    // so a changed value of the net constants fails the test.
    EXPECT_TRUE(std::filesystem::exists(std::filesystem::path(lists[0].objects[1]["UPLOAD_FILE_DOCUMET"].get<std::string>()) /
                                        lists[0].objects[1]["UPLOAD_FILE_NAME"].get<std::string>()));
    // A second tap meanwhile starts nothing.
    submission->start("again", false, {picture(0xFF0000FF)}, nullptr, nullptr);
    EXPECT_EQ(lists.size(), 1u);
    // The ids arrive out of order; each finds its own picture.
    UploadList thumbnails = std::move(lists.front());
    // Popped by hand because finishList could only answer in order.
    lists.pop_front();
    thumbnails.fileDone(thumbnails.objects[1], std::string("group1/M00/00/01/t2.jpg"));
    thumbnails.fileDone(thumbnails.objects[0], std::string("group1/M00/00/01/t1.jpg"));
    // Ending the list starts the second pass within this call, so the originals are already
    // waiting on the next line.
    thumbnails.listDone(Status::ok());
    ASSERT_EQ(lists.size(), 1u);
    // The thumbnails alone do not count as uploaded; the callback waits for the originals too.
    EXPECT_EQ(uploaded, 0);
    finishList({"group1/M00/00/02/o1.jpg", "group1/M00/00/02/o2.jpg"});
    EXPECT_EQ(uploaded, 1);
    ASSERT_EQ(server->last().op, RestOp::kAddContent);
    // Comparing all the fields also pins the pairing: t1 goes with o1 and t2 with o2, in the order
    // the pictures were chosen.
    EXPECT_EQ(server->last().fields,
              (Json{{"content", "   "},
                    {"pic_url", Json::array({{{"thumbnail", std::string(kBase) + "00/01/t1.jpg"},
                                              {"original", std::string(kBase) + "00/02/o1.jpg"}},
                                             {{"thumbnail", std::string(kBase) + "00/01/t2.jpg"},
                                              {"original", std::string(kBase) + "00/02/o2.jpg"}}})},
                    {"Is_anonymity", "1"}}));
    server->answerOk();
    // Exactly one outcome for the whole post, although two lists and a server call were answered
    // on the way.
    ASSERT_EQ(outcomes.size(), 1u);
    EXPECT_EQ(outcomes[0].message, "吐槽成功");
    EXPECT_FALSE(submission->isRunning());
}

TEST_F(NewPostTest, AFailedPictureIsNamedAndNothingIsPosted) {
    // The cases cover a gap in the first pass, a gap in the second and a list that ends with an
    // error. Only the gaps can name a picture; the error gives the general text and 0.
    struct Case {
        std::vector<std::string> thumbnails;
        Status thumbnailEnd;
        std::vector<std::string> originals;
        const char* message;
        int picture;
    } cases[] = {
        // A short id names no file: the second picture failed.
        {{"group1/M00/00/01/t1.jpg", "group1/M0"}, {}, {}, "第2张图片上传失败，请重新提交", 2},
        {{"group1/M00/00/01/t1.jpg", "group1/M00/00/01/t2.jpg"}, {}, {"group1/M00/00/02/o1.jpg"},
         "第2张图片上传失败，请重新提交", 2},
        {{}, Status::error("offline"), {}, "吐槽失败，请重新填写!", 0},
    };
    for (const Case& c : cases) {
        auto submission = std::make_shared<NewPostSubmission>(postContext());
        std::optional<NewPostSubmission::Outcome> outcome;
        submission->start("两张", false, {picture(0xFFFF0000), picture(0xFF00FF00)}, nullptr,
                          [&](const NewPostSubmission::Outcome& o) { outcome = o; });
        finishList(c.thumbnails, c.thumbnailEnd);
        // A case that failed on its thumbnails has no second list waiting, and finishList would
        // then take the front of an empty queue.
        if (!outcome)
            finishList(c.originals);
        ASSERT_TRUE(outcome) << c.message;
        EXPECT_EQ(outcome->kind, NewPostSubmission::Outcome::Kind::kUploadFailed);
        EXPECT_EQ(outcome->message, c.message);
        EXPECT_EQ(outcome->picture, c.picture);
        EXPECT_FALSE(submission->isRunning());
        // The server is shared by all the cases, so the count of 0 covers the earlier ones as
        // well.
        EXPECT_EQ(server->count(RestOp::kAddContent), 0u);
        // Keeps a list left over from one case from being answered as the first list of the next.
        lists.clear();
    }
}

// Adds a real form in a window. Members are destroyed in reverse order, so the fixture lets go of
// the window and controllers before font_ ends.
class NewPostForm : public NewPostTest {
  protected:
    NewPostForm() : font_(render::PangoTextMeasurer::create().value()) {}
    // The form pushed over a root screen, in a window.
    std::shared_ptr<TDAddQuestionViewController> openForm() {
        // The root gives the navigation something to return to, so a test can tell that the form
        // has left.
        root = std::make_shared<ui::ViewController>();
        nav = std::make_shared<ui::NavigationController>(root);
        window = ui.showWindow(nav);
        auto form = std::make_shared<TDAddQuestionViewController>(postContext());
        nav->pushViewController(form, false);
        ui.advance(1);
        return form;
    }
    ui::ScopedTextMeasurer font_;
    std::shared_ptr<ui::ViewController> root;
    std::shared_ptr<ui::NavigationController> nav;
    std::shared_ptr<ui::Window> window;
};

// Drives the form through a refusal, a failed upload and a retry. The failure must leave the text
// and pictures in place, so that the second submit needs no new entry.
TEST_F(NewPostForm, SubmitIsBlockedWhileThePicturesGoUpAndAFailureKeepsTheForm) {
    auto form = openForm();
    form->submitContent();
    // Nothing is entered yet, so the submission's own refusal text reaches the user as an alert.
    EXPECT_EQ(prompts->alerts().back().message, "吐槽内容和图片不能同时为空！");
    form->textContentView()->setText("机房新设备上架");
    form->didChange(*form->textContentView());
    form->chooseUname();
    EXPECT_EQ(form->isAnonymity(), "1");
    form->addPictures({picture(0xFFE05A47), picture(0xFF3F8FD2), picture(0xFF2EB872), picture(0xFFF2B134),
                       picture(0xFF8E6BBF)});
    ui.advance(1);
    form->submitContent();
    EXPECT_TRUE(form->isSubmitting());
    EXPECT_FALSE(form->submitItem()->isEnabled());
    ui.advance(1);
    EXPECT_TRUE(render::testing::snapshotMatches(*window, APP_TEST_DATA_DIR, "new_post_uploading"));
    form->submitContent();  // the double tap
    // Still the single list of the first tap; a second one would mean that the pictures were being
    // sent twice.
    EXPECT_EQ(lists.size(), 1u);

    // The third thumbnail names no file: the form stays with all it had.
    finishList({"group1/M00/00/01/a.jpg", "group1/M00/00/01/b.jpg", "short", "group1/M00/00/01/d.jpg",
                "group1/M00/00/01/e.jpg"});
    // "short" has 5 characters and gives no address, so slot 2 stays empty and is reported as
    // picture 3.
    EXPECT_EQ(prompts->alerts().back().message, "第3张图片上传失败，请重新提交");
    EXPECT_EQ(nav->topViewController(), form.get());
    EXPECT_EQ(form->pictures().size(), 5u);
    EXPECT_FALSE(form->isSubmitting());
    EXPECT_TRUE(form->submitItem()->isEnabled());
    EXPECT_EQ(server->count(RestOp::kAddContent), 0u);

    // Again, all up: the form goes and the post follows.
    form->submitContent();
    // The retry starts again from the thumbnails: this call answers them and the next one answers
    // the originals.
    finishList({"group1/M00/00/01/a.jpg", "group1/M00/00/01/b.jpg", "group1/M00/00/01/c.jpg",
                "group1/M00/00/01/d.jpg", "group1/M00/00/01/e.jpg"});
    finishList({"group1/M00/00/02/a.jpg", "group1/M00/00/02/b.jpg", "group1/M00/00/02/c.jpg",
                "group1/M00/00/02/d.jpg", "group1/M00/00/02/e.jpg"});
    ui.advance(1);
    // The form leaves when the uploads are complete and not when the server answers: the reply is
    // only given further down.
    EXPECT_EQ(nav->topViewController(), root.get());
    ASSERT_EQ(server->last().op, RestOp::kAddContent);
    EXPECT_EQ(server->last().fields["pic_url"].size(), 5u);
    server->answerOk();
    // The result is still announced after the form has left the navigation; the test's own pointer
    // keeps the form alive here.
    EXPECT_EQ(prompts->alerts().back().message, "吐槽成功");
}

TEST_F(NewPostForm, AnUnmarkedPictureLeavesThePostWhenTheBrowserCloses) {
    auto form = openForm();
    // Kept apart from the form's list, so that pictures can be recognised by their pixels after
    // the form reorders them.
    const std::vector<PostPicture> chosen = {picture(0xFFE05A47), picture(0xFF3F8FD2), picture(0xFF2EB872)};
    form->addPictures(chosen);
    // Compares a place in the form's current list with a place in the original choice.
    auto isPicture = [&](std::size_t at, std::size_t original) {
        return form->pictures()[at].full.sharesPixelsWith(chosen[original].full);
    };

    // The third opens first, marked like the others; its mark is taken off.
    form->showPicture(2);
    ui.advance(1);
    auto browser = photos::VHPhotoBrowser::shownOver(*form);
    ASSERT_NE(browser, nullptr);
    ASSERT_TRUE(browser->marking());
    EXPECT_EQ(browser->currentPhotoIndex(), 0u);
    // The first and third have changed places, so with the pictures numbered as chosen the order
    // is now 3, 2, 1.
    EXPECT_TRUE(isPicture(0, 2) && isPicture(2, 0)) << "the picture looked at becomes the first";
    EXPECT_EQ(browser->marks(), std::vector<bool>(3, true));
    // Laid out first so that the button exists and has its place before the tap.
    browser->toolbar()->layoutIfNeeded();
    ASSERT_NE(browser->toolbar()->markButton(), nullptr);
    EXPECT_EQ(browser->toolbar()->deleteButton(), nullptr);
    ui::testing::tap(*browser->toolbar()->markButton());
    // Place 0 is the one on show, so the tap clears the mark of the picture chosen third.
    EXPECT_EQ(browser->marks(), (std::vector<bool>{false, true, true}));
    EXPECT_FALSE(browser->toolbar()->marked());
    ui.advance(1);
    EXPECT_TRUE(render::testing::snapshotMatches(*window, APP_TEST_DATA_DIR, "new_post_browser_marking"));
    EXPECT_EQ(form->pictures().size(), 3u) << "nothing leaves while the browser is open";

    // The second annotated, then closed: the unmarked picture is gone, the
    // annotated one comes back as annotated, the order stays.
    const ui::Image annotated(media::Bitmap(400, 300, 0xFF101010));
    // The index counts places in the browser: 1 is the picture chosen second.
    browser->didEndEditImage(annotated, {{"index", "1"}});
    browser->backAction();
    ui.advance(1);
    // From the order 3, 2, 1 the unmarked 3 drops out, which leaves the annotated 2 at place 0 and
    // the first choice at place 1.
    ASSERT_EQ(form->pictures().size(), 2u);
    EXPECT_TRUE(form->pictures()[0].full.sharesPixelsWith(annotated));
    EXPECT_TRUE(isPicture(1, 0));
    EXPECT_EQ(form->iconCollecView()->numberOfItems(0), 3) << "two pictures and the add item";

    // Only the two go up, and the post carries two pairs.
    form->submitContent();
    // The upload must use the form's list as it stands after the browser closed, so two objects go
    // up and not three.
    ASSERT_EQ(lists.size(), 1u);
    EXPECT_EQ(lists.front().objects.size(), 2u);
    finishList({"group1/M00/00/01/a.jpg", "group1/M00/00/01/b.jpg"});
    finishList({"group1/M00/00/02/a.jpg", "group1/M00/00/02/b.jpg"});
    ui.advance(1);
    ASSERT_EQ(server->last().op, RestOp::kAddContent);
    EXPECT_EQ(server->last().fields["pic_url"].size(), 2u);
}

}  // namespace
}  // namespace community
