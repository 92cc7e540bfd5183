#pragma once
// The server calls of the short-process screens (spservice and the
// evaluation query). The app's own go through the shared JsonRpcMethods,
// whose completions arrive on the main queue; tests hand the screens a fake
// or a client of a devserver.

#include <functional>
#include <memory>
#include <string>

#include "platform/foundation/Json.h"
#include "platform/foundation/Result.h"

class JsonRpcMethods;

namespace processes {

class ProcessServer {
  public:
    // (reply or null, error or ok)
    using Reply = std::function<void(const foundation::Json& reply, const foundation::Status& error)>;
    virtual ~ProcessServer() = default;

    virtual void catalogue(Reply reply) = 0;                                    // findAllCatAndSp
    virtual void updateFavourite(const std::string& spId, const std::string& favOper,
                                 Reply reply) = 0;                               // favOper
    virtual void processConfig(const std::string& spId, Reply reply) = 0;        // querySpConfig
    virtual void myProcesses(const std::string& page, const std::string& tag,
                             Reply reply) = 0;                                   // queryMySpInfoList
    virtual void processDetail(const std::string& sid, Reply reply) = 0;         // querySpInfo
    virtual void retreat(const std::string& sid, const std::string& reason, Reply reply) = 0;
    virtual void endProcess(const std::string& sid, const std::string& level,
                            const std::string& rateUser, const std::string& score,
                            Reply reply) = 0;                                    // endSpInfo
    virtual void urge(const std::string& sid, const std::string& mobile, Reply reply) = 0;
    virtual void evaluationLevels(const foundation::Json& query, Reply reply) = 0;
    virtual void flowTrack(const std::string& sid, Reply reply) = 0;             // queryShortFlowTrack

    // The calls of `client`; null: the shared client of the moment.
    static std::shared_ptr<ProcessServer> jsonRpc(std::shared_ptr<JsonRpcMethods> client = nullptr);
};

}  // namespace processes
