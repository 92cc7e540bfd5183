/*
 * Turns the notice and bulletin calls into requests on a JSON-RPC client. Each method packs its
 * string arguments in the form that request takes and moves the callback on, so replies and errors
 * reach the caller straight from the client, unchecked here. The only state is an optional client;
 * client() picks the target anew on every call.
 */
#include "notices/NoticeServer.h"

#include "net/JsonRpcMethods.h"

namespace notices {

namespace {

class JsonRpcNoticeServer final : public NoticeServer {
  public:
    explicit JsonRpcNoticeServer(std::shared_ptr<JsonRpcMethods> client)
        : client_(std::move(client)) {}

    void noticeList(const std::string& phone, const std::string& readStatus,
                    Callback callback) override {
        client().TDJsonNoticeLists({{"phone_no", phone}, {"read_status", readStatus}},
                                   std::move(callback));
    }
    // Shares its request with noticeList; only the keys differ, a start and end index here against
    // a phone number and read status there.
    void announcementList(const std::string& startIndex, const std::string& endIndex,
                          Callback callback) override {
        client().TDJsonNoticeLists({{"start_index", startIndex}, {"end_index", endIndex}},
                                   std::move(callback));
    }
    void noticeDetail(const std::string& id, Callback callback) override {
        client().TDJsonNoticeDetails({{"id", id}}, std::move(callback));
    }
    // The notice's id travels as read_id here, but as id in noticeDetail.
    void insertReadRecord(const std::string& phone, const std::string& id,
                          Callback callback) override {
        client().TDJsonNOticeChangeStatus({{"phone_no", phone}, {"read_id", id}},
                                          std::move(callback));
    }
    void bulletinList(const std::string& start, const std::string& rows,
                      Callback callback) override {
        client().TDBulletinList(start, rows, std::move(callback));
    }
    void saveBulletinTime(const std::string& readTime, const std::string& cleanTime,
                          Callback callback) override {
        client().TDSaveBulletinListTime(readTime, cleanTime, std::move(callback));
    }

  private:
    // The shared client may be replaced at start-up after a screen was made.
    JsonRpcMethods& client() const { return client_ ? *client_ : JsonRpcMethods::instance(); }

    // Null is a valid value and means the shared instance; a client passed in is kept alive by
    // this pointer.
    std::shared_ptr<JsonRpcMethods> client_;
};

}  // namespace

// A null client is stored as null, not resolved here, so a server made early still follows a later
// replacement.
std::shared_ptr<NoticeServer> NoticeServer::jsonRpc(std::shared_ptr<JsonRpcMethods> client) {
    return std::make_shared<JsonRpcNoticeServer>(std::move(client));
}

}  // namespace notices
