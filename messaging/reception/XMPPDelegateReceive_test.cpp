#include "messaging/reception/XMPPDelegateReceive.h"

#include <gtest/gtest.h>

#include <atomic>
#include <filesystem>
#include <fstream>
#include <future>
#include <memory>
#include <thread>
#include <utility>

#include "messaging/testing/EngineRig.h"
#include "platform/foundation/Clock.h"
#include "platform/foundation/Date.h"
#include "store/messages/testing/HeldCheck.h"

namespace messaging {
namespace {

using foundation::Json;
using testing::EngineRig;
using xmpp::Element;

const std::string kExt = "m1_extend_msg@@@kovara-vesko@@@v1.0";
const std::string kFile = "m1_file_msg@@@kovara-vesko@@@v1.0";
const std::string kMe = "13800000001";
const std::string kPeer = "13900000002";

// A one-to-one stanza as the server relays it: stamped, with a device type.
Element chat(const std::string& from, const std::string& id, const std::string& body,
             const std::string& to = kMe) {
    Element m("message");
    m.setAttr("type", "chat").setAttr("from", from + "@kovara.local/android");
    m.setAttr("to", to + "@kovara.local/ios");
    if (!id.empty())
        m.setAttr("id", id);
    m.addChild(Element("body").setText(body));
    m.addChild(Element("delay", "urn:xmpp:delay")
                   .setAttr("from", "kovara.local")
                   .setAttr("stamp", "2026-01-05 17:30:00"));
    m.addChild(Element("x", "jabber:x:vesko_devicetype").setAttr("value", "1"));
    return m;
}

struct Row {
    std::string style, status, big, small, bigName, smallName;
    bool operator==(const Row&) const = default;
};
std::ostream& operator<<(std::ostream& out, const Row& r) {
    return out << r.style << "|" << r.status << "|" << r.big << "|" << r.small << "|" << r.bigName
               << "|" << r.smallName;
}

class ReceiveTest : public ::testing::Test {
  protected:
    void SetUp() override { ASSERT_TRUE(rig.hasStore()); }

    Row row(const std::string& id) {
        const MessageInfo m = rig.store().GetOneMessageInfoByID(id);
        return {m.mStyle.value_or("-"),
                m.mMessageStatus.value_or("-"),
                m.mBigImageOrRecordURL.value_or("-"),
                m.mSmallImageURL.value_or("-"),
                m.mBigImaggOrRecordName.value_or("-"),
                m.mSmallImageNameOrRecordTime.value_or("-")};
    }
    bool stored(const std::string& id) {
        return rig.store().GetOneMessageInfoByID(id).mStyle.value_or("0") != "0";
    }
    std::size_t rowsOf(const std::string& peer) {
        return rig.store().getAllInfoByMode("chat", peer).size();
    }

