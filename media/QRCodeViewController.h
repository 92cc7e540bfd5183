#pragma once
// The code scanner: reads QR codes and bar codes with the camera, or one
// from a picture of the photo library, and shows each in the scanned-code
// panel with the opener's tag. When the user sends (or adds) a code from the
// panel, the opener's block receives it and the scanner closes itself.
//
// The chat screen and the project room open it with the tag "IM", the ask
// screen's scan cell with "TDQue"; each wraps it in a navigation controller
// and presents that modally.
//
// The camera reader starts 2 s after the screen loads. It runs again only
// when the user really goes back to scanning: a dismissed panel, a cancelled
// picture choice, the no-code alert; never under a panel that shows a code
// nor as the scanner closes after a send.

#include <functional>
#include <memory>
#include <string>

#include "media/CodeReaderView.h"
#include "media/TDScanResultView.h"
#include "media/UIImagePickerController.h"
#include "platform/foundation/Timer.h"
#include "platform/ui/ActionSheet.h"
#include "platform/ui/ActivityIndicatorView.h"
#include "platform/ui/AlertView.h"
#include "platform/ui/ViewController.h"

namespace photos {

class QRCodeViewController : public ui::ViewController,
                             public CodeReaderViewDelegate,
                             public UIImagePickerControllerDelegate,
                             public ui::ActionSheetDelegate,
                             public ui::AlertViewDelegate {
  public:
    using HandleScanResultCallBackEvent = TDScanResultView::HandleSendActionEvent;

    static constexpr double kStartDelay = 2.0;
    static constexpr double kLineSweep = 3.0;
    static constexpr double kLineDelay = 0.05;
    static constexpr double kLineRepeat = 3.5;
    static constexpr int kNoCodeAlertTag = 4003;

    // Hides the bottom bar when pushed, as the nib initialiser does.
    static std::shared_ptr<QRCodeViewController> initWithNibName();
    ~QRCodeViewController() override;

    const std::string& comeFrom() const { return comeFrom_; }
    void setComeFrom(std::string from) { comeFrom_ = std::move(from); }
    void setHandleScanResultCallBackEvent(HandleScanResultCallBackEvent block) {
        handleScanResultCallBackEvent_ = std::move(block);
    }
    // The camera the reader uses; null: the process's shared camera. Set
    // before the reader starts.
    void setCamera(media::CameraSource* camera) { camera_ = camera; }

    void loadView() override;
    void viewDidLoad() override;
    void viewWillAppear(bool animated) override;
    void viewDidAppear(bool animated) override;
    void viewWillDisappear(bool animated) override;
    bool prefersStatusBarHidden() const override { return false; }

    void gotoVesko();
    void onClickRightPhotoLibraryBtn();
    void handleScanByResult(const std::string& text);
    void DelayStartScanning();
    TDScanResultView& scanResultView();

    void scannerStart();
    void scannerStop();
    void handleScannerEvent();

    void readerViewDidReadSymbols(CodeReaderView& reader,
                                  const std::vector<media::DecodedSymbol>& symbols,
                                  const media::Image& frame) override;
    void imagePickerControllerDidFinishPickingMediaWithInfo(UIImagePickerController& picker,
                                                            const ImagePickerInfo* info) override;
    void imagePickerControllerDidCancel(UIImagePickerController& picker) override;
    void clickedButtonAtIndex(ui::ActionSheet& sheet, int index) override;
    void clickedButtonAtIndex(ui::AlertView& alert, int index) override;

    bool isWaiting() const { return isWaiting_; }
    CodeReaderView* zBarRV() const { return zBarRV_.get(); }
    ui::View* scannerView() const { return scannerView_.get(); }
    ui::View* scannerLine() const { return scannerLine_.get(); }
    ui::ActivityIndicatorView* qrcAIV() const { return qrcAIV_.get(); }
    ui::View* qrcInfoView() const { return qrcInfoView_.get(); }
    bool isScanLineRunning() const { return scannerTimer_ != nullptr; }
    UIImagePickerController* pictureReader() const { return pictureReader_.get(); }
    ui::ActionSheet* sourceSheet() const { return sourceSheet_.get(); }
    bool isResultShown() const;

  private:
    QRCodeViewController() = default;
    std::shared_ptr<QRCodeViewController> self();
    // Back to reading: the camera reader and the scan line run, not waiting.
    void resumeScanning();
    void stopReader();
    void sweepLine();
    void chooseLibraryPicture();

    std::string comeFrom_;
    HandleScanResultCallBackEvent handleScanResultCallBackEvent_;
    media::CameraSource* camera_ = nullptr;
    bool isWaiting_ = false;
    bool alertShown_ = false;
    std::shared_ptr<CodeReaderView> zBarRV_;
    std::shared_ptr<TDScanResultView> scanResultView_;
    std::shared_ptr<foundation::Timer> scannerTimer_;
    std::shared_ptr<foundation::Timer> delayedStart_;
    std::shared_ptr<ui::View> scannerView_;
    std::shared_ptr<ui::View> scannerLine_;
    std::shared_ptr<ui::ActivityIndicatorView> qrcAIV_;
    std::shared_ptr<ui::View> qrcInfoView_;
    std::shared_ptr<ui::ActionSheet> sourceSheet_;
    std::shared_ptr<UIImagePickerController> pictureReader_;
};

}  // namespace photos
