// SQLite's process-wide settings, made once before the first connection
// opens (SQLite takes them only then). Every library that opens a database
// (the stores, the core's encrypted files) calls it first.
#pragma once

namespace sqlite {

void prepareSqlite();

}  // namespace sqlite
