#pragma once
// The server calls of the notice and bulletin screens. The app's go through
// the shared JsonRpcMethods (completions on the main queue); tests hand the
// screens a scripted one.

#include <functional>
#include <memory>
#include <string>

#include "platform/foundation/Json.h"
#include "platform/foundation/Result.h"

class JsonRpcMethods;

namespace notices {

class NoticeServer {
  public:
    // (reply or null, error or ok)
    using Callback =
        std::function<void(const foundation::Json& reply, const foundation::Status& error)>;

    virtual ~NoticeServer() = default;

    // questionservice/shownoticeandrole {phone_no, read_status}.
    virtual void noticeList(const std::string& phone, const std::string& readStatus,
                            Callback callback) = 0;
    // questionservice/shownoticeandrole {start_index, end_index}: the older
    // announcement list (`announceList`).
    virtual void announcementList(const std::string& startIndex, const std::string& endIndex,
                                  Callback callback) = 0;
    // questionservice/shownoticemessage {id} (the client adds phone_no).
    virtual void noticeDetail(const std::string& id, Callback callback) = 0;
    // questionservice/insertreadrecode {phone_no, read_id}.
    virtual void insertReadRecord(const std::string& phone, const std::string& id,
                                  Callback callback) = 0;
    // afficheService/qryAllAffiche {start, rows}.
    virtual void bulletinList(const std::string& start, const std::string& rows,
                              Callback callback) = 0;
    // afficheService/saveReadTime {read_time, clean_time}.
    virtual void saveBulletinTime(const std::string& readTime, const std::string& cleanTime,
                                  Callback callback) = 0;

    // The calls of `client`; null: the shared client of the moment.
    static std::shared_ptr<NoticeServer> jsonRpc(std::shared_ptr<JsonRpcMethods> client = nullptr);
};

}  // namespace notices
