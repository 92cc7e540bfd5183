/*
 * Gets a question's detail from a property list file kept per user and question, or else from the
 * server. The loader at the end drives a source through its steps: look in the cache, fetch,
 * convert the reply, keep it and show it. A cached detail is shown before the loader returns,
 * while a fetched one arrives later on the main queue. The caller's `alive` handle decides whether
 * a late reply still reaches the handlers.
 */
#include "chat/screen/QuestionDetailSource.h"

#include <chrono>
#include <filesystem>

#include "app/MySingleton.h"
#include "net/JsonRpcMethods.h"
#include "platform/foundation/DispatchQueue.h"
#include "platform/foundation/JsonText.h"
#include "platform/foundation/PropertyList.h"
#include "platform/foundation/SafeName.h"

namespace {

class AppQuestionDetailSource : public QuestionDetailSource {
  public:
    AppQuestionDetailSource(MySingleton& app, std::shared_ptr<JsonRpcMethods> client)
        : app_(app), client_(std::move(client)) {}

    // An unusable path, a missing file and content that is not an object all count as not cached,
    // which sends the loader to the server.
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
        // A client passed in takes precedence; without one the shared instance is used.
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
        // Mobile "100" and question "42" give the name "100_42", so users with different numbers
        // don't share files. The join can fail, and both callers check for that.
        return foundation::safeJoin(app_.getTDQuestionDetailDocument(),
                                    app_.getUserMobile() + "_" + questionId);
    }

    // Held by reference, so the app object must outlive this source.
    MySingleton& app_;
    std::shared_ptr<JsonRpcMethods> client_;
};

}  // namespace

std::shared_ptr<QuestionDetailSource> makeAppQuestionDetailSource(
    MySingleton& app, std::shared_ptr<JsonRpcMethods> client) {
    return std::make_shared<AppQuestionDetailSource>(app, std::move(client));
}

void loadQuestionDetail(const std::shared_ptr<QuestionDetailSource>& source,
                        const std::string& questionId, std::weak_ptr<const void> alive,
                        QuestionDetailLoad handlers) {
    // Without a source no handler is called at all, not even `failed`.
    if (!source)
        return;
    if (auto kept = source->cached(questionId)) {
        if (handlers.shown)
            handlers.shown(std::move(*kept));
        return;
    }
    // Has to come before the fetch, which moves `handlers` into its callback.
    if (handlers.waiting)
        handlers.waiting();
    // Held weakly, so a pending request does not keep the source alive.
    std::weak_ptr<QuestionDetailSource> from = source;
    source->fetch(questionId, [from, alive, questionId, handlers = std::move(handlers)](
                                  const foundation::Json& reply, const foundation::Status& status) {
        if (alive.expired())
            return;
        // The reply and status are copied into the delayed block, because the references may no
        // longer be valid once the delay has passed.
        foundation::DispatchQueue::main()->asyncAfter(
            std::chrono::duration_cast<foundation::Clock::Duration>(
                std::chrono::duration<double>(kQuestionReplyDelay)),
            [from, alive, questionId, handlers, reply, status] {
                // Checked again because the screen or the source may have gone during the delay;
                // then the reply is dropped silently.
                auto source = from.lock();
                if (alive.expired() || !source)
                    return;
                // Success needs both a good transport status and the text "0" in the reply; a
                // reply without "status" reads as "" and fails.
                if (!status.isOk() || foundation::jsonMemberTextOr(reply, "status", "") != "0") {
                    if (handlers.failed)
                        handlers.failed();
                    return;
                }
                // Kept before it is shown, since showing moves the detail away. The result of
                // keeping is ignored: a detail that could not be written is still shown.
                foundation::Json detail = source->convert(reply);
                (void)source->keep(questionId, detail);
                if (handlers.shown)
                    handlers.shown(std::move(detail));
            });
    });
}