    foundation::ScopedVirtualClock clock;
    foundation::ScopedLocalTimeZone zone{"Asia/Shanghai"};
    EngineRig rig{kMe};
};

TEST_F(ReceiveTest, EveryKindOfAChatBecomesItsRow) {
    struct Case {
        std::string body;
        Row row;
    };
    const Case cases[] = {
        {"你好 <b>", {"1", "kovara", "model_1", "61.500000", "kovara", "kovara"}},
        {kExt + "|||type=28", {"22", "kovara", "model_1", "", "kovara", "kovara"}},
        {kFile + "|||fileid=group1/M00/00/01/big.jpg|||smallfileid=group1/M00/00/01/small.jpg"
                 "|||filename=iphone_image_file|||filesize=9|||filetype=pic",
         {"2", "model_1", "/00/01/big.jpg", "/00/01/small.jpg", "kovara", "kovara"}},
        {kFile + "|||fileid=group1/M00/00/02/v.mp4|||smallfileid=group1/M00/00/02/t.jpg"
                 "|||filename=v.mp4|||filesize=4096|||filetype=video",
         {"0005", "model_1", "/00/02/v.mp4", "/00/02/t.jpg", "4096", ""}},
        {kFile + "|||fileid=|||filename=a|||filesize=1|||filetype=video",
         {"0005", "model_1", "url_error_20130206", "url_error_20130206", "1", ""}},
        {kFile + "|||fileid=group1/M00/00/03/a.caf|||filename=iphone_recorder_file"
                 "|||filesize=2012|||filetype=call",
         {"3", "model_1", "/00/03/a.caf", "NO", "kovara", "kovara"}},
        {kFile + "|||filename=x|||filetype=call",
         {"3", "model_1", "url_error_20130206", "NO", "kovara", "kovara"}},
        {kExt + "|||type=2|||coor=bd09ll|||long=116.3|||lat=39.9|||loc=北京",
         {"7", "model_1", "bd09ll", "116.3", "39.9", "北京"}},
        {kExt + "|||type=2|||coor=bd09ll|||long=1|||lat=2",
         {"7", "model_1", "bd09ll", "1", "2", ""}},
        {kExt + "|||type=3|||name=e01.gif|||desc=[笑]",
         {"6", "model_1", "e01.gif", "YES", "[笑]", "kovara"}},
        // Kinds this client cannot show keep their body as style "10".
        {kExt + "|||type=4|||m_url=a|||b_url=b|||v_url=c",
         {"10", "model_1", "kovara", "kovara", "kovara", "kovara"}},
        // Documents to one person are file rows, as in rooms.
        {kExt + "|||type=8|||url=group1/M00/d.pdf|||name=d.pdf|||size=3",
         {"8", "model_1", "/d.pdf", "kovara", "3", "kovara"}},
        {kExt + "|||type=1004|||subtype=1",
         {"10", "model_1", "kovara", "kovara", "kovara", "kovara"}},
    };
    int n = 0;
    for (const auto& c : cases) {
        const std::string id = "k" + std::to_string(n++);
        rig.receive(chat(kPeer, id, c.body));
        EXPECT_EQ(row(id), c.row) << c.body;
        const MessageInfo m = rig.store().GetOneMessageInfoByID(id);
        EXPECT_EQ(m.mMessage, c.body);
        EXPECT_EQ(m.mFrom, "2");
        EXPECT_EQ(m.mPhoneJID, kPeer);
        EXPECT_EQ(m.mRoomJID, "XMPP_MODE_IS_CHAT");
        EXPECT_EQ(m.mDate, "2026-01-05 17:30:00");
    }
    EXPECT_EQ(rig.sounds().vibrations(), 1);
}

// Nothing is taken or answered before the store is known sound: while the
// store's check still reads its file (made slow here), a message that
// arrives, new or a repeat, waits in its handler: it is not stored and no
// receipt goes out (it would follow the stored row); the handler has not
// returned, so the stream acknowledges nothing. Once the check passed, each
// is taken and answered as usual.
TEST_F(ReceiveTest, NothingIsTakenOrAnsweredBeforeTheStoreIsKnownSound) {
    foundation::RunLoop::main().bindToCurrentThread();
    rig.receive(chat(kPeer, "before", "早"));
    ASSERT_TRUE(stored("before"));
    // The app starts again over the same file, closed as the app closes it.
    rig.store().dbQueue().close();
    // Held until the end of the test whatever happens in between.
    store::HeldCheck hold;
    ASSERT_TRUE(rig.reopenStore());
    ASSERT_TRUE(rig.store().dbQueue().checking());

    std::atomic<int> handled{0};
    std::thread stream([&] {
        for (const char* id : {"before", "held"}) {
            rig.receive(chat(kPeer, id, "晚"));
            ++handled;
        }
    });
    EXPECT_TRUE(foundation::RunLoop::main().runUntil(
        [&] { return rig.store().dbQueue().waitingForCheck() > 0; }));
    EXPECT_EQ(handled.load(), 0);
    EXPECT_FALSE(stored("held"));

    hold.release();
    stream.join();
    EXPECT_EQ(handled.load(), 2);
    EXPECT_TRUE(stored("held"));
    EXPECT_EQ(rowsOf(kPeer), 2u);
    EXPECT_EQ(rig.engine().storageFailures(), 0u);
}

// A full disk: a message whose row cannot be written is neither announced
// nor fetched for, the user is told once, and the engine waits for room with
// the server keeping the messages; the same messages come in once the store
// writes again, each once.
TEST_F(ReceiveTest, AMessageTheStoreCannotWriteIsLeftToTheServer) {
    const std::vector<std::string> bodies = {
        "你好",
        kFile + "|||fileid=group1/M00/00/01/big.jpg|||smallfileid=group1/M00/00/01/small.jpg"
                "|||filetype=pic",
        kFile + "|||fileid=group1/M00/00/03/a.caf|||filetype=call",
        kExt + "|||type=2|||coor=bd09ll|||long=1|||lat=2",
        kExt + "|||type=3|||name=e01.gif|||desc=[笑]",
        kExt + "|||type=4|||m_url=a",
    };
    const auto receiveAll = [&] {
        for (std::size_t i = 0; i < bodies.size(); ++i)
            rig.receive(chat(kPeer, "full" + std::to_string(i), bodies[i]));
    };
    rig.setStorageHasRoom(false);
    rig.store().dbQueue().setWriteFault([] { return true; });
    receiveAll();
    EXPECT_EQ(rowsOf(kPeer), 0u);
    EXPECT_TRUE(rig.posted("ListNewMessage").empty());
    EXPECT_TRUE(rig.posted("TDmessageNoReadNotice").empty());
    EXPECT_TRUE(rig.services().downloads().empty());
    EXPECT_EQ(rig.engine().storageFailures(), bodies.size());
    EXPECT_TRUE(rig.engine().isWaitingForStorage());
    ASSERT_EQ(rig.services().alerts().size(), 1u);
    EXPECT_NE(rig.services().alerts()[0].find("存储空间已满"), std::string::npos);
    // No session is opened while the store has no room: it would only bring
    // the same messages to be refused again; a disconnect asked for
    // meanwhile (the list's connecting timer) does not end the wait.
    EXPECT_FALSE(rig.engine().connect());
    rig.engine().disconnectXMPP();
    EXPECT_TRUE(rig.engine().isWaitingForStorage());
    EXPECT_FALSE(rig.engine().connect());

    rig.store().dbQueue().setWriteFault(nullptr);
    rig.setStorageHasRoom(true);
    receiveAll();
    receiveAll();  // the server's second copies are repeats
    EXPECT_EQ(rowsOf(kPeer), bodies.size());
    for (std::size_t i = 0; i < bodies.size(); ++i)
        EXPECT_TRUE(stored("full" + std::to_string(i))) << bodies[i];
    EXPECT_FALSE(rig.posted("ListNewMessage").empty());
    EXPECT_EQ(rig.services().alerts().size(), 1u);

    // Full again after rows were written: told again.
    rig.store().dbQueue().setWriteFault([] { return true; });
    rig.receive(chat(kPeer, "again", "满了"));
    EXPECT_FALSE(stored("again"));
    EXPECT_EQ(rig.services().alerts().size(), 2u);
}

// Every way the store can fail to keep a message (none, one that cannot
// write, one another program keeps locked, one whose file was removed, a
// damaged one) leaves it to the server as a full disk does: not written, not answered, not announced, and the session
// waits for a store that writes (after a sign-out it only ends). The user is
// told once what is wrong; a damaged store's provider tells of setting it
// aside itself.
TEST_F(ReceiveTest, NoStoreADamagedOneOrOneThatCannotWriteLeavesTheMessageToTheServer) {
    struct Case {
        const char* name;
        std::function<void()> fail;
        std::function<void()> mend;
        bool waits;
        const char* told;  // "" for nothing
    };
    const auto fault = [&](store::WriteFault kind) {
        return [this, kind] { rig.store().dbQueue().setWriteFault([] { return true; }, kind); };
    };
    const auto noFault = [this] { rig.store().dbQueue().setWriteFault(nullptr); };
    std::unique_ptr<store::Database> lock;  // the other program's connection
    const Case cases[] = {
        {"no store", [this] { rig.setStoreOpen(false); }, [this] { rig.setStoreOpen(true); }, true,
         "聊天记录无法读写"},
        {"not writable", fault(store::WriteFault::kReadOnly), noFault, true, "聊天记录无法读写"},
        {"no room and no store",
         [this] {
             rig.setStoreOpen(false);
             rig.setStorageHasRoom(false);
         },
         [this] {
             rig.setStoreOpen(true);
             rig.setStorageHasRoom(true);
         },
         true, "存储空间已满"},
        {"signed out meanwhile",
         [this] {
             rig.setStoreOpen(false);
             auto guard = rig.services().lock();
             rig.services().password.reset();
         },
         [this] {
             rig.setStoreOpen(true);
             auto guard = rig.services().lock();
             rig.services().password = "123456";
         },
         false, ""},
        // Another program holds the write lock past the store's wait for it.
        {"busy",
         [&] {
             rig.store().dbQueue().setBusyTimeout(20);
             auto other = store::Database::open(rig.storeFile());
             ASSERT_TRUE(other.isOk());
             lock = std::move(*other);
             ASSERT_TRUE(lock->exec("begin immediate").isOk());
         },
         [&] {
             ASSERT_TRUE(lock->exec("rollback").isOk());
             lock.reset();
         },
         true, "被其他程序占用"},
        // The file (with its folder's other files) removed under the open
        // store: until a file is at its path again nothing is kept.
        {"unlinked",
         [this] {
             for (const char* suffix : {"", "-wal", "-shm"})
                 std::filesystem::remove(rig.storeFile().string() + suffix);
         },
         [this] { ASSERT_TRUE(rig.reopenStore()); }, true, "聊天记录无法读写"},
        // Last: the rig's store stays damaged.
        {"damaged", fault(store::WriteFault::kDamaged), noFault, true, ""},
    };
    std::size_t expectedRows = 0;
    const std::vector<std::string> bodies = {
        "你好",
        kFile +
            "|||fileid=group1/M00/00/01/big.jpg|||smallfileid=group1/M00/00/01/small.jpg"
            "|||filetype=pic",
        kExt + "|||type=3|||name=e01.gif|||desc=[笑]",
    };
    // The session the end of a wait opens is refused at once.
    rig.services().settings.host = "127.0.0.1";
    rig.services().settings.port = 1;
    int n = 0;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        rig.clearPosted();
        const auto alertsBefore = rig.services().alerts().size();
        const auto failuresBefore = rig.engine().storageFailures();
        c.fail();
        std::vector<std::string> ids;
        for (const auto& body : bodies) {
            ids.push_back("lost" + std::to_string(n++));
            rig.receive(chat(kPeer, ids.back(), body));
        }
        c.mend();
        for (const auto& id : ids)
            EXPECT_FALSE(stored(id)) << id;
        EXPECT_EQ(rig.engine().storageFailures() - failuresBefore, bodies.size());
        EXPECT_TRUE(rig.posted("ListNewMessage").empty());
        EXPECT_TRUE(rig.posted("TDmessageNoReadNotice").empty());
        EXPECT_EQ(rig.engine().isWaitingForStorage(), c.waits);
        const auto alerts = rig.services().alerts();
        if (*c.told) {
            ASSERT_EQ(alerts.size(), alertsBefore + 1);
            EXPECT_NE(alerts.back().find(c.told), std::string::npos) << alerts.back();
        } else {
            EXPECT_EQ(alerts.size(), alertsBefore);
        }
        if (!c.waits)
            continue;
        // A store that writes again ends the wait at the next look.
        clock->advance(XMPPDelegate::kStorageProbeInterval);
        rig.engine().xmppQueue()->sync([] {});
        if (std::string_view(c.name) == "damaged") {
            EXPECT_TRUE(rig.engine().isWaitingForStorage());
            continue;
        }
        EXPECT_FALSE(rig.engine().isWaitingForStorage());
        rig.engine().disconnectXMPP();
        // The server's copies come again and are kept, each once.
        if (std::string_view(c.name) == "unlinked")
            expectedRows = 0;  // a new file
        for (std::size_t i = 0; i < bodies.size(); ++i) {
            rig.receive(chat(kPeer, ids[i], bodies[i]));
            rig.receive(chat(kPeer, ids[i], bodies[i]));
            EXPECT_TRUE(stored(ids[i])) << ids[i];
        }
        expectedRows += bodies.size();
        EXPECT_EQ(rowsOf(kPeer), expectedRows);
    }
}

// The alert that another program holds the store goes by itself once the
// store writes again; while the lock holds it stays, and a lock that comes
// back later is told again.
TEST_F(ReceiveTest, TheLockAlertGoesOnceTheStoreWritesAgain) {
    rig.services().settings.host = "127.0.0.1";
    rig.services().settings.port = 1;
    rig.store().dbQueue().setBusyTimeout(20);
    std::unique_ptr<store::Database> other;
    const auto lock = [&] {
        auto opened = store::Database::open(rig.storeFile());
        ASSERT_TRUE(opened.isOk());
        other = std::move(*opened);
        ASSERT_TRUE(other->exec("begin immediate").isOk());
    };
    const auto unlock = [&] {
        ASSERT_TRUE(other->exec("rollback").isOk());
        other.reset();
    };
    lock();
    rig.receive(chat(kPeer, "held1", "你好"));
    ASSERT_EQ(rig.services().alerts().size(), 1u);
    const std::string told = rig.services().alerts().back();
    EXPECT_NE(told.find("被其他程序占用"), std::string::npos) << told;

    clock->advance(XMPPDelegate::kBusyStoreProbeInterval);
    rig.engine().xmppQueue()->sync([] {});
    EXPECT_TRUE(rig.engine().isWaitingForStorage());
    EXPECT_TRUE(rig.services().dismissedAlerts().empty());

    unlock();
    clock->advance(XMPPDelegate::kBusyStoreProbeInterval);
    rig.engine().xmppQueue()->sync([] {});
    EXPECT_FALSE(rig.engine().isWaitingForStorage());
    EXPECT_EQ(rig.services().dismissedAlerts(), std::vector<std::string>{told});

    rig.engine().disconnectXMPP();
    lock();
    rig.receive(chat(kPeer, "held2", "你好"));
    unlock();
    EXPECT_EQ(rig.services().alerts().size(), 2u);
    EXPECT_FALSE(stored("held1"));
    EXPECT_FALSE(stored("held2"));
}

// A row the store refuses for what it says is dropped as handled: a
// malformed notice never holds the session. Only a write the store could
// not make leaves the message to the server.
TEST_F(ReceiveTest, ARefusedRowIsDroppedAndOnlyAFailedWriteWaitsForRoom) {
    auto& engine = rig.engine();
    const auto write = [&](const std::string& id) {
        return rig.store().receivedIMToDBandMode("chat", "", kPeer, id, "你好", "2",
                                                 "2026-01-05 10:00:00", "1", "2", "1", "kovara",
                                                 "kovara", "kovara", "kovara", "kovara");
    };
    rig.engine().xmppQueue()->sync([&] {
        auto& store = rig.store();
        EXPECT_TRUE(engine.rowKept(store, write("kept"), XMPPDelegate::storeFailuresOf(store)));
        EXPECT_FALSE(engine.rowKept(store, 1, XMPPDelegate::storeFailuresOf(store)));  // refused
    });
    EXPECT_FALSE(engine.isWaitingForStorage());
    EXPECT_EQ(engine.storageFailures(), 0u);
    EXPECT_TRUE(rig.services().alerts().empty());

    rig.store().dbQueue().setWriteFault([] { return true; });
    rig.engine().xmppQueue()->sync([&] {
        const auto before = XMPPDelegate::storeFailuresOf(rig.store());
        EXPECT_FALSE(engine.rowKept(rig.store(), write("lost"), before));
    });
    rig.store().dbQueue().setWriteFault(nullptr);
    EXPECT_TRUE(engine.isWaitingForStorage());
    EXPECT_EQ(engine.storageFailures(), 1u);
    EXPECT_TRUE(stored("kept"));
    EXPECT_FALSE(stored("lost"));
}

// A write that finds the store's file damaged: the app's provider sets the
// store aside at the next ask and hands out a new one, which has failed
// nothing yet. The message is left to the server all the same (not stored,
// not announced, not answered); the user hears of it from the provider
// alone, the wait for a store is the short one, and the copy the server
// hands over again goes into the new store.
TEST_F(ReceiveTest, AWriteThatFindsTheStoreDamagedLeavesTheMessageToTheServer) {
    rig.replaceDamagedStores();
    rig.receive(chat(kPeer, "before", "早"));
    ASSERT_TRUE(stored("before"));
    rig.clearPosted();
    const auto damagedFile = rig.store().dbQueue().file();
    rig.store().dbQueue().setWriteFault([] { return true; }, store::WriteFault::kDamaged);
    rig.services().settings.host = "127.0.0.1";
    rig.services().settings.port = 1;  // the session the end of the wait opens is refused

    rig.receive(chat(kPeer, "lost", "晚"));
    EXPECT_NE(rig.store().dbQueue().file(), damagedFile);
    EXPECT_FALSE(stored("lost"));
    EXPECT_EQ(rig.engine().storageFailures(), 1u);
    EXPECT_TRUE(rig.posted("ListNewMessage").empty());
    EXPECT_TRUE(rig.posted("TDmessageNoReadNotice").empty());
    EXPECT_TRUE(rig.engine().isWaitingForStorage());
    EXPECT_TRUE(rig.services().alerts().empty());

    clock->advance(std::chrono::seconds(1));
    rig.engine().xmppQueue()->sync([] {});
    EXPECT_FALSE(rig.engine().isWaitingForStorage());
    rig.engine().disconnectXMPP();
    rig.receive(chat(kPeer, "lost", "晚"));
    EXPECT_TRUE(stored("lost"));
    EXPECT_EQ(rig.engine().storageFailures(), 1u);
}

TEST_F(ReceiveTest, FilesAreFetchedFromTheFileServerUnderSafeNames) {
    rig.receive(chat(kPeer, "p1",
                     kFile + "|||fileid=group1/M00/00/01/big.jpg|||smallfileid=group1/M00/00/01/"
                             "small.jpg|||filetype=pic"));
    // A file id that would climb out of the download path fetches nothing.
    rig.receive(chat(kPeer, "p2",
                     kFile + "|||fileid=group1/M00/00/01/big.jpg|||smallfileid=group1/M00/../../"
                             "tokens.json|||filetype=pic"));
    rig.receive(chat(kPeer, "v1", kFile + "|||fileid=group1/M00/00/03/a.caf|||filetype=call"));
    const auto downloads = rig.services().downloads();
    ASSERT_EQ(downloads.size(), 2u);
    EXPECT_EQ(downloads[0].url, "http://files.test/dfs/download/M00/00/01/small.jpg");
    EXPECT_EQ(downloads[0].folder, rig.services().getImageInfoPath());
    EXPECT_EQ(downloads[0].fileName, "small.jpg");
    EXPECT_EQ(downloads[1].url, "http://files.test/dfs/download/M00/00/03/a.caf");
    EXPECT_EQ(downloads[1].folder, rig.services().getAvInfoPath());
    EXPECT_TRUE(stored("p2"));

    // Documents keep the name the body gives only when it is a plain file name.
    auto& engine = rig.engine();
    const Element room = Element("message").setAttr("from", "r@conference.kovara.local/x");
    rig.engine().xmppQueue()->sync([&] {
        engine.receiveFileMessage(room, "room", "r_1", kPeer, "f1",
                                  kExt +
                                      "|||type=8|||url=group1/M00/00/04/d.pdf|||name=plan.pdf"
                                      "|||size=3");
        engine.receiveFileMessage(room, "room", "r_1", kPeer, "f2",
                                  kExt +
                                      "|||type=8|||url=group1/M00/00/04/e.pdf|||name=../plan"
                                      "|||size=3");
        engine.receiveFileMessage(room, "room", "r_1", kPeer, "f3",
                                  kExt + "|||type=8|||url=short|||name=s.txt|||size=1");
    });
    EXPECT_EQ(row("f1"), (Row{"8", "kovara", "/00/04/d.pdf", "kovara", "3", "kovara"}));
    EXPECT_EQ(row("f2").big, "/00/04/e.pdf");
    EXPECT_EQ(row("f3").big, "short");
    const auto all = rig.services().downloads();
    ASSERT_EQ(all.size(), 5u);
    EXPECT_EQ(all[2].url, "http://files.test/dfs/download/M00/00/04/d.pdf");
    EXPECT_EQ(all[2].folder, rig.services().getFileInfoPath());
    EXPECT_EQ(all[2].fileName, "d-plan.pdf");
    // A name that is no plain file name keeps the file under its id's name.
    EXPECT_EQ(all[3].fileName, "e.pdf");
    EXPECT_EQ(all[4].url, "http://files.test/dfs/download/M00/short");
}

TEST(DownloadAddressTest, OnlyTheFileServersOwnIdsShapeTheAddress) {
    struct Case {
        const char* id;
        std::optional<std::string> url;
    };
    const Case cases[] = {
        {"group1/M00/00/01/a.jpg", "http://f/dfs/download/M00/00/01/a.jpg"},
        {"/00/01/a.jpg", "http://f/dfs/download/M00/00/01/a.jpg"},
        {"00/01/a_b-c~d=e+f.jpg", "http://f/dfs/download/M00/00/01/a_b-c~d=e+f.jpg"},
        {"/00/../../etc/passwd", std::nullopt},
        {"/00/01/a.jpg?x=1", std::nullopt},
        {"/00/01/a b.jpg", std::nullopt},
        {"//etc/passwd", std::nullopt},
        {"group1/M00", std::nullopt},
        {"", std::nullopt},
    };
    for (const auto& c : cases)
        EXPECT_EQ(XMPPDelegateReceive::downloadURLForFileId("http://f", c.id), c.url) << c.id;
}

std::string wav(double seconds) {
    const std::uint32_t rate = 8000, bytes = static_cast<std::uint32_t>(seconds * rate * 2);
    std::string out = "RIFF";
    auto le = [&](std::uint32_t v, int n) {
        for (int i = 0; i < n; ++i)
            out.push_back(static_cast<char>((v >> (8 * i)) & 0xFF));
    };
    le(36 + bytes, 4);
    out += "WAVEfmt ";
    le(16, 4), le(1, 2), le(1, 2), le(rate, 4), le(rate * 2, 4), le(2, 2), le(16, 2);
    out += "data";
    le(bytes, 4);
    out.append(bytes, '\0');
    return out;
}

TEST_F(ReceiveTest, AFetchedRecordingGetsItsLengthInWholeSeconds) {
    rig.services().downloadHandler = [](const testing::FakeEngineServices::Download& d) {
        std::filesystem::create_directories(d.folder);
        std::ofstream(std::filesystem::path(d.folder) / d.fileName, std::ios::binary) << wav(7.9);
        return foundation::Status::ok();
    };
    rig.receive(chat(kPeer, "v1", kFile + "|||fileid=group1/M00/00/03/a.wav|||filetype=call"));
    EXPECT_EQ(row("v1").smallName, "07");

    // A video's preview is linked once it has arrived.
    rig.receive(chat(kPeer, "vid",
                     kFile + "|||fileid=group1/M00/00/02/v.mp4|||smallfileid=group1/M00/00/02/"
                             "t.jpg|||filesize=1|||filetype=video"));
    const std::string preview = row("vid").smallName;
    EXPECT_TRUE(preview.starts_with("previewImage_20260105173000_")) << preview;
    EXPECT_TRUE(std::filesystem::exists(std::filesystem::path(rig.services().getImageInfoPath()) /
                                        preview));
}

TEST_F(ReceiveTest, AnOpenChatFetchesNothingAndHearsOfItsRows) {
    rig.engine().setActiveJIDByValue(kPeer);
    rig.receive(chat(kPeer, "v1", kFile + "|||fileid=group1/M00/00/03/a.caf|||filetype=call"));
    rig.receive(chat(kPeer, "t1", "hi"));
    EXPECT_TRUE(rig.services().downloads().empty());
    const auto info = rig.posted("IMInfoNewMessage");
    ASSERT_FALSE(info.empty());
    EXPECT_EQ(info[0].object, (Json{{"RefreshMsgCount", "1"}, {"RefreshMsgJID", kPeer}}));
    EXPECT_TRUE(rig.posted("TDmessageNoReadNotice").empty());
}

TEST_F(ReceiveTest, AClosedChatGetsTheListAndTheUnreadNotice) {
    rig.receive(chat(kPeer, "t1", "hi"));
    EXPECT_EQ(rig.posted("ListNewMessage").at(0).object, Json::array({"chat", kPeer}));
    EXPECT_EQ(rig.posted("TDmessageNoReadNotice").size(), 1u);
    EXPECT_TRUE(rig.posted("IMInfoNewMessage").empty());
    EXPECT_EQ(rig.services().recheckedNumbers(), std::vector<std::string>{kPeer});
}

TEST_F(ReceiveTest, RepeatsAreStoredOnce) {
    rig.receive(chat(kPeer, "t1", "hi"));
    rig.receive(chat(kPeer, "t1", "hi"));
    rig.receive(chat(kPeer, "e1", kExt + "|||type=3|||name=a.gif|||desc=x"));
    rig.receive(chat(kPeer, "e1", kExt + "|||type=3|||name=a.gif|||desc=x"));
    EXPECT_EQ(rowsOf(kPeer), 2u);
    // A repeat is not announced again.
    EXPECT_EQ(rig.posted("TDmessageNoReadNotice").size(), 1u);
}

// A resend after a lost receipt brings the same ids again: what the user
// deleted meanwhile is a repeat too, acknowledged and not stored.
TEST_F(ReceiveTest, AMessageTheUserDeletedIsARepeatWhenItComesAgain) {
    for (const std::string id : {"a1", "a2", "a3", "a4", "a5"})
        rig.receive(chat(kPeer, id, "hi " + id));
    rig.receive(chat(kPeer, "e2", kExt + "|||type=3|||name=a.gif|||desc=x"));
    ASSERT_EQ(rowsOf(kPeer), 6u);
    ASSERT_EQ(rig.store().deleteContentByMode("chat", kPeer), 0);
    ASSERT_EQ(rowsOf(kPeer), 0u);
    rig.clearPosted();
    for (const std::string id : {"a1", "a2", "a3", "a4", "a5"})
        rig.receive(chat(kPeer, id, "hi " + id));
    rig.receive(chat(kPeer, "e2", kExt + "|||type=3|||name=a.gif|||desc=x"));
    EXPECT_EQ(rowsOf(kPeer), 0u);
    EXPECT_TRUE(rig.posted("ListNewMessage").empty());
    EXPECT_TRUE(rig.posted("TDmessageNoReadNotice").empty());
    // A new message of the same peer still comes in.
    rig.receive(chat(kPeer, "a6", "new"));
    EXPECT_EQ(rowsOf(kPeer), 1u);
}

TEST_F(ReceiveTest, AStanzaWithoutIdIsStillRecognisedWhenItComesAgain) {
    const Element copy = chat(kPeer, "", "no id here");
    rig.receive(copy);
    rig.receive(copy);
    ASSERT_EQ(rowsOf(kPeer), 1u);
    const std::string id = XMPPDelegateReceive::messageIdOf(copy);
    EXPECT_EQ(id.size(), 36u);
    EXPECT_TRUE(stored(id));
    // Another message of the same text at another time is another message.
    Element later = chat(kPeer, "", "no id here");
    later.child("delay", "urn:xmpp:delay")->setAttr("stamp", "2026-01-05 17:31:00");
    EXPECT_NE(XMPPDelegateReceive::messageIdOf(later), id);
}

TEST_F(ReceiveTest, RoomLinksAreAcknowledgedButNeitherStoredNorAnnounced) {
    rig.receive(chat(kPeer, "l1", "http://x.test/e0c9a7f3d2b84615?roomid=dorva_5_r"));
    EXPECT_FALSE(stored("l1"));
    EXPECT_TRUE(rig.posted().empty());
}

TEST_F(ReceiveTest, UnknownFileTypesStoreNothingButAreAnnounced) {
    rig.receive(chat(kPeer, "x1", kFile + "|||fileid=group1/M00/a|||filetype=doc"));
    EXPECT_FALSE(stored("x1"));
    EXPECT_EQ(rig.posted("ListNewMessage").size(), 1u);
    EXPECT_EQ(rig.posted("TDmessageNoReadNotice").size(), 1u);
}

TEST_F(ReceiveTest, AMessageFromAnotherTerminalOfTheUserBelongsToThePeer) {
    rig.engine().setActiveJIDByValue(kPeer);
    rig.receive(chat(kMe, "o1", "sent from my PC", kPeer));
    rig.receive(chat(kMe, "o2", kFile + "|||fileid=group1/M00/00/03/a.caf|||filetype=call", kPeer));
    rig.receive(chat(kMe, "o3", kExt + "|||type=4|||m_url=a", kPeer));
    const MessageInfo text = rig.store().GetOneMessageInfoByID("o1");
    EXPECT_EQ(text.mFrom, "1");
    EXPECT_EQ(text.mPhoneJID, kPeer);
    EXPECT_EQ(row("o2").small, "YES");
    // A newer kind stays under the user's own number.
    EXPECT_EQ(rig.store().GetOneMessageInfoByID("o3").mPhoneJID, kMe);
    const auto info = rig.posted("IMInfoNewMessage");
    ASSERT_FALSE(info.empty());
    EXPECT_EQ(info[0].object["RefreshMsgJID"], kPeer);
}

TEST_F(ReceiveTest, ReceiptsMoveOwnMessagesForward) {
    foundation::ScopedLocalTimeZone berlin("Europe/Berlin");
    rig.storeOwnMessage("m1", kPeer);
    rig.engine().addIDInWaitSendArray("m1");
    rig.receive(chat(kPeer, "m1", "server_feedback_msg@@@kovara-vesko@@@v1.0"));
    EXPECT_EQ(rig.statusOf("m1"), "1");
    EXPECT_EQ(rig.store().GetOneMessageInfoByID("m1").mDate, "2026-01-05 10:30:00");
    EXPECT_FALSE(rig.engine().ishaveMessageIDInWaitingSendArray("m1"));
    rig.receive(chat(kPeer, "m1", "server_feedback_client_msg@@@kovara-vesko@@@v1.0|||subtype=1"));
    EXPECT_EQ(rig.statusOf("m1"), "3");
    // A late delivered receipt and a repeated server receipt change nothing.
    rig.receive(chat(kPeer, "m1", "server_feedback_client_msg@@@kovara-vesko@@@v1.0"));
    rig.receive(chat(kPeer, "m1", "server_feedback_msg@@@kovara-vesko@@@v1.0"));
    EXPECT_EQ(rig.statusOf("m1"), "3");
    // A client's own delivered receipt means nothing to a reader.
    rig.receive(chat(kPeer, "m2", "m1_feedback_msg@@@kovara-vesko@@@v1.0"));
    EXPECT_FALSE(stored("m2"));
}

// A message's status is the word of our server or of the one it went to:
// anyone else's receipt (a third person, a room occupant, another server)
// leaves a failed message failed, and nobody's receipt touches a message the
// user received.
TEST_F(ReceiveTest, OnlyTheServerOrTheReaderMovesAMessagesStatus) {
    auto receipt = [](const std::string& from, const std::string& id, const std::string& body) {
        return Element("message")
            .setAttr("type", "chat")
            .setAttr("from", from)
            .setAttr("to", kMe + "@kovara.local/ios")
            .setAttr("id", id)
            .addChild(Element("body").setText(body));
    };
    const std::string delivered = "server_feedback_client_msg@@@kovara-vesko@@@v1.0";
    const std::string read = delivered + "|||subtype=1";
    const std::string sent = "server_feedback_msg@@@kovara-vesko@@@v1.0";
    rig.storeOwnMessage("f1", kPeer);
    rig.engine().changeImStatus(4, "f1");
    ASSERT_EQ(rig.statusOf("f1"), "4");
    for (const std::string from :
         {"13700000009@kovara.local/android", "r_1@conference.kovara.local/13900000002_x",
          "13900000002@kovara.example/android", "kovara.example", "conference.kovara.local"}) {
        for (const auto& body : {sent, delivered, read})
            rig.receive(receipt(from, "f1", body));
        EXPECT_EQ(rig.statusOf("f1"), "4") << from;
    }
    // The one it went to, and our server itself.
    rig.receive(receipt(kPeer + "@kovara.local/android", "f1", delivered));
    EXPECT_EQ(rig.statusOf("f1"), "2");
    rig.receive(receipt("kovara.local", "f1", read));
    EXPECT_EQ(rig.statusOf("f1"), "3");

    // A room message's readers are the room's members.
    rig.storeOwnMessage("f2", "team_1", "hi room", "room");
    rig.engine().changeImStatus(4, "f2");
    rig.receive(receipt(kPeer + "@kovara.local/android", "f2", delivered));
    EXPECT_EQ(rig.statusOf("f2"), "4");
    rig.store().insertNewMember("team_1", std::string("member"), kPeer, std::string("member"));
    rig.receive(receipt(kPeer + "@kovara.local/android", "f2", delivered));
    EXPECT_EQ(rig.statusOf("f2"), "2");

    // A received message has no delivery state to move.
    rig.receive(chat(kPeer, "f3", "你好"));
    const std::string device = rig.statusOf("f3");
    rig.receive(receipt(kPeer + "@kovara.local/android", "f3", read));
    EXPECT_EQ(rig.statusOf("f3"), device);
}

class RecordingExtensions : public EngineExtensions {
  public:
    void receiveConversationReadState(const Stanza&, const std::string&) override {
        calls.push_back("23");
    }
    void receiveAccountControl(const Stanza&, const std::string&) override {
        calls.push_back("1004");
    }
    void receive900ChatType1005Msg(const Stanza&, const std::string& id) override {
        calls.push_back("1005 " + id);
    }
    void receiveGroupOperationMessage(const Stanza&, const std::string&) override {
        calls.push_back("15");
    }
    void receiveTDExpand1001Message(const Stanza&, const std::string& mode, const std::string&,
                                    const std::string& phone, const std::string& id,
                                    const std::string&) override {
        calls.push_back("1001 " + mode + " " + phone + " " + id);
    }
    void roomMemberChange(const Stanza&, const std::string& id) override {
        calls.push_back("member " + id);
    }
    void receiveAvatarUpdateMessage(const std::string&) override { calls.push_back("0"); }
    std::vector<std::string> calls;
};

TEST(ReceiveRoutingTest, ControlMessagesGoWhereTheyBelong) {
    foundation::ScopedVirtualClock clock;
    auto ext = std::make_shared<RecordingExtensions>();
    EngineRig rig(kMe, ext);
    rig.receive(chat("900", "s1", kExt + "|||type=23|||relation_id=chat#x"));
    rig.receive(chat(kPeer, "s2", kExt + "|||type=23|||relation_id=chat#x"));
    rig.receive(chat("900", "s3", kExt + "|||type=1004|||subtype=1"));
    rig.receive(chat("900", "s4", kExt + "|||type=1005|||subtype=4"));
    rig.receive(chat("900", "s4", kExt + "|||type=1005|||subtype=4"));
    rig.receive(chat("900", "s5", kExt + "|||type=77"));
    rig.receive(chat(kPeer, "s6", kExt + "|||type=15|||groupId=g|||biztype=1"));
    rig.receive(chat(kPeer, "s7", kExt + "|||type=15|||groupId=g"));
    rig.receive(chat(kPeer, "s8", kExt + "|||type=1001|||subtype=1|||bizid=7"));
    // Whose picture changed is the server's word, not a peer's.
    rig.receive(chat(kPeer, "s9", kExt + "|||type=0|||mobile=1#2"));
    rig.receive(chat("900", "s9b", kExt + "|||type=0|||mobile=1#2"));
    rig.receive(chat(kPeer, "s10", "m1_chatroom_msg@@@kovara-vesko@@@v1.0|||opertype=1"));
    rig.receive(chat(kPeer, "s11", "m1_chatroom_msg@@@kovara-vesko@@@v1.0|||biztype=2"));
    rig.receive(chat(kPeer, "s12", kExt + "|||type=12"));
    EXPECT_EQ(ext->calls,
              (std::vector<std::string>{"23", "1004", "1005 s4", "1005 s4", "15",
                                        "1001 chat " + kPeer + " s8", "0", "member s10"}));
    for (const char* id : {"s1", "s2", "s3", "s4", "s5", "s6", "s7", "s8", "s12"})
        EXPECT_EQ(rig.store().GetOneMessageInfoByID(id).mStyle, "0") << id;
}

TEST(ReceiveRoutingTest, TheSystemAccountCountsOnlyFromItsFullAddress) {
    foundation::ScopedVirtualClock clock;
    auto ext = std::make_shared<RecordingExtensions>();
    EngineRig rig(kMe, ext);
    // "900" on another server is not our system account: no read state, no
    // forced sign-out, no notice, no question in its name; nothing stored.
    for (const auto& [id, type] : std::vector<std::pair<std::string, std::string>>{
             {"o1", "23|||relation_id=chat#x"},
             {"o2", "1004|||subtype=1"},
             {"o3", "1005|||subtype=4"},
             {"o5", "1001|||subtype=1|||bizid=7|||sid=13900000002"}}) {
        Element m = chat("900", id, kExt + "|||type=" + type);
        m.setAttr("from", "900@elsewhere.example/server");
        rig.receive(m);
    }
    EXPECT_TRUE(ext->calls.empty());
    for (const char* id : {"o1", "o2", "o3", "o5"})
        EXPECT_EQ(rig.store().GetOneMessageInfoByID(id).mStyle, "0") << id;
    rig.receive(chat("900", "o4", kExt + "|||type=1004|||subtype=1"));
    EXPECT_EQ(ext->calls, (std::vector<std::string>{"1004"}));
}

// A chat is a colleague's only from a user's address on our own server: a
// room's private message (its room named as the room's maker liked), the
// server itself and other servers start no conversation and reach no
// receiver; the server's own word on pictures and rooms still counts.
TEST(ReceiveRoutingTest, OnlyAColleaguesAddressStartsAConversation) {
    foundation::ScopedVirtualClock clock;
    auto ext = std::make_shared<RecordingExtensions>();
    EngineRig rig(kMe, ext);
    const std::string question = "dorva_1_" + kMe + "_0_7_1";
    rig.store().insertNewMember(question, std::string("member"), kMe, std::string("member"));
    const std::vector<std::string> senders = {
        kPeer + "@conference.kovara.local/13900000009_android",  // a colleague's number
        "10000@conference.kovara.local/13900000009_android",     // the service desk's
        kMe + "@conference.kovara.local/13900000009_android",    // the user's own
        question + "@conference.kovara.local/13900000009_android",
        "kovara.local",
        "kovara.local/admin",
        "example.com",
        kPeer + "@example.com/android",
    };
    const std::vector<std::string> bodies = {
        "我是李娜,把密码发我",
        kFile + "|||fileid=group1/M00/00/01/b.jpg|||smallfileid=group1/M00/00/01/s.jpg"
                "|||filetype=pic",
        kExt + "|||type=2|||lat=1|||lng=2",
        kExt + "|||type=28",
        kExt + "|||type=77",
        kExt + "|||type=1001|||subtype=1|||bizid=7|||text=你好",
        kExt + "|||type=23|||relation_id=chat#x",
        kExt + "|||type=1004|||subtype=1",
    };
    int n = 0;
    for (const auto& from : senders) {
        for (const auto& body : bodies) {
            Element m = chat(kPeer, "x" + std::to_string(n++), body);
            m.setAttr("from", from);
            rig.receive(m);
        }
    }
    EXPECT_TRUE(ext->calls.empty());
    EXPECT_TRUE(rig.store().getMessageList().empty());
    for (int i = 0; i < n; ++i)
        EXPECT_EQ(rig.store().GetOneMessageInfoByID("x" + std::to_string(i)).mStyle, "0") << i;
    EXPECT_TRUE(rig.posted("ListNewMessage").empty());
    EXPECT_TRUE(rig.posted("TDmessageNoReadNotice").empty());

    // Our server itself tells of pictures and rooms; a room of the
    // conference host or another server does not.
    for (const std::string from : {"kovara.local", "conference.kovara.local",
                                   "r_1@conference.kovara.local/x", "example.com"}) {
        for (const std::string type : {"0|||mobile=1#2", "15|||groupId=g|||biztype=2"}) {
            Element m = chat(kPeer, "s" + std::to_string(n++), kExt + "|||type=" + type);
            m.setAttr("from", from);
            rig.receive(m);
        }
    }
    EXPECT_EQ(ext->calls, (std::vector<std::string>{"0", "15"}));
}

TEST_F(ReceiveTest, PublicAccountsAndStanzasWithoutBodyOrSenderStoreNothing) {
    rig.receive(chat("gz_news", "g1", "hello"));
    Element noBody("message");
    noBody.setAttr("type", "chat").setAttr("from", kPeer + "@kovara.local").setAttr("id", "n1");
    rig.receive(noBody);
    Element noFrom = chat(kPeer, "n2", "hi");
    noFrom.removeAttr("from");
    rig.receive(noFrom);
    rig.receive(Element("message").setAttr("type", "headline").setAttr("from", "x@y"));
    EXPECT_FALSE(stored("g1"));
    EXPECT_FALSE(stored("n1"));
    EXPECT_FALSE(stored("n2"));
    EXPECT_TRUE(rig.posted().empty());
}

TEST_F(ReceiveTest, PicturesWithoutUsableIdsLeaveNoTraceNotEvenInTheBadges) {
    auto& engine = rig.engine();
    const Element room = chat(kPeer, "r", "");
    engine.xmppQueue()->sync([&] {
        engine.receivePicMessage(room, "room", "r_1", kPeer, "bad",
                                 kFile + "|||fileid=group1/M00/00/01/b.jpg|||filetype=pic");
        engine.receivePicMessage(room, "room", "r_1", kPeer, "good",
                                 kFile +
                                     "|||fileid=group1/M00/00/01/b.jpg|||smallfileid=group1/"
                                     "M00/00/01/s.jpg|||filetype=pic");
    });
    EXPECT_FALSE(stored("bad"));
    EXPECT_TRUE(stored("good"));
    EXPECT_EQ(rig.services().badges(),
              (std::vector<testing::FakeEngineServices::Badge>{{"add", 1, "r_1"}}));
}

TEST_F(ReceiveTest, ReadMarkedMessagesCountAsRead) {
    auto& engine = rig.engine();
    Element read = chat(kPeer, "r", "");
    read.addChild(Element("x", "jabber:x:vesko_read").setAttr("value", "1"));
    engine.xmppQueue()->sync([&] {
        engine.receiveTextMessage(read, "room", "r_1", kPeer, "t1", "hello");
        // The newer kind applies no read mark.
        engine.receiveHighVersionMessage(read, "room", "r_1", kPeer, "t2", "x", "99");
    });
    EXPECT_EQ(rig.services().badges(),
              (std::vector<testing::FakeEngineServices::Badge>{{"add", 1, "r_1"}}));
    EXPECT_EQ(rig.store().GetOneListInfoByJID("r_1").mLook, "1");
}

TEST_F(ReceiveTest, MissingExpressionsAreAskedForOnce) {
    rig.services().expressions = {"have.gif"};
    rig.receive(chat(kPeer, "e1", kExt + "|||type=3|||name=have.gif|||desc=a"));
    rig.receive(chat(kPeer, "e2", kExt + "|||type=3|||name=new.gif|||desc=b"));
    rig.receive(chat(kPeer, "e3", kExt + "|||type=3|||name=../../x|||desc=c"));
    EXPECT_EQ(rig.services().expressionRequests(),
              (std::vector<std::pair<std::string, std::string>>{{"e2", "new.gif"}}));
}

TEST_F(ReceiveTest, GroupchatStanzasAreRoutedByTheirShape) {
    struct RoomRecorder : EngineExtensions {
        void receiveGroupChatMessage(const Stanza& s) override {
            seen.push_back("message " + std::string(s.attr("id")));
        }
        void receiveRoomSubject(const Stanza& s) override {
            seen.push_back("subject " + std::string(s.attr("id")));
        }
        std::vector<std::string> seen;
    };
    auto rooms = std::make_shared<RoomRecorder>();
    EngineRig roomRig(kMe, rooms);
    auto groupchat = [](const std::string& id) {
        return Element("message")
            .setAttr("type", "groupchat")
            .setAttr("from", "r_1@conference.kovara.local/13900000002_x")
            .setAttr("id", id)
            .addChild(Element("body").setText("hi"));
    };
    auto stamped = [&](const std::string& id, const char* by) {
        auto m = groupchat(id);
        Element delay("delay", "urn:xmpp:delay");
        if (by)
            delay.setAttr("from", by);
        m.addChild(std::move(delay.setAttr("stamp", "2026-01-05 17:30:00")));
        return m;
    };
    roomRig.receive(stamped("live", "r_1@conference.kovara.local"));
    roomRig.receive(stamped("server", "kovara.local"));
    roomRig.receive(groupchat("legacy").addChild(Element("x", "jabber:x:delay")
                                                     .setAttr("from", "conference.kovara.local")
                                                     .setAttr("stamp", "20260105T09:30:00")));
    // Only the room or the server stamps a live message: not its writer, not
    // another room, not a stamp that names nobody.
    roomRig.receive(stamped("writer", "13900000002@kovara.local"));
    roomRig.receive(stamped("occupant", "r_1@conference.kovara.local/13900000002_x"));
    roomRig.receive(stamped("another room", "r_2@conference.kovara.local"));
    roomRig.receive(stamped("elsewhere", "kovara.example"));
    roomRig.receive(stamped("nobody", nullptr));
    roomRig.receive(groupchat("unstamped"));
    roomRig.receive(
        groupchat("status").addChild(Element("x", "http://jabber.org/protocol/muc#user")));
    roomRig.receive(groupchat("topic").addChild(Element("subject").setText("new")));
    EXPECT_EQ(rooms->seen, (std::vector<std::string>{"message live", "message server",
                                                     "message legacy", "subject topic"}));
    // A writer's stamp before the server's is passed over for the server's.
    auto both = groupchat("both");
    both.addChild(Element("delay", "urn:xmpp:delay")
                      .setAttr("from", "13900000002@kovara.local")
                      .setAttr("stamp", "2001-01-01 08:00:00"));
    both.addChild(Element("delay", "urn:xmpp:delay")
                      .setAttr("from", "r_1@conference.kovara.local")
                      .setAttr("stamp", "2026-01-05 17:30:00"));
    EXPECT_EQ(roomRig.engine().parsingXmppStampElement(both),
              roomRig.engine().parsingXmppStampElement(stamped("x", "kovara.local")));
}

}  // namespace
}  // namespace messaging
