// Any JSON as the server's reply to the work-item screens: the question
// lists, a question's detail, rating and trails; the process catalogue,
// status, actions and trail; the business list and track; a project's
// detail, tasks and feedback; the community's square, forum, user page and
// details; the notices, their detail and the bulletins. Every call a screen
// makes is answered at once with the reply. The first byte picks the
// screens, the rest is the reply as the server client parses it. Nothing
// may throw, crash or leave a waiting view up.

#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <string_view>

#include "app/testing/AppTestEnvironment.h"
#include "business/BusinessServer.h"
#include "business/list/TDBusinessListViewController.h"
#include "business/track/TDBusHistoryViewController.h"
#include "community/CommunityContext.h"
#include "community/CommunityServer.h"
#include "community/detail/TDSQuareDetailViewController.h"
#include "community/forum/TalkListScreen.h"
#include "community/me/TDMyInfoViewController.h"
#include "community/square/TDSquareListViewController.h"
#include "notices/NoticeServer.h"
#include "notices/TDBulletinListViewController.h"
#include "notices/TDNoticeDetailViewController.h"
#include "notices/TDNoticeListViewController.h"
#include "platform/foundation/BoundedJson.h"
#include "platform/foundation/NotificationCenter.h"
#include "platform/ui/NavigationController.h"
#include "platform/ui/Window.h"
#include "platform/ui/testing/UiTestEnvironment.h"
#include "processes/ProcessServer.h"
#include "processes/actions/TDShortProFlowViewController.h"
#include "processes/actions/TDShortProIMProcess.h"
#include "processes/catalogue/TDCreateShortProViewController.h"
#include "processes/status/TDShortProStatusViewController.h"
#include "projects/ProjectContext.h"
#include "projects/ProjectServer.h"
#include "projects/detail/TDItemDetailViewController.h"
#include "projects/feedback/TDFeedbackListViewController.h"
#include "projects/tasks/TDTaskListViewController.h"
#include "questions/chat/QuestionChatServer.h"
#include "questions/chat/TDExpertFlowViewController.h"
#include "questions/chat/TDQuestionFlowViewController.h"
#include "questions/detail/TDQuestionDetailViewController.h"
#include "questions/lists/QuestionListServer.h"
#include "questions/lists/TDQueAndShortContentView.h"
#include "questions/lists/TDShortProCell.h"

namespace {

using foundation::Json;
using foundation::Status;
using Reply = std::function<void(const Json&, const Status&)>;

constexpr const char* kOwnMobile = "13800000003";

// The services on a private folder, the toolkit on a virtual clock and a
// centre, made once.
struct World {
    AppTestEnvironment env;
    ui::testing::UiTestEnvironment ui;
    foundation::NotificationCenter center;
    World() { env.app().setUserMobile(kOwnMobile); }
};

World& world() {
    static World* w = new World();  // outlives every screen; never torn down
    return *w;
}

// Each server of the screens answers every call at once with the reply.
struct Answer {
    const Json* reply = nullptr;
    void operator()(const Reply& done) const {
        if (done)
            done(*reply, Status::ok());
    }
};

class QuestionLists : public questions::QuestionListServer {
  public:
    explicit QuestionLists(Answer a) : a_(a) {}
    void queryMyQuestions(const std::string&, const std::string&, Reply r) override { a_(r); }
    void queryExpertGroups(const std::string&, const std::string&, Reply r) override { a_(r); }
    void queryMyShortProcesses(const std::string&, const std::string&, Reply r) override { a_(r); }
    void questionDetail(const std::string&, Reply r) override { a_(r); }
    void handleQuestion(const Json&, Reply r) override { a_(r); }

  private:
    Answer a_;
};

class QuestionChat : public questions::QuestionChatServer {
  public:
    explicit QuestionChat(Answer a) : a_(a) {}
    void handleQuestion(const Json&, Reply r) override { a_(r); }
    void queryEvaluationInfo(const Json&, Reply r) override { a_(r); }
    void restartGradeCauseOptions(const std::string&, const std::string&, Reply r) override { a_(r); }
    void evaluationTwice(const Json&, Reply r) override { a_(r); }
    void queryRewardTotal(Reply r) override { a_(r); }
    void rewardOfRedPacket(const Json&, Reply r) override { a_(r); }
    void queryFlowLocus(const std::string&, Reply r) override { a_(r); }
    void rateExpert(const Json&, Reply r) override { a_(r); }
    void expertRateEnd(const Json&) override {}
    void queryExpertFlow(const std::string&, Reply r) override { a_(r); }

