/*
 * Puts up a sheet for a share or a sign-in and turns its buttons into an answer for the waiting
 * caller. post() and openEditor() both lead to show(), whose callback waits in done_ until close()
 * runs it. presentAuthorisation() keeps its callback in authorised_ instead, and
 * finishAuthorisation() runs it after a cancel, a token or a transport error. Both kinds of sheet
 * share sheet_ and platform_, so opening one first closes whatever is up. Tokens gained by
 * submitAuthorisation() are kept by platform and sent together by requestSocialAccounts().
 */
#include "app/services/StandInSharePackage.h"

#include <iostream>

#include "app/services/StandInSheet.h"
#include "platform/foundation/JsonText.h"
#include "platform/ui/Alive.h"
#include "platform/ui/Font.h"
#include "platform/ui/Label.h"
#include "platform/ui/Pasteboard.h"
#include "platform/ui/TextField.h"
#include "platform/ui/TextView.h"
#include "platform/ui/ViewController.h"

// An identifier without a case here comes back unchanged, so a sheet for it still names its
// target.
std::string StandInSharePackage::platformTitle(const std::string& platform) {
    if (platform == kSharePlatformWechatSession)
        return "微信好友";
    if (platform == kSharePlatformWechatTimeline)
        return "微信朋友圈";
    if (platform == kSharePlatformSina)
        return "新浪微博";
    if (platform == kSharePlatformTencent)
        return "腾讯微博";
    return platform;
}

void StandInSharePackage::post(const std::string& platform, const std::string& text,
                               const ShareContent& content, Completion done) {
    if (isLogEnabled())
        std::cerr << "share package [" << appKey() << "]: post to " << platform << "\n";
    show(platform, text, &content, std::move(done));
}

void StandInSharePackage::openEditor(const std::string& platform, const std::string& text,
                                     Completion done) {
    if (isLogEnabled())
        std::cerr << "share package [" << appKey() << "]: editor for " << platform << "\n";
    show(platform, text, nullptr, std::move(done));
}

// `content` is null when openEditor() calls, and the sheet then shows the text alone. It is read
// only during this call, since shown_ keeps the assembled result.
void StandInSharePackage::show(const std::string& platform, const std::string& text,
                               const ShareContent* content, Completion done) {
    // Closing comes before platform_ and done_ are overwritten, because close() answers the
    // earlier caller with the values still stored there.
    if (sheet_)
        close();
    platform_ = platform;
    done_ = std::move(done);
    // What the post would carry, as the person would see it in the client.
    shown_.clear();
    // Each optional part brings its own line break, the title after itself and the link and
    // picture before themselves, so an absent part leaves no blank line. Title "A", text "B" and
    // link "C" give "标题: A\nB\n链接: C".
    if (content && content->title)
        shown_ += "标题: " + *content->title + "\n";
    shown_ += text;
    if (content && !content->link.empty())
        shown_ += "\n链接: " + content->link;
    if (content && !content->resourceUrl.empty())
        shown_ += "\n图片: " + content->resourceUrl;

    auto sheet = std::make_shared<ui::ViewController>();
    sheet->setTitle("分享到" + platformTitle(platform));
    ui::View* view = sheet->view();
    view->setBackgroundColor(ui::Color::white());
    const double width = standin::sheetWidth(*view);

    standin::addNote(*view, {15, 20, width - 30, 40},
                     "这台设备没有" + platformTitle(platform) + "客户端，不会发出分享；可复制下面的内容。");

    auto target = std::make_shared<ui::Label>(ui::Rect{15, 66, width - 30, 24});
    target->setFont(ui::Font::boldSystem(15));
    target->setText("分享到: " + platformTitle(platform));
    view->addSubview(target);

    auto body = std::make_shared<ui::TextView>(ui::Rect{15, 96, width - 30, 170});
    body->setFont(ui::Font::system(15));
    body->setText(shown_);
    body->setEditable(false);
    body->setBorderWidth(1);
    body->setBorderColor(ui::Color::white(0.8));
    body->setCornerRadius(6);
    view->addSubview(body);

    // The sheet is owned through sheet_, so its buttons hold a weak handle rather than a strong
    // one that would close an ownership cycle. A tap after the package is gone does nothing.
    auto weak = ui::alive(this);
    standin::addButtonPair(
        *view, 280, "复制内容",
        [weak] {
            if (auto self = weak.lock())
                self->copyContent();
        },
        "关闭",
        [weak] {
            if (auto self = weak.lock())
                self->close();
        });
    // Stored even when there is no screen to present on, so close() can still answer the caller.
    sheet_ = sheet;
    if (ui::ViewController* top = topScreen_ ? topScreen_() : nullptr)
        top->presentViewController(sheet, true);
}

