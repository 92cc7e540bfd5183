#include "platform/sqlite/SqliteSetup.h"

#include <sqlite3.h>

namespace sqlite {

void prepareSqlite() {
    static const bool prepared = [] {
        // SQLite counts its own allocations for statistics this app never
        // reads, under one mutex for the whole process: a connection that
        // reads a whole file (the store's check) would take it on every
        // page and hold up every other connection's statements, the list
        // the launch draws among them.
        sqlite3_config(SQLITE_CONFIG_MEMSTATUS, 0);
        return true;
    }();
    (void)prepared;
}

}  // namespace sqlite