  private:
    Answer a_;
};

class Processes : public processes::ProcessServer {
  public:
    explicit Processes(Answer a) : a_(a) {}
    void catalogue(Reply r) override { a_(r); }
    void updateFavourite(const std::string&, const std::string&, Reply r) override { a_(r); }
    void processConfig(const std::string&, Reply r) override { a_(r); }
    void myProcesses(const std::string&, const std::string&, Reply r) override { a_(r); }
    void processDetail(const std::string&, Reply r) override { a_(r); }
    void retreat(const std::string&, const std::string&, Reply r) override { a_(r); }
    void endProcess(const std::string&, const std::string&, const std::string&, const std::string&,
                    Reply r) override {
        a_(r);
    }
    void urge(const std::string&, const std::string&, Reply r) override { a_(r); }
    void evaluationLevels(const Json&, Reply r) override { a_(r); }
    void flowTrack(const std::string&, Reply r) override { a_(r); }

  private:
    Answer a_;
};

class Business : public business::BusinessServer {
  public:
    explicit Business(Answer a) : a_(a) {}
    void call(Call, Json, Reply r) override { a_(r); }

  private:
    Answer a_;
};

class Projects : public projects::ProjectServer {
  public:
    explicit Projects(Answer a) : a_(a) {}
    void projectDetail(const Json&, Reply r) override { a_(r); }
    void endItem(const Json&, Reply r) override { a_(r); }
    void taskList(const Json&, Reply r) override { a_(r); }
    void taskDetail(const Json&, Reply r) override { a_(r); }
    void handleTask(const Json&, Reply r) override { a_(r); }
    void feedbackList(const Json&, Reply r) override { a_(r); }
    void addFeedback(const Json&, Reply r) override { a_(r); }
    void addGrade(const Json&, Reply r) override { a_(r); }

  private:
    Answer a_;
};

class Forum : public community::CommunityServer {
  public:
    explicit Forum(Answer a) : a_(a) {}
    void call(net::RestOp, const Json&, Reply r) override { a_(r); }

  private:
    Answer a_;
};

class Notices : public notices::NoticeServer {
  public:
    explicit Notices(Answer a) : a_(a) {}
    void noticeList(const std::string&, const std::string&, Callback c) override { a_(c); }
    void announcementList(const std::string&, const std::string&, Callback c) override { a_(c); }
    void noticeDetail(const std::string&, Callback c) override { a_(c); }
    void insertReadRecord(const std::string&, const std::string&, Callback c) override { a_(c); }
    void bulletinList(const std::string&, const std::string&, Callback c) override { a_(c); }
    void saveBulletinTime(const std::string&, const std::string&, Callback c) override { a_(c); }

