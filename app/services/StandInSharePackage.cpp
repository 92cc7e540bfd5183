#include "app/services/StandInSharePackage.h"

#include "app/services/StandInSheet.h"
#include "platform/ui/Font.h"
#include "platform/ui/Label.h"
#include "platform/ui/Pasteboard.h"
#include "platform/ui/TextView.h"
#include "platform/ui/ViewController.h"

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
    show(platform, text, &content, std::move(done));
}

void StandInSharePackage::openEditor(const std::string& platform, const std::string& text,
                                     Completion done) {
    show(platform, text, nullptr, std::move(done));
}

void StandInSharePackage::show(const std::string& platform, const std::string& text,
                               const ShareContent* content, Completion done) {
    if (sheet_)
        close();
    platform_ = platform;
    done_ = std::move(done);
    // What the post would carry, as the person would see it in the client.
    shown_.clear();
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

    std::weak_ptr<StandInSharePackage> weak = weak_from_this();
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
    sheet_ = sheet;
    if (ui::ViewController* top = topScreen_ ? topScreen_() : nullptr)
        top->presentViewController(sheet, true);
}

void StandInSharePackage::copyContent() {
    ui::Pasteboard::general().setString(shown_);
}

void StandInSharePackage::close() {
    if (!sheet_)
        return;
    auto sheet = std::move(sheet_);
    sheet_.reset();
    if (sheet->presentingViewController())
        sheet->dismissViewController(true);
    Completion done = std::move(done_);
    done_ = nullptr;
    if (done)
        done({kNotSharedCode, {platform_}});
}
