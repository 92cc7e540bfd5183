#pragma once
// Where the question drop-down of a question chat gets its question: a
// file per user and question that keeps the server's answer once it came
// (later openings read it without asking), else the server's question
// detail call.

#include <functional>
#include <memory>
#include <optional>
#include <string>

#include "platform/foundation/Json.h"
#include "platform/foundation/Result.h"

class JsonRpcMethods;
class MySingleton;

class QuestionDetailSource {
  public:
    using Reply = std::function<void(const foundation::Json& reply, const foundation::Status&)>;

    virtual ~QuestionDetailSource() = default;
    // The kept detail of the question, when there is one.
    virtual std::optional<foundation::Json> cached(const std::string& questionId) = 0;
    // Asks the server; the reply comes on the main queue.
    virtual void fetch(const std::string& questionId, Reply reply) = 0;
    // Turns a reply's values into texts, as every question screen reads them.
    virtual foundation::Json convert(const foundation::Json& reply) = 0;
    // Keeps the converted detail for later openings.
    virtual foundation::Status keep(const std::string& questionId, const foundation::Json& detail) = 0;
};

// What a question panel hears while its question loads.
struct QuestionDetailLoad {
    std::function<void()> waiting;                       // no kept copy: the request went out
    std::function<void(foundation::Json detail)> shown;  // the kept copy, or the reply as texts
    std::function<void()> failed;                        // no answer, or not status "0"
};

// The server's answer is handed over this long after it came.
inline constexpr double kQuestionReplyDelay = 0.5;

// The kept copy at once; else asks the server and hands its answer over
// kQuestionReplyDelay later, while the panel lives (`panel`: the weak side
// of its ui::Alive handle; the handlers come bound through the same handle).
// An answer is kept for later openings; one that cannot be kept is shown all
// the same.
void loadQuestionDetail(const std::shared_ptr<QuestionDetailSource>& source,
                        const std::string& questionId, std::weak_ptr<const void> panel,
                        QuestionDetailLoad handlers);

// The signed-in user's question folder and the server client (null: the
// app's). A question id that is not a safe file name is neither read from
// nor written to disk.
std::shared_ptr<QuestionDetailSource> makeAppQuestionDetailSource(
    MySingleton& app, std::shared_ptr<JsonRpcMethods> client = nullptr);