  private:
    Answer a_;
};

// Shows the screen in a window and lets its requests and layout run.
void show(const std::shared_ptr<ui::ViewController>& screen) {
    auto window = world().ui.showWindow(std::make_shared<ui::NavigationController>(screen));
    world().ui.advance(0.5);
    window->layoutIfNeeded();
    world().ui.advance(1);
}

std::function<std::shared_ptr<IMDBAction>()> noStore() {
    return [] { return std::shared_ptr<IMDBAction>(); };
}

void questionScreens(Answer a, unsigned variant) {
    MySingleton& app = world().env.app();
    auto lists = std::make_shared<QuestionLists>(a);
    auto chat = std::make_shared<QuestionChat>(a);
    if (variant % 2 == 0) {
        questions::ListPageContext context;
        context.app = &app;
        context.store = noStore();
        context.server = lists;
        context.center = &world().center;
        auto host = std::make_shared<ui::ViewController>();
        show(host);
        for (int kind : {1, 2, 3, 5}) {  // open and closed questions, expert groups, processes
            auto page = questions::TDQueAndShortContentView::loadFromLayout(context);
            page->initWithMsgListType(kind, *host);
            page->loadListDataByType(questions::TDQueAndShortContentView::Load::kLoadMore);
            page->cacheMsgList();
        }
        return;
    }
    questions::QuestionDetailContext context;
    context.app = &app;
    context.store = noStore();
    context.server = lists;
    context.chatServer = chat;
    context.center = &world().center;
    context.downloadBase = "http://127.0.0.1:9/dfs/download/M00/";
    auto detail = std::make_shared<questions::TDQuestionDetailViewController>(
        Json{{"question_id", "Q1"}, {"question_status", "3"}, {"group_id", "g"}}, context);
    show(detail);
    detail->queryEndCaseRateList("Q1");
    detail->getRestartGradeCauseOptions("3", "");
    detail->searchIsAbleAward();
    world().ui.advance(1);
    auto flow = std::make_shared<questions::TDQuestionFlowViewController>(app, chat);
    flow->questionId = "Q1";
    show(flow);
    auto expertFlow = std::make_shared<questions::TDExpertFlowViewController>(app, chat);
    expertFlow->groupId = "g";
    show(expertFlow);
}

void processScreens(Answer a) {
    MySingleton& app = world().env.app();
    auto server = std::make_shared<Processes>(a);
    processes::CatalogueContext catalogue;
    catalogue.app = &app;
    catalogue.center = &world().center;
    catalogue.server = server;
    auto screen = std::make_shared<processes::TDCreateShortProViewController>(catalogue);
    show(screen);
    if (!screen->nodeList().empty())
        screen->selectRow(false, 0);
    world().ui.advance(1);

    processes::StatusContext status;
    status.app = &app;
    status.center = &world().center;
    status.store = noStore();
    status.server = server;
    auto record = std::make_shared<processes::TDShortProStatusViewController>(
        status, Json{{"sid", "S1"}, {"im_group_id", "dorva_0_13800000003_1"}, {"myName", "李娜"}});
    show(record);
    if (auto* actions = record->shortProIMProcess()) {
        actions->alertShortProAction();
        actions->queryEndCaseRateList("S1", "2026-01-01 09:00:00");
        actions->EndShortProReq("3", "");
        actions->RetreatShortProByContent("已自行解决");
    }
    world().ui.advance(1);
    auto trail = std::make_shared<processes::TDShortProFlowViewController>(app, server);
    trail->sid = "S1";
    show(trail);
}

void businessScreens(Answer a) {
    MySingleton& app = world().env.app();
    auto server = std::make_shared<Business>(a);
    business::BusinessListContext context;
    context.app = &app;
    context.store = noStore();
    context.server = server;
    context.center = &world().center;
    auto list = std::make_shared<business::TDBusinessListViewController>(context);
    show(list);
    list->clickDownToEnd(true);
    world().ui.advance(1);
    auto track = std::make_shared<business::TDBusHistoryViewController>(app, server);
    track->businessId = "B1";
    show(track);
}

void projectScreens(Answer a) {
    projects::ProjectContext context;
    context.app = &world().env.app();
    context.center = &world().center;
    context.server = std::make_shared<Projects>(a);
    show(std::make_shared<projects::TDItemDetailViewController>(context, "I1"));
    show(std::make_shared<projects::TDTaskListViewController>(context, "I1"));
    show(std::make_shared<projects::TDFeedbackListViewController>(context, "I1"));
}

void communityScreens(Answer a, unsigned variant) {
    community::CommunityContext context;
    context.app = &world().env.app();
    context.server = std::make_shared<Forum>(a);
    context.center = &world().center;
    context.defaults = &world().env.defaults();
    context.clipViews.make = [](const std::string&) { return std::make_shared<ui::View>(); };
    switch (variant % 3) {
        case 0: {
            auto square = std::make_shared<community::TDSquareListViewController>(context, false, 0);
            show(square);
            square->refreshList();
            world().ui.advance(1);
            break;
        }
        case 1: {
            auto forum = std::make_shared<community::TDChatViewController>(context);
            show(forum);
            forum->loadMore();
            show(std::make_shared<community::TDMyInfoViewController>(context));
            show(community::makeTalkPostDetail(context, "T1"));
            break;
        }
        default: {
            auto detail = std::make_shared<community::TDSQuareDetailViewController>(context);
            detail->setQuestionId("SQ1");
            show(detail);
            break;
        }
    }
}

void noticeScreens(Answer a) {
    notices::NoticeContext context;
    context.app = &world().env.app();
    context.server = std::make_shared<Notices>(a);
    context.center = &world().center;
    context.alert = [](const std::string&, const std::string&) {};
    context.download = [](const std::string&, const std::string&, const std::string&,
                          std::function<void(bool)> done) { done(false); };
    show(std::make_shared<notices::TDNoticeListViewController>(context));
    show(std::make_shared<notices::TDBulletinListViewController>(context));
    show(std::make_shared<notices::TDNoticeDetailViewController>(
        Json{{"ID", "N1"}, {"readStatus", "0"}}, "0", context));
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    if (size == 0)
        return 0;
    const std::string_view text(reinterpret_cast<const char*>(data) + 1, size - 1);
    // As the server client reads replies: bounded, and a bad text is no reply.
    auto parsed = foundation::parseBoundedJson(text, {1u << 20, 64});
    if (!parsed)
        return 0;
    const Json& reply = *parsed;
    const Answer answer{&reply};
    const unsigned variant = data[0] / 6u;
    switch (data[0] % 6) {
        case 0:
            questionScreens(answer, variant);
            break;
        case 1:
            processScreens(answer);
            break;
        case 2:
            businessScreens(answer);
            break;
        case 3:
            projectScreens(answer);
            break;
        case 4:
            communityScreens(answer, variant);
            break;
        default:
            noticeScreens(answer);
            break;
    }
    // Whatever the screens scheduled runs, then they go.
    world().ui.advance(2);
    return 0;
}
