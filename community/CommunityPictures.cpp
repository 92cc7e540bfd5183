/*
 * Opens full-screen viewers on behalf of a host screen. Pictures and videos go over the host's
 * navigation controller when it has one, otherwise over the host itself, and an empty list or
 * address opens nothing.
 */
#include "community/CommunityPictures.h"

#include <algorithm>

#include "media/MoviePlayerViewController.h"
#include "media/TDScanResultView.h"
#include "media/VHPhotoBrowser.h"
#include "platform/media/ImageResources.h"
#include "platform/ui/NavigationController.h"

namespace community {

ui::Image communityPicture(const std::string& name) {
    return media::ImageResources::shared().imageNamed(name);
}

void showPictures(ui::ViewController& host, const std::vector<std::string>& pictures, int index) {
    if (pictures.empty())
        return;
    auto photos = std::make_shared<std::vector<photos::VHPhotoPtr>>();
    for (const std::string& address : pictures) {
        auto photo = std::make_shared<photos::VHPhoto>();
        photo->url = address;
        photos->push_back(std::move(photo));
    }
    auto browser = std::make_shared<photos::VHPhotoBrowser>();
    browser->setNeedUserEdit(false);
    // An index outside the list goes to the nearest picture: of 3 pictures, 7 becomes 2 and -1
    // becomes 0. The early return for an empty list matters here, as std::clamp must not get an
    // upper bound of -1.
    browser->setCurrentPhotoIndex(static_cast<unsigned>(std::clamp(index, 0, int(pictures.size()) - 1)));
    browser->setPhotos(photos);
    ui::ViewController* over = host.navigationController();
    browser->showIn(over ? *over : host);
}

void playVideo(ui::ViewController& host, const std::string& address) {
    if (address.empty())
        return;
    ui::ViewController* over = host.navigationController();
    (over ? *over : host).presentViewController(std::make_shared<photos::MoviePlayerViewController>(address), true);
}

void showScanCode(ui::ViewController& host, const std::string& code) {
    if (auto popup = photos::TDScanResultView::loadFromLayout())
        popup->showTDScanResultViewBySupVC(&host, code, "ShowScanCell");
}

}  // namespace community
