/*
 * Carries out the short-process calls by forwarding them to a JSON-RPC client, handing over the
 * caller's reply by move. Arguments are not checked here and no state is kept between calls beyond
 * the client pointer. Callers get the object from the factory at the end and see only the abstract
 * interface.
 */
#include "processes/ProcessServer.h"

#include "net/JsonRpcMethods.h"

namespace processes {

using foundation::Json;

namespace {

class JsonRpcProcessServer final : public ProcessServer {
  public:
    explicit JsonRpcProcessServer(std::shared_ptr<JsonRpcMethods> client) : client_(std::move(client)) {}

    void catalogue(Reply reply) override { c().TDJsonShortProDictionary(std::move(reply)); }
    void updateFavourite(const std::string& spId, const std::string& favOper, Reply reply) override {
        c().TDJsonUpdateFavStateById(spId, favOper, std::move(reply));
    }
    void processConfig(const std::string& spId, Reply reply) override {
        c().TDJsonGetShortProDetailById(spId, std::move(reply));
    }
    void myProcesses(const std::string& page, const std::string& tag, Reply reply) override {
        c().TDJsonQueryMyShortProListByPageNo(page, tag, std::move(reply));
    }
    void processDetail(const std::string& sid, Reply reply) override {
        c().TDJsonQueryShortProAllInfoBySpId(sid, std::move(reply));
    }
    void retreat(const std::string& sid, const std::string& reason, Reply reply) override {
        c().TDJsonRetreatShortProBySpId(sid, reason, std::move(reply));
    }
    // All four values are strings, so swapping two would still compile; keep their order in step
    // with the forwarded call.
    void endProcess(const std::string& sid, const std::string& level, const std::string& rateUser,
                    const std::string& score, Reply reply) override {
        c().TDJsonEndShortProBySpId(sid, level, rateUser, score, std::move(reply));
    }
    void urge(const std::string& sid, const std::string& mobile, Reply reply) override {
        // Packs both values into one object: sid "7" and mobile "138" become {"sid": "7",
        // "user_id": "138"}.
        c().TDJsonShortProRemind(Json{{"sid", sid}, {"user_id", mobile}}, std::move(reply));
    }
    void evaluationLevels(const Json& query, Reply reply) override {
        c().TDJsonQueryEndCaseRateList(query, std::move(reply));
    }
    void flowTrack(const std::string& sid, Reply reply) override {
        c().TDJsonShortProFlowList(sid, std::move(reply));
    }

  private:
    // The shared client may be replaced at start-up after a screen was made.
    JsonRpcMethods& c() const { return client_ ? *client_ : JsonRpcMethods::instance(); }
    // Null means the shared instance is looked up again on each call; otherwise this pointer keeps
    // the given client alive.
    std::shared_ptr<JsonRpcMethods> client_;
};

}  // namespace

// A null client is stored as null, not resolved here, which would pin one instance.
std::shared_ptr<ProcessServer> ProcessServer::jsonRpc(std::shared_ptr<JsonRpcMethods> client) {
    return std::make_shared<JsonRpcProcessServer>(std::move(client));
}

}  // namespace processes
