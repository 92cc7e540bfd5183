#include "store/messages/Database.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <functional>
#include <memory>

#include "platform/foundation/TemporaryDirectory.h"
#include "store/messages/DatabaseQueue.h"

namespace {

using store::Database;
using store::DatabaseQueue;
using store::isDamagedFileCode;
using store::isStorageFailureCode;
using store::Row;
using store::TransactionEnd;
using store::WriteFault;

class DatabaseTest : public ::testing::Test {
  protected:
    void SetUp() override {
        auto opened = DatabaseQueue::open(dir / "t.db");
        ASSERT_TRUE(opened.isOk()) << opened.status().message();
        queue = *opened;
        queue->inDatabase([](Database& db) {
            ASSERT_TRUE(db.exec("create table T(id integer primary key, v text)").isOk());
        });
    }
    std::int64_t rows() {
        std::int64_t n = -1;
        queue->inDatabase([&](Database& db) { n = *db.queryInt("select count(*) from T"); });
        return n;
    }

    foundation::testing::TemporaryDirectory dir;
    std::shared_ptr<DatabaseQueue> queue;
};

TEST_F(DatabaseTest, BoundTextIsStoredAsItIsNotAsSql) {
    const std::string hostile = "x'); drop table T; --";
    queue->inDatabase([&](Database& db) {
        ASSERT_TRUE(db.execute("insert into T(v) values(?)", {hostile}).isOk());
        ASSERT_TRUE(db.execute("insert into T(v) values(?)", {store::Text()}).isOk());
        EXPECT_EQ(db.queryText("select v from T where id = 1"), hostile);
        EXPECT_EQ(db.queryText("select v from T where id = 2"), std::nullopt);
    });
}

TEST_F(DatabaseTest, StatementsAreKeptAndReusedEvenWhenNested) {
    queue->inDatabase([&](Database& db) {
        for (int i = 0; i < 5; ++i)
            ASSERT_TRUE(db.execute("insert into T(v) values(?)", {std::to_string(i)}).isOk());
        const std::size_t cached = db.cachedStatementCount();
        // The same statement inside its own row callback gets a fresh one.
        int outer = 0, inner = 0;
        db.forEachRow("select v from T where id > ?", {0}, [&](const Row&) {
            ++outer;
            db.forEachRow("select v from T where id > ?", {3}, [&](const Row&) { ++inner; });
        });
        EXPECT_EQ(outer, 5);
        EXPECT_EQ(inner, 10);
        EXPECT_EQ(db.cachedStatementCount(), cached + 1);
    });
}

TEST_F(DatabaseTest, WrongArgumentCountIsAnError) {
    queue->inDatabase([&](Database& db) {
        EXPECT_FALSE(db.execute("insert into T(v) values(?)", {}).isOk());
        EXPECT_FALSE(db.execute("insert into T(v) values(?)", {"a", "b"}).isOk());
        EXPECT_FALSE(db.execute("insert into Missing(v) values(?)", {"a"}).isOk());
    });
    EXPECT_EQ(rows(), 0);
}

TEST_F(DatabaseTest, TransactionCommitsOrRollsBackAsTheBlockSays) {
    EXPECT_TRUE(queue->inTransaction([](Database& db) {
        db.execute("insert into T(v) values('kept')");
        return TransactionEnd::kCommit;
    }));
    EXPECT_FALSE(queue->inTransaction([](Database& db) {
        db.execute("insert into T(v) values('dropped')");
        return TransactionEnd::kRollback;
    }));
    EXPECT_EQ(rows(), 1);
}

TEST_F(DatabaseTest, NestedTransactionRollsBackOnlyItself) {
    EXPECT_TRUE(queue->inTransaction([&](Database& db) {
        db.execute("insert into T(v) values('outer')");
        EXPECT_FALSE(queue->inTransaction([](Database& inner) {
            inner.execute("insert into T(v) values('inner')");
            return TransactionEnd::kRollback;
        }));
        return TransactionEnd::kCommit;
    }));
    EXPECT_EQ(rows(), 1);
}

// The fault a full disk brings: writes fail as SQLITE_FULL, reads go on, a
// transaction in which a write failed leaves nothing, and writes work again
// once the fault ends.
TEST_F(DatabaseTest, AWriteFaultFailsWritesAsAFullDiskWouldUntilItEnds) {
    queue->inDatabase([](Database& db) { db.execute("insert into T(v) values('kept')"); });
    queue->setWriteFault([] { return true; });
    queue->inDatabase([](Database& db) {
        const auto failed = db.execute("insert into T(v) values('lost')");
        EXPECT_EQ(failed.code(), 13);  // SQLITE_FULL
        EXPECT_EQ(db.queryText("select v from T"), "kept");
    });
    EXPECT_FALSE(queue->inTransaction([](Database& db) {
        return db.execute("update T set v = 'changed'").isOk() ? TransactionEnd::kCommit
                                                                  : TransactionEnd::kRollback;
    }));
    EXPECT_EQ(rows(), 1);
    queue->setWriteFault(nullptr);
    queue->inDatabase(
        [](Database& db) { EXPECT_TRUE(db.execute("insert into T(v) values('now')").isOk()); });
    EXPECT_EQ(rows(), 2);
}

// Failed writes of the file are counted apart from statements refused for
// what they say, which a full disk has nothing to do with.
TEST_F(DatabaseTest, OnlyWritesTheFileCouldNotTakeCountAsStorageFailures) {
    EXPECT_EQ(queue->storageFailures(), 0u);
    queue->inDatabase([](Database& db) {
        EXPECT_FALSE(db.execute("insert into Missing(v) values('x')").isOk());
        EXPECT_FALSE(db.execute("insert into T(v) values(?, ?)", {"a", "b"}).isOk());
    });
    EXPECT_EQ(queue->storageFailures(), 0u);
    queue->setWriteFault([] { return true; });
    queue->inDatabase([](Database& db) { (void)db.execute("insert into T(v) values('lost')"); });
    queue->setWriteFault(nullptr);
    EXPECT_EQ(queue->storageFailures(), 1u);
    queue->close();
    EXPECT_EQ(queue->storageFailures(), 1u);  // still readable once closed
}

// A damaged file fails a write as a full disk does: a storage failure, not a
// statement refused for what it said; only the damage marks the connection.
TEST_F(DatabaseTest, ADamagedOrReadOnlyFileIsAStorageFailureAndOnlyDamageMarksTheFile) {
    struct Case {
        WriteFault kind;
        int code;
        bool damaged;
    };
    const Case cases[] = {{WriteFault::kFull, 13, false},
                          {WriteFault::kReadOnly, 8, false},
                          {WriteFault::kDamaged, 11, true}};
    std::uint64_t failures = 0;
    for (const auto& c : cases) {
        queue->setWriteFault([] { return true; }, c.kind);
        queue->inDatabase([&](Database& db) {
            EXPECT_EQ(db.execute("insert into T(v) values('x')").code(), c.code);
        });
        queue->setWriteFault(nullptr);
        EXPECT_EQ(queue->storageFailures(), ++failures);
        EXPECT_EQ(queue->damaged(), c.damaged);
    }
    EXPECT_TRUE(isStorageFailureCode(26));  // SQLITE_NOTADB
    EXPECT_TRUE(isDamagedFileCode(26));
    EXPECT_TRUE(isDamagedFileCode(11 | (1 << 8)));  // SQLITE_CORRUPT_VTAB
    EXPECT_FALSE(isStorageFailureCode(19));         // SQLITE_CONSTRAINT
}

// Another connection's write lock held past the wait, and a file that is no
// longer at its path, fail a write as a full disk does; reads go on, and
// writes work again once the lock is gone or the file is back.
TEST_F(DatabaseTest, ALockHeldElsewhereOrAFileGoneFromItsPathIsAStorageFailure) {
    std::unique_ptr<Database> other;
    const auto file = dir / "t.db";
    const auto moveAll = [&](const std::filesystem::path& from, const std::filesystem::path& to) {
        for (const char* suffix : {"", "-wal", "-shm"}) {
            if (std::filesystem::exists(from.string() + suffix))
                std::filesystem::rename(from.string() + suffix, to.string() + suffix);
        }
    };
    struct Case {
        const char* name;
        std::function<void()> fail, mend;
        int code;
        bool moved;
    };
    const Case cases[] = {
        {"locked elsewhere",
         [&] {
             auto opened = Database::open(file);
             ASSERT_TRUE(opened.isOk());
             other = std::move(*opened);
             ASSERT_TRUE(other->exec("begin immediate").isOk());
         },
         [&] {
             ASSERT_TRUE(other->exec("rollback").isOk());
             other.reset();
         },
         5 /* SQLITE_BUSY */, false},
        {"moved away", [&] { moveAll(file, dir / "away.db"); },
         [&] { moveAll(dir / "away.db", file); }, 8 | (4 << 8) /* SQLITE_READONLY_DBMOVED */,
         true},
    };
    queue->setBusyTimeout(10);
    std::uint64_t failures = 0;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        c.fail();
        queue->inDatabase([&](Database& db) {
            EXPECT_EQ(db.execute("insert into T(v) values('lost')").code(), c.code);
            EXPECT_TRUE(db.queryInt("select count(*) from T").has_value());  // reads go on
        });
        EXPECT_FALSE(queue->inTransaction([](Database& db) {
            return db.execute("insert into T(v) values('lost')").isOk() ? TransactionEnd::kCommit
                                                                          : TransactionEnd::kRollback;
        }));
        EXPECT_GT(queue->storageFailures(), failures);
        failures = queue->storageFailures();
        // A moved file's lock is its own: only its path is gone.
        EXPECT_EQ(queue->canTakeWriteLock(), c.moved);
        EXPECT_EQ(queue->fileMoved(), c.moved);
        EXPECT_FALSE(queue->damaged());
        c.mend();
        EXPECT_TRUE(queue->canTakeWriteLock());
        EXPECT_FALSE(queue->fileMoved());
        queue->inDatabase([](Database& db) {
            EXPECT_TRUE(db.execute("insert into T(v) values('kept')").isOk());
        });
    }
    EXPECT_EQ(rows(), 2);
    EXPECT_TRUE(isStorageFailureCode(6));  // SQLITE_LOCKED
}

