#pragma once
// Animated-expression files: found by name in the app's resources or the
// expression folder, and the server requests for the expression package.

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

class MySingletonExpression : public MySingletonCategory<MySingletonExpression> {
  public:
    bool isHasInResourceOrSandbox(const std::string& name);
    // The resource copy first, then the expression folder's; "NO_Path" when
    // neither holds the file or the name is no plain file name.
    std::string getExpressionPathByName(const std::string& name);

    // A received or shown expression's file is missing.
    void updateExprfilePassive(const std::string& expressionId, const std::string& name);
    // The user asked the expression panel to update.
    void updateExprfileDriving(const std::string& name);
    void downLoadExprfileFrist();
    // The server's answer to one of the three requests.
    void JsonDownloadExprfileNotice(const foundation::Json& answer);
    // The download step: the address of the expression description and the
    // answer. Nothing is fetched here.
    void beganToDownload(const std::vector<std::string>& urls, const foundation::Json& answer);

    // The picture redrawn at its own size into a fresh bitmap.
    ui::Image normalize(const ui::Image& image) const;

  private:
    void requestExprfile(const char* action, const std::string& id, const std::string& name);
};
