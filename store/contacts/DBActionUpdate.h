#pragma once
// Category Update of DBAction: the schema of a new file and the upgrade chain
// that brings an older file to the target version.
//
// Every step of the chain records its version when its work is done, so an
// interrupted upgrade resumes at the first unfinished step. Unlike the
// phone's first releases, the chain stops at the first failing step (the
// file keeps its version and the next open tries again), it never carries on
// without a connection, and a failed rebuild during an upgrade is rolled
// back instead of deleting the user's file.

#include <optional>
#include <string>
#include <vector>

#include "store/contacts/ContactsServices.h"
#include "store/contacts/DBActionCategory.h"

class DBActionUpdate : public DBActionCategory<DBActionUpdate> {
  public:
    // --- Schema ---
    // The nine base tables, then the version-10 and version-11 steps. False
    // when a statement failed (the caller decides what becomes of the file).
    bool creatTableV1();
    // The three indexes of version 10; failures are ignored.
    void updateDBVersion10();
    // Employee and department tables in the current layout, the link and
    // group tables and their indexes. False when a table could not be made.
    bool updateDBVersion11();
    // The indexes the look-ups of this store need beyond the schema's own
    // (employee by mobile and by enterprise, departments by parent).
    void ensureLookupIndexes();

    // --- Upgrade chain ---
    // 0 done (or nothing to do); 1 when a step failed and the chain stopped.
    int DBUpdate();
    // Lower-case column names; nothing for an unknown table.
    std::optional<std::vector<std::string>> getSchemForTableName(const std::string& table);
    int DBUpdateFor1();
    int updateEmailVeskoUserManageForArray(const std::vector<contacts::AddressBookEmail>& rows);
    int alterEnterInfoTableAddColV1();
    int alterContactInfoTableAddColV1();
    int addDbInfoTableV1();
    int synContactAndVeskouserManage();
    int alterAppPersonTableAddColV1();
    int alterAppPersonTableAddColV2();
    // 0 added or present, the engine's code, 1 for a missing or unusable name.
    int alterTablerName(const std::string& table, const std::string& column);
    bool updateEnterInfoTableForAdditional();
    int updateContactOfficeAndHomeVal();

  private:
    // The work of step `from` -> `from` + 1 including its version; false
    // when the step failed and the chain must stop.
    bool runUpgradeStep(int from);
    bool encryptForVersion5();
};