// Copying leaves the sheet open and the callback waiting; it is close() that answers.
void StandInSharePackage::copyContent() {
    ui::Pasteboard::general().setString(shown_);
}

// sheet_ and done_ are emptied before the callback runs, so a repeated or nested call returns at
// the first check and the caller is answered once.
void StandInSharePackage::close() {
    if (!sheet_)
        return;
    auto sheet = std::move(sheet_);
    sheet_.reset();
    // A sheet that found no screen to go on was not presented and needs no dismissal.
    if (sheet->presentingViewController())
        sheet->dismissViewController(true);
    Completion done = std::move(done_);
    done_ = nullptr;
    if (done)
        done({kNotSharedCode, {platform_}});
}

// ===== Authorisation =====

void StandInSharePackage::presentAuthorisation(const std::string& platform,
                                               std::function<void(int, const std::string&)> done) {
    if (sheet_)
        close();
    // close() does not touch authorised_, so a sign-in still waiting is answered here. This has to
    // precede the assignments below, which replace both the callback and the platform it is given.
    if (authorised_)
        finishAuthorisation(kNotSharedCode);
    platform_ = platform;
    authorised_ = std::move(done);
    authorising_ = false;

    auto sheet = std::make_shared<ui::ViewController>();
    sheet->setTitle(platformTitle(platform) + "授权");
    ui::View* view = sheet->view();
    view->setBackgroundColor(ui::Color::white());
    const double width = standin::sheetWidth(*view);

    standin::addTitle(*view, sheet->title());
    standin::addNote(*view, {15, 48, width - 30, 40},
                     sender_ ? "这台设备没有" + platformTitle(platform) +
                                   "客户端：帐号和密码交给本地的授权服务。"
                             : "这台设备没有" + platformTitle(platform) + "客户端，也没有授权服务。");

    // On a 320-wide sheet the caption spans 15 to 70 and the input 75 to 305, which leaves the
    // same margin of 15 on both sides.
    const auto field = [&](const char* caption, double y, const char* placeholder) {
        auto label = std::make_shared<ui::Label>(ui::Rect{15, y, 55, 30});
        label->setFont(ui::Font::system(15));
        label->setText(caption);
        view->addSubview(label);
        auto f = std::make_shared<ui::TextField>(ui::Rect{75, y, width - 90, 30});
        f->setFont(ui::Font::system(15));
        f->setBorderStyle(ui::TextField::BorderStyle::RoundedRect);
        f->setPlaceholder(placeholder);
        view->addSubview(f);
        return f;
    };
    accountField_ = field("帐号:", 96, "邮箱或手机号");
    passwordField_ = field("密码:", 134, "密码");
    passwordField_->setSecureTextEntry(true);
    authorisationStatus_ = std::make_shared<ui::Label>(ui::Rect{15, 170, width - 30, 24});
    authorisationStatus_->setFont(ui::Font::system(13));
    authorisationStatus_->setTextColor(ui::Color::rgb255(204, 51, 51));
    view->addSubview(authorisationStatus_);

    // Wraps a member function as a button callback that does nothing once the package is gone.
    auto tap = [weak = ui::alive(this)](void (StandInSharePackage::*action)()) {
        return [weak, action] {
            if (auto self = weak.lock())
                ((*self).*action)();
        };
    };
    standin::addButtonPair(*view, 204, "取消", tap(&StandInSharePackage::cancelAuthorisationSheet),
                           "授权", tap(&StandInSharePackage::submitAuthorisation));
    sheet_ = sheet;
    if (ui::ViewController* top = topScreen_ ? topScreen_() : nullptr)
        top->presentViewController(sheet, true);
}

