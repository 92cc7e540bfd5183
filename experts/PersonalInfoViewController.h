#pragma once
// The person card of one mobile number: header (avatar, name, mobile, stars),
// then position and units; the user's own card adds staff numbers and
// subject, another person's card the medals, the expert introduction and the
// favourite button.

#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "account/AvatarPicker.h"
#include "account/AvatarUpload.h"
#include "account/MinePersonCell.h"
#include "platform/foundation/Json.h"
#include "platform/foundation/NotificationCenter.h"
#include "platform/foundation/Result.h"
#include "platform/ui/ActionSheet.h"
#include "platform/ui/Button.h"
#include "platform/ui/ImageView.h"
#include "platform/ui/TableView.h"
#include "platform/ui/ViewController.h"

class MySingleton;

namespace experts {

class PersonCardHost {
  public:
    using Reply = std::function<void(const foundation::Json&, const foundation::Status&)>;
    virtual ~PersonCardHost() = default;
    virtual std::string userMobile() = 0;
    virtual std::string nameOf(const std::string& mobile) = 0;
    virtual void personDetail(const std::string& mobile, Reply reply) = 0;  // qrystaffroles
    virtual void medals(const std::string& mobile, Reply reply) = 0;        // msErJfQExpert_info
    virtual void addTopContact(const std::string& mobile, Reply reply) = 0;
    virtual void delTopContact(const std::string& mobile, Reply reply) = 0;
    virtual void showWaiting(const std::string& text) = 0;
    virtual void endWaiting() = 0;
    virtual void toast(const std::string& text) = 0;
    virtual void alert(const std::string& title, const std::string& message,
                       const std::string& button) = 0;
    // The services' one-at-a-time hint alert.
    virtual void hint(const std::string& message) = 0;
    // Another person's avatar, through the app's avatar loading.
    virtual void showAvatar(const std::shared_ptr<ui::ImageView>& view,
                            const std::string& mobile) = 0;
    virtual void copyToPasteboard(const std::string& text) = 0;
    // The own card's avatar change: the app's services, where pictures come
    // from, JsonSetPersonalPicture (answered by JsonSetPersonalPictureNotice
    // on the centre).
    virtual MySingleton& app() = 0;
    virtual account::AvatarPicker& avatarPicker() = 0;
    virtual void sendPersonalPicture(const foundation::Json& input) = 0;
    virtual foundation::NotificationCenter& center() = 0;
};

// One row of the card's second section.
struct PersonCardRow {
    enum class Opens { Nothing, Introduction, ShortProcessList };
    std::string caption;
    std::string value;
    bool disclosure = false;
    bool isFavouriteButton = false;
    Opens opens = Opens::Nothing;
};

class PersonalInfoViewController : public ui::ViewController,
                                   public ui::TableViewDataSource,
                                   public ui::TableViewDelegate,
                                   public ui::ActionSheetDelegate,
                                   public account::AvatarUploadHost {
  public:
    // The host outlives the card and every reply it waits for.
    PersonalInfoViewController(PersonCardHost& host, std::string mobile);
    // The card shares its host with its replies: the waiting view ends, a
    // failure is said and a favourite is kept even when the card has gone.
    PersonalInfoViewController(std::shared_ptr<PersonCardHost> host, std::string mobile);
    ~PersonalInfoViewController() override;

    bool isOwnCard() const { return TD_JID_ == myPhoneNo_; }
    int expertLevel() const { return expertLevel_; }
    const std::vector<PersonCardRow>& rows() const { return rows_; }
    const foundation::Json& medalArr() const { return medalArr_; }
    // The favourite button: 0 "收藏", 1 "取消收藏", nothing when hidden.
    std::optional<int> favouriteTag() const { return favouriteTag_; }

    ui::TableView* tableView() const { return table_.get(); }
    void onClickSaveBtn();
    void longPressCopy();

    // Own card: the header's sheet to take or pick a new avatar, the picked
    // picture, and the server's answer to its upload.
    void onClickAvatar();
    void clickedButtonAtIndex(ui::ActionSheet& sheet, int index) override;
    void didPickAvatar(const ui::Image& picture);
    void JsonSetPersonalPictureNotice(const foundation::Json& notice);

    void loadView() override;
    void viewDidLoad() override;
    void viewWillAppear(bool animated) override;

    int numberOfSections(ui::TableView&) override { return 2; }
    int numberOfRows(ui::TableView&, int section) override;
    std::shared_ptr<ui::TableViewCell> cellForRow(ui::TableView& table,
                                                  const ui::IndexPath& path) override;
    double heightForRow(ui::TableView&, const ui::IndexPath& path) override;
    void didSelectRow(ui::TableView& table, const ui::IndexPath& path) override;

    // AvatarUploadHost.
    void sendPersonalPicture(const foundation::Json& input) override;
    void uploadWaitingStart(const std::string& text) override;
    void uploadWaitingEnd() override;

  private:
    void applyDetail(const foundation::Json& reply);
    void applyMedals(const foundation::Json& reply, const foundation::Status& error);
    void detailFailed();
    void buildRows();
    void push(std::shared_ptr<ui::ViewController> screen);
    bool hasMember(const char* key) const;
    bool listsShortFlows() const;
    std::string TD_ExpDes() const;

    // What a reply holds of the host: shared when the card shares it, else
    // the host the caller keeps alive.
    std::shared_ptr<PersonCardHost> hostForReplies() const;

    std::shared_ptr<PersonCardHost> sharedHost_;
    PersonCardHost& host_;
    std::string TD_JID_;
    std::string myPhoneNo_;
    foundation::Json detail_ = foundation::Json::object();
    bool loaded_ = false;
    bool failed_ = false;  // the detail request failed: no values, no "加载中..."
    int expertLevel_ = 0;
    foundation::Json medalArr_ = foundation::Json::array();
    std::optional<int> favouriteTag_;
    std::vector<PersonCardRow> rows_;
    std::shared_ptr<ui::TableView> table_;
    std::unique_ptr<account::AvatarUpload> upload_;
    // The header cell's long press comes back to longPressCopy().
    struct HeaderDelegate : account::MinePersonCellDelegate {
        PersonalInfoViewController* owner = nullptr;
        void longPressCopy() override { owner->longPressCopy(); }
    };
    std::shared_ptr<HeaderDelegate> personDelegate_ = std::make_shared<HeaderDelegate>();
};

}  // namespace experts
