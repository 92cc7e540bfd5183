// make_share_picture: draws the QR share screen's picture, the app's install
// address as a QR code, into <resources>/images/TD2D@2x.png. Its output is
// checked in; run it again after changing the address:
//   cmake --build build/dev --target make_share_picture &&
//   build/dev/media/make_share_picture shell/resources

#include <filesystem>
#include <iostream>

#include "media/TDQRCodeShareController.h"
#include "platform/foundation/FileManager.h"
#include "platform/media/CodeReader.h"
#include "platform/media/ImageCodec.h"

int main(int argc, char** argv) {
    if (argc != 2) {
        std::cerr << "usage: make_share_picture <resources folder>\n";
        return 2;
    }
    const auto file = std::filesystem::path(argv[1]) / "images" / "TD2D@2x.png";
    auto picture = media::qrCodePicture(photos::kShareInstallAddress, 12, 4);
    if (!picture.isOk()) {
        std::cerr << "make_share_picture: " << picture.status().message() << "\n";
        return 1;
    }
    auto png = media::pngRepresentation(*picture);
    if (!png.isOk() || !foundation::files::writeAtomically(file, *png).isOk()) {
        std::cerr << "make_share_picture: cannot write " << file << "\n";
        return 1;
    }
    std::cout << file.string() << "\n";
    return 0;
}