void StandInSharePackage::submitAuthorisation() {
    // Ignores a press when no sign-in is waiting or a request is already under way, so one sheet
    // does not send two requests at a time.
    if (!authorised_ || authorising_)
        return;
    if (!sender_) {
        authorisationStatus_->setText("没有授权服务，无法授权。");
        return;
    }
    const std::string account = accountField_->text();
    // Returns before authorising_ is set, so the user can fill in the name and press again.
    if (account.empty()) {
        authorisationStatus_->setText("请输入帐号。");
        return;
    }
    // Set before the sender is called, because a sender may answer before it returns and the reply
    // handler clears the flag.
    authorising_ = true;
    authorisationStatus_->setText("正在授权...");
    auto weak = ui::alive(this);
    // A copy for the reply to compare with platform_, which changes when a sheet for another
    // platform opens meanwhile.
    const std::string platform = platform_;
    sender_("authorize",
            foundation::Json{{"platform", platform},
                             {"account", account},
                             {"password", passwordField_->text()}},
            [weak, platform](foundation::Result<foundation::Json> reply) {
                auto self = weak.lock();
                // A reply is dropped when the package is gone, the sign-in has already been
                // answered, or another platform has taken its place.
                if (!self || !self->authorised_ || self->platform_ != platform)
                    return;
                self->authorising_ = false;
                if (!reply.isOk()) {
                    // A transport failure ends the sign-in and takes the sheet down, unlike a
                    // refusal by the service.
                    self->finishAuthorisation(kShareNetworkErrorCode);
                    return;
                }
                const auto code = foundation::jsonMemberInteger(*reply, "code");
                const auto token = foundation::jsonMemberText(*reply, "access_token");
                // A missing code does not equal 200, and a 200 without a non-empty text token is
                // handled as a refusal too.
                if (code == 200 && token && !token->empty()) {
                    // Stored before finishing, so isAuthorised() is already true when the callback
                    // runs.
                    self->tokens_[platform] = *token;
                    self->finishAuthorisation(200);
                    return;
                }
                // A refused name or password: the page stays for another try.
                self->authorisationStatus_->setText(
                    foundation::jsonMemberString(*reply, "message").value_or("授权失败，请重试。"));
            });
}

void StandInSharePackage::cancelAuthorisationSheet() {
    finishAuthorisation(kNotSharedCode);
}

// Clears the callback and the flag before answering, so a nested call finds nothing left to
// answer. With no callback waiting it still takes down the sheet.
void StandInSharePackage::finishAuthorisation(int code) {
    auto done = std::move(authorised_);
    authorised_ = nullptr;
    authorising_ = false;
    if (sheet_) {
        auto sheet = std::move(sheet_);
        sheet_.reset();
        if (sheet->presentingViewController())
            sheet->dismissViewController(true);
    }
    if (done)
        done(code, platform_);
}

void StandInSharePackage::requestSocialAccounts(
    std::function<void(const SocialAccountsReply&)> done) {
    if (!done)
        return;
    SocialAccountsReply answer;
    // With no service or no token there is nothing to ask, so the caller gets 401 at once and no
    // request is sent.
    if (!sender_ || tokens_.empty()) {
        answer.code = 401;
        done(answer);
        return;
    }
    foundation::Json tokens = foundation::Json::object();
    for (const auto& [platform, token] : tokens_)
        tokens[platform] = token;
    // The weak handle guards only the clearing of tokens; `done` is captured by value, so the
    // caller is answered even if the package has gone.
    auto weak = ui::alive(this);
    sender_("accounts", foundation::Json{{"tokens", tokens}},
            [weak, done](foundation::Result<foundation::Json> reply) {
                SocialAccountsReply answer;
                // A transport failure says nothing about the tokens, so they are kept.
                if (!reply.isOk()) {
                    answer.code = kShareNetworkErrorCode;
                    done(answer);
                    return;
                }
                // A reply without a code counts as 0, which like any other code than 200 clears
                // the tokens of all platforms.
                answer.code =
                    static_cast<int>(foundation::jsonMemberInteger(*reply, "code").value_or(0));
                if (answer.code == 200) {
                    answer.accounts = foundation::jsonMemberObject(*reply, "accounts");
                } else if (auto self = weak.lock()) {
                    // The service no longer knows them: authorise again next time.
                    self->tokens_.clear();
                }
                done(answer);
            });
}
