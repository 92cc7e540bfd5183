#include "chat/screen/QuestionDetailSource.h"

#include <filesystem>

#include "app/MySingleton.h"
#include "net/JsonRpcMethods.h"
#include "platform/foundation/PropertyList.h"
#include "platform/foundation/SafeName.h"

namespace {

class AppQuestionDetailSource : public QuestionDetailSource {
  public:
    AppQuestionDetailSource(MySingleton& app, std::shared_ptr<JsonRpcMethods> client)
        : app_(app), client_(std::move(client)) {}

    std::optional<foundation::Json> cached(const std::string& questionId) override {
        auto file = path(questionId);
        if (!file || !app_.isExistsAtPath(file->string()))
            return std::nullopt;
        auto read = foundation::PropertyList::readFile(*file);
        if (!read || !read.value().is_object())
            return std::nullopt;  // unreadable: ask the server again
        return std::move(read).value();
    }

    void fetch(const std::string& questionId, Reply reply) override {
        JsonRpcMethods& client = client_ ? *client_ : JsonRpcMethods::instance();
        client.TDJsonGetQuestionDetailById(questionId, std::move(reply));
    }

    foundation::Json convert(const foundation::Json& reply) override {
        return app_.stringValueFormDic(reply);
    }

    foundation::Status keep(const std::string& questionId, const foundation::Json& detail) override {
        auto file = path(questionId);
        if (!file)
            return file.status();
        return foundation::PropertyList::writeFile(*file, detail);
    }

  private:
    // "<mobile>_<question id>" in the user's question folder.
    foundation::Result<std::filesystem::path> path(const std::string& questionId) {
        return foundation::safeJoin(app_.getTDQuestionDetailDocument(),
                                    app_.getUserMobile() + "_" + questionId);
    }

    MySingleton& app_;
    std::shared_ptr<JsonRpcMethods> client_;
};

}  // namespace

std::shared_ptr<QuestionDetailSource> makeAppQuestionDetailSource(
    MySingleton& app, std::shared_ptr<JsonRpcMethods> client) {
    return std::make_shared<AppQuestionDetailSource>(app, std::move(client));
}