// Once a file is known damaged nothing more reaches it: no row, no schema
// statement or pragma, no commit of what a transaction wrote before a read
// met the damage.
TEST_F(DatabaseTest, NothingIsWrittenToAFileKnownDamaged) {
    EXPECT_FALSE(queue->inTransaction([&](Database& db) {
        EXPECT_TRUE(db.execute("insert into T(v) values('before')").isOk());
        queue->setWriteFault([] { return true; }, WriteFault::kDamaged);
        EXPECT_FALSE(db.execute("insert into T(v) values('x')").isOk());
        return TransactionEnd::kCommit;
    }));
    queue->setWriteFault(nullptr);
    ASSERT_TRUE(queue->damaged());
    queue->inDatabase([](Database& db) {
        EXPECT_FALSE(db.exec("create table U(a)").isOk());
        EXPECT_FALSE(db.exec("pragma user_version = 3").isOk());
        EXPECT_EQ(db.queryInt("pragma user_version"), 0);
    });
    EXPECT_EQ(rows(), 0);
}

// What a closed store is handed is not kept: it counts as a storage failure,
// so nobody takes it as written.
TEST_F(DatabaseTest, WorkHandedToAClosedQueueCountsAsAStorageFailure) {
    queue->close();
    queue->inDatabase([](Database&) { ADD_FAILURE(); });
    EXPECT_FALSE(queue->inTransaction([](Database&) { return TransactionEnd::kCommit; }));
    EXPECT_EQ(queue->storageFailures(), 2u);
}

TEST_F(DatabaseTest, OpeningAFolderFails) {
    EXPECT_FALSE(DatabaseQueue::open(dir.path()).isOk());
}

}  // namespace
