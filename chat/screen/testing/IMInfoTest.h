#pragma once
// A chat screen over a real message store, pushed in a navigation
// controller in a window, with a recording engine.

#include <gtest/gtest.h>

#include <cstdio>
#include <filesystem>
#include <memory>
#include <string>

#include "app/GlobalCache.h"
#include "chat/parts/IMListHost.h"
#include "chat/screen/IMInfoViewController.h"
#include "chat/screen/QuestionDetailSource.h"
#include "chat/screen/core/ChatFileService.h"
#include "chat/screen/testing/FakeChatEngine.h"
#include "platform/foundation/NotificationCenter.h"
#include "platform/media/ImageDownloadCache.h"
#include "platform/media/ImageResources.h"
#include "platform/media/PhotoLibrary.h"
#include "platform/ui/Keyboard.h"
#include "platform/ui/NavigationController.h"
#include "platform/ui/testing/UiTestEnvironment.h"
#include "store/messages/testing/MessageStoreTest.h"

namespace chatscreen::testing {

class IMInfoTest : public MessageStoreTest {
  protected:
    IMInfoTest() {
        // Row heights are cached by message id for the whole process: a row
        // of an earlier test with the same id must not lend this one its height.
        for (const char* category :
             {GlobalCache::kCellHeight, GlobalCache::kCellLabelWidth, GlobalCache::kCellLabelHeight})
            GlobalCache::clearCachedObjects(category);
        auto& pictures = media::ImageResources::shared();
        previousFolder_ = pictures.folder();
        pictures.reset(std::filesystem::path(APP_SOURCE_DIR) / "shell/resources/images", 2);
        engine_ = std::make_shared<chatcore::testing::FakeChatEngine>();
        engine_->isStored = [this](const std::string& id) {
            return store->GetOneMessageInfoByID(id).mMessageID.value_or("") == id;
        };
    }
    ~IMInfoTest() override {
        ui::Keyboard::shared().reset();
        ui.advance(120);
        chat.reset();
        nav.reset();
        window.reset();
        media::ImageResources::shared().reset(previousFolder_, 2);
    }

  public:
    // A chat screen for an opening, over this fixture's store, engine and fakes.
    std::shared_ptr<IMInfoViewController> make(const IMChatOpening& opening) {
        IMInfoViewController::Dependencies deps;
        deps.store = [store = store] { return store; };
        deps.pictures = pictureCache;
        deps.photoLibrary = photoLibrary;
        deps.app = &env.app();
        deps.engine = engine_;
        deps.center = &center;
        deps.files = files;
        deps.fileService = fileService;
        deps.pickDocument = pickDocument;
        deps.queryRoomMembers = [this](const foundation::Json& query) {
            if (memberQuery)
                memberQuery(query);
        };
        deps.syncRoomHistory = [this](const std::string& room) { historySyncs.push_back(room); };
        deps.memberRecords = [this](const std::vector<std::string>& mobiles) {
            std::vector<foundation::Json> out;
            for (const auto& m : mobiles)
                out.push_back({{"mobile", m}, {"name", services->nameFromDBMobile(m)}, {"deptname", "研发部"}});
            return out;
        };
        deps.personCard = personCard;
        deps.questionDetails = questionDetails;
        deps.questionRows = questionRows;
        auto screen = std::make_shared<IMInfoViewController>(deps);
        screen->applyOpening(opening);
        return screen;
    }

  protected:

    // Pushes a chat screen for the conversation.
    void open(const std::string& mode, const std::string& jid, const std::string& name = "张伟",
              const std::string& queId = "", bool question = false) {
        IMChatOpening opening;
        opening.imMode = mode;
        opening.imJID = jid;
        opening.otherName = name;
        opening.queId = queId;
        opening.isShowQuestionMsg = question;
        opening.myAvatar = myAvatar;
        push(opening);
    }

    // Pushes a chat screen for an opening (the window made on first use).
    void push(const IMChatOpening& opening) {
        chat = make(opening);
        if (!nav) {
            root = std::make_shared<ui::ViewController>();
            nav = std::make_shared<ui::NavigationController>(root);
            window = ui.showWindow(nav);
        }
        nav->pushViewController(chat, false);
        settle();
    }

    void settle() { ui.advance(0); }

    // A message from `from` ("1" own, "2" received), minute `minute` of the day.
    void storeMessage(const std::string& mode, const std::string& jid, const std::string& id,
                      const std::string& text, const std::string& from = "2", int minute = 0,
                      const std::string& sender = "") {
        char date[32];
        std::snprintf(date, sizeof date, "2026-01-05 %02d:%02d:%02d", 8 + minute / 3600 % 12,
                      minute / 60 % 60, minute % 60);
        const std::string room = mode == "room" ? jid : "XMPP_MODE_IS_CHAT";
        const std::string phone = mode == "room" ? (sender.empty() ? "13800000002" : sender) : jid;
        ASSERT_EQ(store->receivedIMToDBandMode(mode, room, phone, id, text,
                                               from == "1" ? std::string("1") : std::string("model_0"),
                                               std::string(date), std::string("1"), from,
                                               std::string("0"), std::string("kovara"),
                                               std::string("kovara"), std::string("kovara"),
                                               std::string("kovara"), std::string("kovara")),
                  0);
    }

    std::vector<std::string> shownIds() {
        std::vector<std::string> ids;
        for (const auto& row : chat->core().rows().rows())
            ids.push_back(row.mMessageID.value_or(""));
        return ids;
    }

    ui::testing::UiTestEnvironment ui;
    foundation::NotificationCenter center;
    std::shared_ptr<chatcore::testing::FakeChatEngine> engine_;
    // Chat files; null: the app's managers.
    std::shared_ptr<chatcore::ChatFileTransfer> files;
    // What the room sync is asked when a room opens; nothing by default.
    std::function<void(const foundation::Json&)> memberQuery;
    // The rooms whose history sync the screens started.
    std::vector<std::string> historySyncs;
    // The person card a member row or an avatar opens; nothing by default.
    IMInfoViewController::PersonCardMaker personCard;
    // The own avatar the opener hands over; none by default.
    ui::Image myAvatar;
    // Null: the app's kept questions and the server.
    std::shared_ptr<QuestionDetailSource> questionDetails;
    // The drop-down's attachment rows; none by default (the text only).
    chatscreen::QueDetailRowMaker questionRows;
    // Null: the app's file service.
    std::shared_ptr<chatcore::ChatFileService> fileService;
    // Null: the document folder picker.
    std::function<void(ui::ViewController&, std::function<void(std::optional<std::string>)>)>
        pickDocument;
    std::shared_ptr<ui::ViewController> root;
    std::shared_ptr<IMInfoViewController> chat;
    std::shared_ptr<ui::NavigationController> nav;
    std::shared_ptr<ui::Window> window;
    // The viewer's picture cache and the photo library; null: the app's.
    std::shared_ptr<media::ImageDownloadCache> pictureCache;
    std::shared_ptr<media::PhotoLibrary> photoLibrary;

  private:
    std::filesystem::path previousFolder_;
};

}  // namespace chatscreen::testing
