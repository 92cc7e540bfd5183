#include "tools/devserver/ForumService.h"

#include <httplib.h>

#include <algorithm>
#include <cstdio>
#include <vector>

#include "platform/foundation/Uuid.h"
#include "tools/devserver/BusinessDocument.h"
#include "tools/devserver/Rpc.h"
#include "tools/devserver/TextField.h"
#include "tools/devserver/WireText.h"

namespace devserver {

using foundation::Json;
using namespace business;

namespace {

constexpr const char* kForum = "knowledgeCommunity";
constexpr const char* kNoticePrefix = "m1_extend_msg@@@kovara-vesko@@@v1.0";

// Comment kinds as the forum calls them: what `type` lists and adds, what
// deletes, what praises.
constexpr const char* kAnswer = "7";
constexpr const char* kAnswerComment = "9";
constexpr const char* kTalkComment = "5";

// A notice to send once the state's lock is let go.
struct Notice {
    std::string mobile;
    std::string body;
};

struct ForumCall {
    const RestCall& call;
    const Accounts& accounts;
    std::vector<Notice>& notices;
    const std::string& baseUrl;
    std::string phone() const { return textField(call.body, "phone_no"); }
    std::string field(const char* name) const { return textField(call.body, name); }
};

using ForumHandler = std::function<Json(const ForumCall&, Json& data)>;

bool isDecimal(std::string_view text, std::size_t maxDigits) {
    return !text.empty() && text.size() <= maxDigits &&
           std::all_of(text.begin(), text.end(), [](char c) { return c >= '0' && c <= '9'; });
}

std::string nameOf(const Accounts& accounts, const std::string& mobile) {
    const Account* account = accounts.findByMobile(mobile);
    return account ? account->nickname : mobile;
}

std::string deptOf(const Accounts& accounts, const std::string& mobile) {
    const Account* account = accounts.findByMobile(mobile);
    return account && account->profile.is_object() ? textField(account->profile, "department")
                                                   : std::string();
}

std::string roleOf(const Accounts& accounts, const std::string& mobile) {
    const Account* account = accounts.findByMobile(mobile);
    return account ? forumRole(*account) : "1";
}

bool contains(const Json& list, const std::string& text) {
    return list.is_array() && std::find(list.begin(), list.end(), Json(text)) != list.end();
}

void addOnce(Json& list, const std::string& text) {
    if (!list.is_array())
        list = Json::array();
    if (!contains(list, text))
        list.push_back(text);
}

// The two square questions every fresh state starts with: a featured one
// whose reading costs 5 e-coins, with its chosen answer and a second one,
// and an ordinary one with one answer.
void seedSquare(Json& data) {
    if (data.value("squareSeeded", false))
        return;
    data["squareSeeded"] = true;
    Json& square = collection(data, "square");
    Json& comments = collection(data, "comments");
    auto answer = [&](const char* question, const char* phone, const char* text,
                      const char* anonymous, const char* date) {
        comments.push_back({{"COMMENT_ID", nextId(data, "comment", "C")},
                            {"TALK_ID", question},
                            {"TYPE", kAnswer},
                            {"CONTENT", text},
                            {"PHONE_NO", phone},
                            {"IS_ANONYMITY", anonymous},
                            {"CREATE_TIME", date},
                            {"PRAISE", Json::array()}});
    };
    // Ids from the same counter as published questions, which follow them.
    const std::string featured = nextId(data, "square", "SQ");  // "SQ1"
    square.push_back({{"QUESTION_ID", featured},
                      {"TYPE", "2"},
                      {"READ_COST", "5"},
                      {"CREATER_PHONE", "13800000003"},
                      {"EDIT_DATE", "2026-01-05 09:30:00"},
                      {"SPECIAL_TAGS", "网络 交换机 环路"},
                      {"QUES_DESC", "园区网络频繁掉线，交换机日志里全是环路告警，怎样快速定位环路？"},
                      {"camera", Json::array()},
                      {"voices", Json::array()},
                      {"scanCodes", Json::array()},
                      {"READERS", Json::array()}});
    answer(featured.c_str(), "13800000002",
           "先在核心交换机上看MAC地址漂移告警，找到漂移的端口；再逐级关闭下联端口，"
           "告警消失的那一路就是环路所在。长期办法是全网开启生成树并在接入口配置环路检测。",
           "0", "2026-01-05 10:02:00");
    answer(featured.c_str(), "13800000004", "接入交换机上开启 loopback-detection，出现环路的端口会被自动关闭。",
           "0", "2026-01-05 11:20:00");
    const std::string ordinary = nextId(data, "square", "SQ");  // "SQ2"
    square.push_back({{"QUESTION_ID", ordinary},
                      {"TYPE", "1"},
                      {"READ_COST", "0"},
                      {"CREATER_PHONE", "13800000001"},
                      {"EDIT_DATE", "2026-01-06 14:00:00"},
                      {"SPECIAL_TAGS", "终端 视频会议"},
                      {"QUES_DESC", "视频会议终端开机后一直提示注册失败，应该先检查哪些配置？"},
                      {"camera", Json::array()},
                      {"voices", Json::array()},
                      {"scanCodes", Json::array()},
                      {"READERS", Json::array()}});
    answer(ordinary.c_str(), "13800000004", "先核对注册服务器地址和账号密码，再看终端的网络能否到达服务器的5060端口。",
           "0", "2026-01-06 15:10:00");
}

std::size_t countOf(const Json& comments, const std::string& id, const char* type) {
    return static_cast<std::size_t>(std::count_if(comments.begin(), comments.end(), [&](const Json& c) {
        return c.value("TALK_ID", "") == id && c.value("TYPE", "") == type;
    }));
}

// Whether `phone` has answered the square question `id`.
bool hasAnswered(Json& data, const std::string& phone, const std::string& id) {
    const Json& comments = collection(data, "comments");
    return std::any_of(comments.begin(), comments.end(), [&](const Json& c) {
        return c.value("TALK_ID", "") == id && c.value("TYPE", "") == kAnswer &&
               c.value("PHONE_NO", "") == phone;
    });
}

// The asker and those who answered read a featured question free; everyone
// else once paid for.
bool hasRead(Json& data, const std::string& phone, const Json& question) {
    const std::string id = question.value("QUESTION_ID", "");
    return question.value("TYPE", "") != "2" || question.value("CREATER_PHONE", "") == phone ||
           contains(object(data, "squareReads").value(phone, Json::array()), id) ||
           hasAnswered(data, phone, id);
}

// A square question as the list and the detail answer it, for `phone`.
Json squareRow(Json& data, const Accounts& accounts, const Json& question, const std::string& phone) {
    const std::string id = question.value("QUESTION_ID", "");
    const Json& comments = collection(data, "comments");
    std::string answerer;
    for (auto it = comments.rbegin(); it != comments.rend(); ++it) {
        if ((*it).value("TALK_ID", "") == id && (*it).value("TYPE", "") == kAnswer) {
            answerer = (*it).value("IS_ANONYMITY", "0") == "0"
                           ? nameOf(accounts, (*it).value("PHONE_NO", ""))
                           : "匿名用户";
            break;
        }
    }
    Json row = question;
    row.erase("READERS");
    row.erase("CREATER_PHONE");
    row["CREATER"] = nameOf(accounts, question.value("CREATER_PHONE", ""));
    row["READ_RECODE"] = hasRead(data, phone, question) ? "1" : "0";
    row["READ_COUNT"] = std::to_string(question.value("READERS", Json::array()).size());
    row["ANSWER_COUNT"] = std::to_string(countOf(comments, id, kAnswer));
    row["ANSWER_MAN"] = answerer;
    return row;
}

// An answer or comment as the lists answer it, for `phone`. An anonymous
// writer stays unknown to everyone else: no name, department or number.
Json commentRow(const Json& data, const Accounts& accounts, const Json& record,
                const std::string& phone) {
    const std::string writer = record.value("PHONE_NO", "");
    const bool hidden = record.value("IS_ANONYMITY", "0") != "0" && writer != phone;
    const Json praise = record.value("PRAISE", Json::array());
    const Json& comments = data["comments"];
    return {{"COMMENT_ID", record.value("COMMENT_ID", "")},
            {"COMMENT_DESC", record.value("CONTENT", "")},
            {"IS_ANONYMITY", record.value("IS_ANONYMITY", "0")},
            {"PHONE_NO", hidden ? "" : writer},
            {"COMMENTATOR_NAME", hidden ? "" : nameOf(accounts, writer)},
            {"DEPT", hidden ? "" : deptOf(accounts, writer)},
            {"ROLE_TYPE", hidden ? "" : roleOf(accounts, writer)},
            {"CREATE_DATE", record.value("CREATE_TIME", "")},
            {"COMMENT_COUNT",
             std::to_string(countOf(comments, record.value("COMMENT_ID", ""), kAnswerComment))},
            {"PRAISE_COUNT", std::to_string(praise.size())},
            {"IS_PRAISED", contains(praise, phone) ? "1" : "0"},
            {"OPR_TYPE", record.value("TYPE", "")}};
}

constexpr std::size_t kMaxTalkPictures = 9;
constexpr std::size_t kTalkPreviews = 3;

// A talk post as the lists and the detail answer it, for `phone`: who wrote
// it (hidden from others when anonymous), whether the caller likes it, the
// counts and the first comments.
Json talkRow(const Json& data, const Accounts& accounts, const Json& talk, const std::string& phone) {
    const std::string id = talk.value("THEME_ID", "");
    const std::string writer = talk.value("PHONE_NO", "");
    const bool hidden = talk.value("IS_ANONYMITY", "0") != "0" && writer != phone;
    const Json praise = talk.value("PRAISE", Json::array());
    Json previews = Json::array();
    std::size_t comments = 0;
    static const Json kNone = Json::array();
    const auto all = data.find("comments");
    const Json& list = all != data.end() && all->is_array() ? *all : kNone;
    for (const Json& c : list) {
        if (c.value("TALK_ID", "") != id || c.value("TYPE", "") != kTalkComment)
            continue;
        if (++comments > kTalkPreviews)
            continue;
        const bool anonymous = c.value("IS_ANONYMITY", "0") != "0";
        previews.push_back({{"COMMENT_NAME",
                             anonymous ? "匿名用户" : nameOf(accounts, c.value("PHONE_NO", ""))},
                            {"COMMENT_DESC", c.value("CONTENT", "")}});
    }
    return {{"THEME_ID", id},
            {"PHONE_NO", hidden ? "" : writer},
            {"ISSUER_NAME", hidden ? "匿名用户" : nameOf(accounts, writer)},
            {"ISSUER_DEPT", hidden ? "" : deptOf(accounts, writer)},
            {"IS_ANONYMITY", talk.value("IS_ANONYMITY", "0")},
            {"TALK_DESC", talk.value("CONTENT", "")},
            {"PIC_URL", talk.value("PIC_URL", Json::array())},
            {"CREATE_DATE", talk.value("CREATE_TIME", "")},
            {"TYPE", contains(praise, phone) ? "1" : "0"},
            {"PRAISE_COUNT", std::to_string(praise.size())},
            {"COMMENT_COUNT", std::to_string(comments)},
            {"COMMENT", previews}};
}

// Newest first; only `owner`'s when given.
Json talkRows(Json& data, const Accounts& accounts, const std::string& phone,
              const std::string& owner) {
    Json rows = Json::array();
    const Json& talks = collection(data, "talks");
    for (auto it = talks.rbegin(); it != talks.rend(); ++it) {
        if (owner.empty() || it->value("PHONE_NO", "") == owner)
            rows.push_back(talkRow(data, accounts, *it, phone));
    }
    return rows;
}

// A post's pictures: at most nine pairs of addresses of the file server's
// downloads; anything else is refused whole.
std::optional<Json> talkPictures(const Json& body, const std::string& baseUrl) {
    const auto it = body.find("pic_url");
    if (it == body.end())
        return Json::array();
    if (!it->is_array() || it->size() > kMaxTalkPictures)
        return std::nullopt;
    const std::string files = baseUrl + "dfs/download/M00/";
    Json pictures = Json::array();
    for (const Json& pair : *it) {
        if (!pair.is_object())
            return std::nullopt;
        Json kept = Json::object();
        for (const char* key : {"thumbnail", "original"}) {
            const auto address = pair.find(key);
            if (address == pair.end() || !address->is_string())
                return std::nullopt;
            const std::string text = address->get<std::string>();
            if (!text.starts_with(files) || text.size() == files.size() || text.size() > 512 ||
                text.find("..") != std::string::npos)
                return std::nullopt;
            kept[key] = text;
        }
        pictures.push_back(std::move(kept));
    }
    return pictures;
}

int balanceOf(Json& data, const std::string& phone) {
    const Json& coins = object(data, "ecoins");
    const auto it = coins.find(phone);
    return it != coins.end() && it->is_number_integer() ? it->get<int>() : kForumStartingECoins;
}

void sendNotices(const ServerContext& context, const Accounts& accounts,
                 const std::vector<Notice>& notices) {
    const std::string& domain = context.config.xmppDomain;
    for (const Notice& notice : notices) {
        const Account* account = accounts.findByMobile(notice.mobile);
        if (!account || !context.prosody.configured())
            continue;
        auto sent = context.prosody.send(OutgoingMessage{
            "900@" + domain, account->username + "@" + domain, "chat",
            foundation::newUuidString(), notice.body, ""});
        if (!sent.isOk())
            std::fprintf(stderr, "devserver: comment notice to %s: %s\n", notice.mobile.c_str(),
                         sent.message().c_str());
    }
}

}  // namespace

std::string forumRole(const Account& account) {
    const Json& profile = account.profile;
    if (!profile.is_object())
        return "1";
    if (textField(profile, "isAdmin") == "1")
        return "3";
    return textField(profile, "is_expert") == "Y" ? "2" : "1";
}

std::string commentNoticeBody(std::string_view noticeType, std::string_view trashId) {
    return std::string(kNoticePrefix) + "|||type=1005|||subtype=5|||notice_type=" +
           std::string(noticeType) + "|||trash_id=" + std::string(trashId);
}

void addForumMethods(RestTable& table, ServerContext& context) {
    auto method = [&table, &context](const char* name, ForumHandler handler) {
        table.add(kForum, name, RestTable::Token::kRequired,
                  [&context, handler = std::move(handler)](const RestCall& call) {
                      const auto accounts = context.accounts.snapshot();
                      std::vector<Notice> notices;
                      Json reply = context.business.update([&](Json& data) {
                          seedSquare(data);
                          return handler(ForumCall{call, *accounts, notices, context.baseUrl}, data);
                      });
                      sendNotices(context, *accounts, notices);
                      return reply;
                  });
    };

    // ----- The question square -----
    method("qrySquareQuestionList", [](const ForumCall& c, Json& data) {
        const std::string search = c.field("ques_desc");
        const std::string type = c.field("type");
        std::vector<Json> rows;
        const Json& square = collection(data, "square");
        // Newest first: later questions were published later.
        for (auto it = square.rbegin(); it != square.rend(); ++it) {
            if (search.empty() || it->value("QUES_DESC", "").find(search) != std::string::npos ||
                it->value("SPECIAL_TAGS", "").find(search) != std::string::npos)
                rows.push_back(squareRow(data, c.accounts, *it, c.phone()));
        }
        if (type == "1") {
            auto heat = [](const Json& row) {
                return std::stoi(row.value("ANSWER_COUNT", "0")) * 10 +
                       std::stoi(row.value("READ_COUNT", "0"));
            };
            std::stable_sort(rows.begin(), rows.end(),
                             [&](const Json& a, const Json& b) { return heat(a) > heat(b); });
        }
        // `start` is the page number, counted from 1.
        return ok({{"que_list", page(Json(rows), std::max(number(c.call.body, "start", 1), 1),
                                     std::clamp(number(c.call.body, "row", 10), 1, 50))}});
    });
    method("qryQuestionOfSquare", [](const ForumCall& c, Json& data) {
        if (auto name = lacking(c.call.body, {"question_id"}))
            return missing(*name);
        Json* question = findById(collection(data, "square"), "QUESTION_ID", c.field("question_id"));
        if (!question)
            return fail("1", "问题不存在");
        // A featured question counts its reader when paid for, not when looked at.
        if (hasRead(data, c.phone(), *question))
            addOnce((*question)["READERS"], c.phone());
        return ok({{"question", Json::array({squareRow(data, c.accounts, *question, c.phone())})}});
    });
    method("selectDorviCount", [](const ForumCall& c, Json& data) {
        return ok({{"dorvi_count", std::to_string(balanceOf(data, c.phone()))}});
    });
    method("ECoinUpdate", [](const ForumCall& c, Json& data) {
        if (auto name = lacking(c.call.body, {"type", "num", "theme_id"}))
            return missing(*name);
        const std::string num = c.field("num");
        const bool spend = num.starts_with('-');
        const std::string digits = spend ? num.substr(1) : num;
        if (!isDecimal(digits, 6))
            return missing("num");
        const int amount = std::stoi(digits) * (spend ? -1 : 1);
        const std::string phone = c.phone();
        Json* question = nullptr;
        if (c.field("type") == "8") {
            // A reading charge: once per reader and question, at the
            // question's own price.
            question = findById(collection(data, "square"), "QUESTION_ID", c.field("theme_id"));
            if (!question || question->value("TYPE", "") != "2")
                return fail("1", "问题不存在或无需付费");
            if (hasRead(data, phone, *question))
                return ok({{"dorvi_count", std::to_string(balanceOf(data, phone))}});
            if (amount != -std::stoi(question->value("READ_COST", "0")))
                return fail("3", "扣减数目与阅读费用不符");
        }
        const int balance = balanceOf(data, phone);
        if (balance + amount < 0)
            return fail("2", "E币不足");
        object(data, "ecoins")[phone] = balance + amount;
        if (question) {
            Json& reads = object(data, "squareReads")[phone];
            addOnce(reads, c.field("theme_id"));
            addOnce((*question)["READERS"], phone);
        }
        return ok({{"dorvi_count", std::to_string(balance + amount)}});
    });

    // ----- Answers and comments -----
    method("qryCommentList", [](const ForumCall& c, Json& data) {
        if (auto name = lacking(c.call.body, {"trash_id", "type"}))
            return missing(*name);
        Json rows = Json::array();
        for (const Json& comment : collection(data, "comments")) {
            if (comment.value("TALK_ID", "") == c.field("trash_id") &&
                comment.value("TYPE", "") == c.field("type"))
                rows.push_back(commentRow(data, c.accounts, comment, c.phone()));
        }
        return ok({{"comment_list", page(rows, std::max(number(c.call.body, "start", 1), 1),
                                         std::clamp(number(c.call.body, "row", 10), 1, 50))}});
    });
    method("addComments", [](const ForumCall& c, Json& data) {
        if (auto name = lacking(c.call.body, {"content", "talk_id", "type"}))
            return missing(*name);
        const std::string type = c.field("type");
        const std::string target = c.field("talk_id");
        std::string owner;  // who hears of the comment
        if (type == kAnswer) {
            const Json* question = findById(collection(data, "square"), "QUESTION_ID", target);
            if (!question)
                return fail("1", "问题不存在");
            if (question->value("TYPE", "") == "2")
                return fail("3", "精选问题不再接受回答");
        } else if (type == kAnswerComment) {
            const Json* answer = findById(collection(data, "comments"), "COMMENT_ID", target);
            if (!answer || answer->value("TYPE", "") != kAnswer)
                return fail("1", "回答不存在");
            owner = answer->value("PHONE_NO", "");
        } else if (type == kTalkComment) {
            const Json* talk = findById(collection(data, "talks"), "THEME_ID", target);
            if (!talk)
                return fail("1", "帖子不存在");
            owner = talk->value("PHONE_NO", "");
        } else {
            return missing("type");
        }
        const std::string anonymous = c.field("is_anonymity") == "1" ? "1" : "0";
        collection(data, "comments")
            .push_back({{"COMMENT_ID", nextId(data, "comment", "C")},
                        {"TALK_ID", target},
                        {"TYPE", type},
                        {"CONTENT", c.field("content")},
                        {"PHONE_NO", c.phone()},
                        {"IS_ANONYMITY", anonymous},
                        {"CREATE_TIME", now()},
                        {"PRAISE", Json::array()}});
        if (!owner.empty() && owner != c.phone())
            c.notices.push_back({owner, commentNoticeBody(type, target)});
        return ok();
    });
    method("delComment", [](const ForumCall& c, Json& data) {
        if (auto name = lacking(c.call.body, {"comment_id", "type"}))
            return missing(*name);
        // 10 an answer, 11 a comment of an answer, 13 a comment of a post.
        const std::string type = c.field("type");
        const char* kind = type == "10"   ? kAnswer
                           : type == "11" ? kAnswerComment
                           : type == "13" ? kTalkComment
                                          : nullptr;
        if (!kind)
            return missing("type");
        Json& comments = collection(data, "comments");
        const std::string id = c.field("comment_id");
        Json* comment = findById(comments, "COMMENT_ID", id);
        if (!comment || comment->value("TYPE", "") != kind)
            return fail("1", "评论不存在");
        if (comment->value("PHONE_NO", "") != c.phone())
            return fail("2", "不是您的评论");
        // An answer takes its comments with it.
        comments.erase(std::remove_if(comments.begin(), comments.end(),
                                      [&](const Json& x) {
                                          return x.value("COMMENT_ID", "") == id ||
                                                 (std::string(kind) == kAnswer &&
                                                  x.value("TALK_ID", "") == id &&
                                                  x.value("TYPE", "") == kAnswerComment);
                                      }),
                       comments.end());
        return ok();
    });
    method("setAndCancelPraise", [](const ForumCall& c, Json& data) {
        if (auto name = lacking(c.call.body, {"theme_id", "status", "type"}))
            return missing(*name);
        // 3 a talk post, 6 an answer or a comment of one.
        Json* target = nullptr;
        if (c.field("type") == "3")
            target = findById(collection(data, "talks"), "THEME_ID", c.field("theme_id"));
        else if (c.field("type") == "6")
            target = findById(collection(data, "comments"), "COMMENT_ID", c.field("theme_id"));
        else
            return missing("type");
        if (!target)
            return fail("1", "内容不存在");
        Json& praise = (*target)["PRAISE"];
        if (!praise.is_array())
            praise = Json::array();
        const Json me = c.phone();
        praise.erase(std::remove(praise.begin(), praise.end(), me), praise.end());
        if (c.field("status") == "1")
            praise.push_back(me);
        return ok();
    });
    method("comcountPraisecount", [](const ForumCall& c, Json& data) {
        if (auto name = lacking(c.call.body, {"comment_id"}))
            return missing(*name);
        const std::string id = c.field("comment_id");
        const Json* answer = findById(collection(data, "comments"), "COMMENT_ID", id);
        if (!answer)
            return fail("1", "回答不存在");
        const Json praise = answer->value("PRAISE", Json::array());
        return ok({{"comcountPraisecount",
                    {{"COMCOUNT", std::to_string(countOf(data["comments"], id, kAnswerComment))},
                     {"PRAISECOUNT", std::to_string(praise.size())},
                     {"ISPRAISE", contains(praise, c.phone()) ? "1" : "0"}}}});
    });

    // ----- The caller's own answers and comments (the community page) -----
    // Newest first, as the comment list's rows, each with what it was
    // written on: an answer its `QUESTION_ID`, a comment the `TALK_ID` of
    // the post ("5") or the answer ("9") under `OPR_TYPE`.
    auto ownEntries = [](const ForumCall& c, Json& data, std::initializer_list<const char*> kinds) {
        std::vector<Json> rows;
        const Json& comments = collection(data, "comments");
        for (auto it = comments.rbegin(); it != comments.rend(); ++it) {
            const std::string kind = it->value("TYPE", "");
            if (it->value("PHONE_NO", "") != c.phone() ||
                std::none_of(kinds.begin(), kinds.end(), [&](const char* k) { return kind == k; }))
                continue;
            Json row = commentRow(data, c.accounts, *it, c.phone());
            row["TALK_ID"] = it->value("TALK_ID", "");
            if (kind == kAnswer)
                row["QUESTION_ID"] = it->value("TALK_ID", "");
            rows.push_back(std::move(row));
        }
        // Paged as the user's own posts are.
        return page(Json(rows), std::max(number(c.call.body, "page", 1), 1),
                    std::clamp(number(c.call.body, "page_size", 8), 1, 50));
    };
    method("qryMyAnswerList", [ownEntries](const ForumCall& c, Json& data) {
        return ok({{"answer_list", ownEntries(c, data, {kAnswer})}});
    });
    method("qryMyCommentList", [ownEntries](const ForumCall& c, Json& data) {
        return ok({{"comment_list", ownEntries(c, data, {kTalkComment, kAnswerComment})}});
    });

    // ----- Talk posts (the forum tab) -----
    method("newTrashTalk", [](const ForumCall& c, Json& data) {
        // Pictures without text are a post; nothing at all is not.
        const auto pictures = talkPictures(c.call.body, c.baseUrl);
        if (!pictures)
            return missing("pic_url");
        const std::string content = c.field("content");
        if (content.size() > kMaxTextBytes)
            return missing("content");
        if (content.empty() && pictures->empty())
            return fail("1", "吐槽内容和图片不能同时为空");
        collection(data, "talks")
            .push_back({{"THEME_ID", nextId(data, "talk", "T")},
                        {"PHONE_NO", c.phone()},
                        {"CONTENT", content},
                        {"PIC_URL", *pictures},
                        {"IS_ANONYMITY", c.field("Is_anonymity") == "1" ? "1" : "0"},
                        {"CREATE_TIME", now()},
                        {"PRAISE", Json::array()}});
        return ok();
    });
    method("showTalkList", [](const ForumCall& c, Json& data) {
        return ok({{"showTalkList",
                    page(talkRows(data, c.accounts, c.phone(), ""), std::max(number(c.call.body, "page", 1), 1),
                         std::clamp(number(c.call.body, "page_size", 8), 1, 50))}});
    });
    method("myGossipList", [](const ForumCall& c, Json& data) {
        return ok({{"showMyTalkList", page(talkRows(data, c.accounts, c.phone(), c.phone()),
                                           std::max(number(c.call.body, "page", 1), 1),
                                           std::clamp(number(c.call.body, "page_size", 8), 1, 50))}});
    });
    method("showTalkMoreMessage", [](const ForumCall& c, Json& data) {
        if (auto name = lacking(c.call.body, {"theme_id"}))
            return missing(*name);
        const Json* talk = findById(collection(data, "talks"), "THEME_ID", c.field("theme_id"));
        if (!talk)
            return fail("1", "帖子不存在");
        return ok({{"showTalkMoreMessage", talkRow(data, c.accounts, *talk, c.phone())}});
    });
    method("delTrashTalk", [](const ForumCall& c, Json& data) {
        if (auto name = lacking(c.call.body, {"trash_id"}))
            return missing(*name);
        const std::string id = c.field("trash_id");
        Json& talks = collection(data, "talks");
        const Json* talk = findById(talks, "THEME_ID", id);
        if (!talk)
            return fail("1", "帖子不存在");
        if (talk->value("PHONE_NO", "") != c.phone())
            return fail("2", "不是您的帖子");
        // The post takes its comments with it.
        talks.erase(std::remove_if(talks.begin(), talks.end(),
                                   [&](const Json& t) { return t.value("THEME_ID", "") == id; }),
                    talks.end());
        Json& comments = collection(data, "comments");
        comments.erase(std::remove_if(comments.begin(), comments.end(),
                                      [&](const Json& x) {
                                          return x.value("TALK_ID", "") == id &&
                                                 x.value("TYPE", "") == kTalkComment;
                                      }),
                       comments.end());
        return ok();
    });

    // ----- The community page: sign-in, roles, professions -----
    method("dailySignIn", [](const ForumCall& c, Json& data) {
        const std::string today = chinaDateTime(ServerContext::nowSeconds()).substr(0, 10);
        Json& signIns = object(data, "signIns");
        if (signIns.value(c.phone(), "") == today)
            return fail("2", "今天已经签到过了");
        signIns[c.phone()] = today;
        object(data, "ecoins")[c.phone()] = balanceOf(data, c.phone()) + 5;
        return ok();
    });
    method("qryMyMessOfKnowledge", [](const ForumCall& c, Json& data) {
        const std::string today = chinaDateTime(ServerContext::nowSeconds()).substr(0, 10);
        return ok({{"is_signed", object(data, "signIns").value(c.phone(), "") == today ? "1" : "0"},
                   {"login_name", nameOf(c.accounts, c.phone())},
                   {"role_type", roleOf(c.accounts, c.phone())},
                   {"dorvi_count", std::to_string(balanceOf(data, c.phone()))}});
    });
    method("professionalsOption", [](const ForumCall& c, Json& data) {
        Json professions = Json::array();
        int id = 1;
        for (const char* name : {"网络", "终端", "业务", "传输", "核心网", "无线"})
            professions.push_back({{"PROFESS_ID", std::to_string(id++)}, {"PROFESS_NAME", name}});
        return ok({{"profess_list", professions},
                   {"CHOOSE_PRO_ID", object(data, "professions").value(c.phone(), "")}});
    });
    method("settledProfession", [](const ForumCall& c, Json& data) {
        if (auto name = lacking(c.call.body, {"profession_id"}))
            return missing(*name);
        // Ids of the list, joined with ","; anything else is refused whole.
        const std::string ids = c.field("profession_id");
        std::size_t from = 0;
        while (from <= ids.size()) {
            const std::size_t comma = std::min(ids.find(',', from), ids.size());
            if (!isDecimal(std::string_view(ids).substr(from, comma - from), 3))
                return missing("profession_id");
            from = comma + 1;
        }
        object(data, "professions")[c.phone()] = ids;
        return ok();
    });
}

std::pair<int, Json> publishSquareQuestion(ServerContext& context, const Json& request) {
    if (!request.is_object())
        return {400, rpcReply("1", "wants a JSON object")};
    const std::string creater = textField(request, "creater");
    const std::string desc = textField(request, "desc");
    const std::string type = textField(request, "type") == "2" ? "2" : "1";
    const std::string cost = type == "2" ? textField(request, "cost") : "0";
    if (!context.accounts.snapshot()->findByMobile(creater) || desc.empty() ||
        desc.size() > kMaxTextBytes || !isDecimal(cost, 4) || (type == "2" && cost == "0"))
        return {400, rpcReply("1", "wants creater (a known mobile), desc, type 1/2, cost 1-9999")};
    auto list = [&request](const char* name) {
        const Json value = request.value(name, Json::array());
        return value.is_array() && value.size() <= kMaxListItems ? value : Json::array();
    };
    const Json id = context.business.update([&](Json& data) {
        seedSquare(data);
        const std::string questionId = nextId(data, "square", "SQ");
        collection(data, "square")
            .push_back({{"QUESTION_ID", questionId},
                        {"TYPE", type},
                        {"READ_COST", cost},
                        {"CREATER_PHONE", creater},
                        {"EDIT_DATE", now()},
                        {"SPECIAL_TAGS", textField(request, "tags")},
                        {"QUES_DESC", desc},
                        {"camera", list("camera")},
                        {"voices", list("voices")},
                        {"scanCodes", list("scanCodes")},
                        {"READERS", Json::array()}});
        // A featured question takes no answers once published: it comes
        // with the ones it was chosen for.
        Json& comments = collection(data, "comments");
        for (const Json& given : list("answers")) {
            const std::string phone = given.is_object() ? textField(given, "phone") : "";
            const std::string content = given.is_object() ? textField(given, "content") : "";
            if (!context.accounts.snapshot()->findByMobile(phone) || content.empty() ||
                content.size() > kMaxTextBytes)
                continue;
            comments.push_back({{"COMMENT_ID", nextId(data, "comment", "C")},
                                {"TALK_ID", questionId},
                                {"TYPE", kAnswer},
                                {"CONTENT", content},
                                {"PHONE_NO", phone},
                                {"IS_ANONYMITY", "0"},
                                {"CREATE_TIME", now()},
                                {"PRAISE", Json::array()}});
        }
        return Json(questionId);
    });
    return {200, {{"status", "0"}, {"question_id", id}}};
}

void addForumControlRoutes(httplib::Server& http, ServerContext& context) {
    auto body = [](const httplib::Request& request) {
        return Json::parse(request.body, nullptr, false);
    };
    auto answer = [](httplib::Response& response, int status, const Json& reply) {
        response.status = status;
        response.set_content(reply.dump(), "application/json");
    };
    http.Post("/_control/forum/square", [&context, body, answer](const httplib::Request& request,
                                                                 httplib::Response& response) {
        auto [status, reply] = publishSquareQuestion(context, body(request));
        answer(response, status, reply);
    });
    http.Post("/_control/forum/ecoins", [&context, body, answer](const httplib::Request& request,
                                                                 httplib::Response& response) {
        const Json json = body(request);
        const std::string mobile = json.is_object() ? textField(json, "mobile") : "";
        const std::string count = json.is_object() ? textField(json, "count") : "";
        if (!context.accounts.snapshot()->findByMobile(mobile) || !isDecimal(count, 6))
            return answer(response, 400, rpcReply("1", "wants mobile (known) and count 0-999999"));
        context.business.update([&](Json& data) {
            object(data, "ecoins")[mobile] = std::stoi(count);
            return Json();
        });
        answer(response, 200, rpcReply("0", "成功"));
    });
}

}  // namespace devserver
