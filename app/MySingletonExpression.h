#pragma once
// Animated-expression files: found by name in the app's resources or the
// expression folder, and the server requests for the expression package.

#include <cstddef>
#include <memory>
#include <cstdint>
#include <mutex>
#include <set>
#include <string>
#include <vector>

#include "app/MySingletonCategory.h"
#include "platform/foundation/Json.h"
#include "platform/ui/Image.h"

// What a look-up answers for a missing file.
inline constexpr const char* kNoPathText = "NO_Path";

inline constexpr const char* kExprUpdatePassive = "ASI_Update_File_Passive";
inline constexpr const char* kExprUpdateDriving = "ASI_Update_File_Driving";
inline constexpr const char* kExprDownloadOnly = "ASI_DownLoad_File_Only";
inline constexpr const char* kExprDescriptionFileName = "exprfile.txt";
// Posted on the default centre once a pack is in the expression folder; its
// object lists the ids of the messages that asked for it.
inline constexpr const char* kNewExpDownloadCompleteNotice = "NewExpDownloadComplete";

class MySingletonExpression : public MySingletonCategory<MySingletonExpression> {
  public:
    bool isHasInResourceOrSandbox(const std::string& name);
    // The resource copy first, then the expression folder's; "NO_Path" when
    // neither holds the file or the name is no plain file name.
    std::string getExpressionPathByName(const std::string& name);

    // A received or shown expression's file is missing. Asked once while a
    // pack is on its way or has come: a row drawn again and again does not
    // ask again; the ids that asked are told when the pack is there.
    void updateExprfilePassive(const std::string& expressionId, const std::string& name);
    // The user asked the expression panel to update.
    void updateExprfileDriving(const std::string& name);
    void downLoadExprfileFrist();
    // The server's answer to one of the three requests.
    void JsonDownloadExprfileNotice(const foundation::Json& answer);
    // The download step: fetches the pack's description from the address,
    // then every picture it names that the app lacks (from the category's
    // "suburl", which must lie on the description's own server), into the
    // expression folder; once per pack address while the folder holds its
    // description, again when the user asked to update, and one fetch into
    // the folder at a time. Everything is bounded: the description's size
    // and lines, the pictures' count, names and sizes.
    void beganToDownload(const std::vector<std::string>& urls, const foundation::Json& answer);

    static constexpr std::uintmax_t kMaxDescriptionBytes = 64 * 1024;
    static constexpr std::size_t kMaxCategories = 16;
    static constexpr std::size_t kMaxPackPictures = 256;
    static constexpr std::uintmax_t kMaxPictureBytes = 2 * 1024 * 1024;

    // The picture redrawn at its own size into a fresh bitmap.
    ui::Image normalize(const ui::Image& image) const;

  private:
    void requestExprfile(const char* action, const std::string& id, const std::string& name);
    struct PackFetch;
    void fetchPackPictures(const std::shared_ptr<PackFetch>& fetch);
    void finishPack(const std::shared_ptr<PackFetch>& fetch, bool ok);

    std::mutex exprMutex_;
    bool passiveAsked_ = false;                // guarded by exprMutex_
    std::vector<std::string> waitingMessages_;  // guarded by exprMutex_
    std::set<std::string> packsFetched_;        // guarded by exprMutex_
    std::set<std::string> askedNames_;          // guarded by exprMutex_
};
