/*
 * Chooses the tab a question's detail opens on and supplies each tab's caption and icon name. The
 * looks sit in one table indexed by the tab's enum value, which both lookup functions read.
 */
#include "chat/screen/QueDetailRows.h"

#include "platform/foundation/JsonText.h"

namespace chatscreen {

namespace {

struct TabLook {
    const char* caption;
    const char* chosen;
    const char* plain;
};
// Entries must stay in the order of `QueDetailTab`: `kCamera` is 0 and `kScan` is 2. The index is
// not checked, so a new tab needs its entry here.
constexpr TabLook kTabLooks[3] = {
    {"影像", "TDAskDetailImageLogoSelect.png", "TDAskDetailImageLogoDefault.png"},
    {"语音", "TDAskDetailVoiceLogoSelect.png", "TDAskDetailVoiceLogoDefault.png"},
    {"扫码", "TDAskDetailScanLogoSelect.png", "TDAskDetailScanLogoDefault.png"},
};

const TabLook& lookOf(QueDetailTab tab) { return kTabLooks[static_cast<int>(tab)]; }

}  // namespace

// An empty "camera" with two "voices" and one of "scanCodes" gives `kVoice`, as the first list
// with items wins.
QueDetailTab firstQueDetailTab(const foundation::Json& detail) {
    auto nonEmpty = [&detail](const char* key) { return !foundation::jsonMemberArray(detail, key).empty(); };
    if (nonEmpty("camera"))
        return QueDetailTab::kCamera;
    if (nonEmpty("voices"))
        return QueDetailTab::kVoice;
    if (nonEmpty("scanCodes"))
        return QueDetailTab::kScan;
    return QueDetailTab::kCamera;
}

const char* queDetailTabCaption(QueDetailTab tab) { return lookOf(tab).caption; }

const char* queDetailTabPicture(QueDetailTab tab, bool chosen) {
    return chosen ? lookOf(tab).chosen : lookOf(tab).plain;
}

}  // namespace chatscreen
