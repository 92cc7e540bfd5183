#pragma once
// Chat-cell services for tests: avatars and name lines are recorded instead
// of loaded, texts are translated from a small table (the key itself
// otherwise), and the markup parser is the app's.

#include <map>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "chat/screen/cells/ChatCellServices.h"
#include "chat/screen/cells/XLASBasicHTMLParser.h"
#include "platform/media/ImageResources.h"
#include "platform/ui/Button.h"
#include "platform/ui/ImageView.h"
#include "platform/ui/Label.h"

class FakeChatCellServices : public ChatCellServices {
  public:
    struct AvatarLoad {
        const ui::View* view;
        std::string jid;
    };
    std::vector<AvatarLoad> avatarLoads;
    std::map<std::string, std::string> strings{{"IM_Text_Desc_Label_Size", ""}};
    std::string own = "13900000001";
    double maxWidth = 200;
    std::string status = "Sent";
    int nameLinesMade = 0;

    void loadAvatar(const std::shared_ptr<ui::Button>& button, const std::string& jid) override {
        avatarLoads.push_back({button.get(), jid});
    }
    void loadAvatar(const std::shared_ptr<ui::ImageView>& view, const std::string& jid) override {
        avatarLoads.push_back({view.get(), jid});
    }
    std::shared_ptr<ui::View> nameLine(const std::string& mobile) override {
        ++nameLinesMade;
        auto label = std::make_shared<ui::Label>(ui::Rect{0, 0, 100, 20});
        label->setText("研发部_" + mobile);
        return label;
    }
    std::string decodeText(const std::string& text) override { return text; }
    double textMaxWidth() override { return maxWidth; }
    std::string ownMobile() override { return own; }
    std::string statusText(const std::string&, const std::string&, const std::string&) override {
        return status;
    }
    std::shared_ptr<const ChatMarkupParser> markupParser() override {
        return std::make_shared<XLASBasicHTMLParser>();
    }
    std::string localized(const std::string& key) override {
        auto found = strings.find(key);
        return found == strings.end() ? key : found->second;
    }
};

// For pictures of the screen: every avatar is the app's default one, as for
// contacts with no picture (the loads are still recorded).
class DefaultAvatarCellServices : public FakeChatCellServices {
  public:
    void loadAvatar(const std::shared_ptr<ui::Button>& button, const std::string& jid) override {
        FakeChatCellServices::loadAvatar(button, jid);
        button->setBackgroundImage(media::ImageResources::shared().imageNamed("Default_Avatar"));
    }
    void loadAvatar(const std::shared_ptr<ui::ImageView>& view, const std::string& jid) override {
        FakeChatCellServices::loadAvatar(view, jid);
        view->setImage(media::ImageResources::shared().imageNamed("Default_Avatar"));
    }
};

// Installs fake services for the life of a test.
class ScopedChatCellServices {
  public:
    explicit ScopedChatCellServices(std::shared_ptr<ChatCellServices> services) {
        setChatCellServices(std::move(services));
    }
    ~ScopedChatCellServices() { setChatCellServices(nullptr); }
};
