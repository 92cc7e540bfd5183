#pragma once
// The QR share screen: the app's install QR picture ("TD2D.png" of the
// resources) with its caption, pushed from the personal page. The picture
// is a resource; this screen draws no code of its own.

#include <memory>
#include <string>

#include "platform/ui/ImageView.h"
#include "platform/ui/Label.h"
#include "platform/ui/ViewController.h"

namespace photos {

// What the share picture holds; the resource is drawn from it (see
// demo/make_scan_pictures.cpp) and a test reads it back.
inline constexpr const char* kShareInstallAddress = "https://kovara.example/install";

class TDQRCodeShareController : public ui::ViewController {
  public:
    // Hides the bottom bar when pushed, as the nib initialiser does.
    static std::shared_ptr<TDQRCodeShareController> initWithNibName();

    void loadView() override;
    void viewDidLoad() override;
    void backFirstPageAction();

    ui::ImageView* QRCodeImageView() const { return QRCodeImageView_.get(); }
    ui::Label* appAuthorLabel() const { return appAuthorLabel_.get(); }

  private:
    TDQRCodeShareController() = default;

    std::shared_ptr<ui::ImageView> QRCodeImageView_;
    std::shared_ptr<ui::Label> appAuthorLabel_;
};

}  // namespace photos
