#pragma once
// DBAction: the contacts and directory store of the signed-in user, the file
// "<User_Name>.db" in the documents folder, encrypted by SQLCipher with the
// fixed pass phrase (files from before schema 5 are plain until the upgrade
// encrypts them). It holds the enterprise directory, favourite and recent
// contacts, the registered-user and phone-book table and the enterprise apps,
// and keeps the organisation tree and the mobile index in memory.
//
// Conventions of every operation:
// - All database work of a store runs under its one lock: the connection is
//   used from the main thread and from the directory sync's workers, and a
//   call made from inside another (or inside a transaction begun by the same
//   thread) runs inline. An explicit transaction (beginThing) holds the lock
//   until it ends, so no other thread's statement slips into it.
// - Writers answer 0 on success, the engine's code when a statement cannot be
//   prepared and 1 for a missing argument or a failed step. Bulk writers run
//   in one transaction and keep all of their rows or none.
// - Readers answer nothing when their statement cannot be prepared, else
//   what they found (possibly empty), as each operation says.
// - Every value is bound; no text from the network or a file becomes SQL.
//
// The operations are grouped by theme, one source file per theme; the
// categories Update (schema and upgrade chain) and Expert (mobile index and
// expert look-ups) have their own headers.

#include <atomic>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <set>
#include <string>
#include <string_view>
#include <thread>
#include <vector>

#include "platform/foundation/Json.h"
#include "store/contacts/ContactsServices.h"
#include "store/contacts/DBActionExpert.h"
#include "store/contacts/DBActionUpdate.h"
#include "store/contacts/OrgTree.h"
#include "store/contacts/Record.h"
#include "store/contacts/SqlConnection.h"

namespace contacts {
struct WriterSpec;
}

// The pass phrase of every contacts database; the trailing space belongs to it.
inline constexpr std::string_view kContactsPassPhrase = "mtr3qpowe7nhaiu5lbyevcxr ";
// The schema version this build writes.
inline constexpr std::string_view kContactsSchemaVersion = "11";
// A user's files beyond this many are removed, oldest user first.
inline constexpr std::size_t kMaxUserDatabases = 3;

class DBAction : public DBActionUpdate,
                 public DBActionExpert,
                 public std::enable_shared_from_this<DBAction> {
  public:
    using Json = foundation::Json;
    using Record = contacts::Record;
    using Records = contacts::Records;
    using Statement = contacts::Statement;
    using Strings = std::vector<std::string>;

    // ===== Connection, keying and per-user files =====

    // The shared store of the user that "User_Name" names, opened and
    // upgraded on first use; null when a new file could not be made.
    static std::shared_ptr<DBAction> instance();
    // The shared store if one is open, without opening one.
    static std::shared_ptr<DBAction> existingInstance();
    // The services the shared store is made with; null returns to the
    // services singleton's.
    static void setSharedServices(std::shared_ptr<contacts::ContactsServices> services);
    static std::shared_ptr<contacts::ContactsServices> sharedServices();
    // A store of its own (not the shared one), opened and upgraded; null as
    // for instance().
    static std::shared_ptr<DBAction> open(std::shared_ptr<contacts::ContactsServices> services);

    explicit DBAction(std::shared_ptr<contacts::ContactsServices> services);
    ~DBAction();
    DBAction(const DBAction&) = delete;
    DBAction& operator=(const DBAction&) = delete;

    // The open sequence: probes an existing file for encryption and keys it
    // when encrypted; makes, keys and fills a new one.
    void initializeDb();
    // True when an unkeyed connection cannot read the file.
    bool dbIsEncrypt();
    void dbTableInit();
    // Closes the connection and forgets the shared store (when this is it);
    // the next instance() opens the file of whoever "User_Name" then names.
    void resetDb();
    // Statements never outlive the call that made them; kept for callers.
    void clearStmt() {}

    // "begin exclusive transaction" / "commit transaction" / "rollback
    // transaction"; 0 or the engine's code. The calling thread holds the
    // store from begin until the transaction ends.
    int beginThing();
    int commitThing();
    int rollBackThing();
    // Runs `work` in one exclusive transaction, committed when it answers
    // true. True only when the work was committed.
    bool runInTransaction(const std::function<bool()>& work);

    // 1 when the statement ran, 0 otherwise.
    int creatTableUseSql(const std::string& sql);
    int initForDbInfoTable();
    int setDbVersion(const std::optional<std::string>& version);
    std::optional<std::string> versionForDb();
    // True when the file has the layout before schema 11 (no version or "0").
    bool isOldLayout();

    // Records the signed-in user in "User_DB_Array" (once) and removes the
    // files of the oldest users beyond three, never the signed-in user's.
    void initialUserDBArray();
    // Closes the store, deletes the user's file and trims the user list.
    void removeCurrentDB();

    const std::filesystem::path& file() const { return file_; }
    // Whether this store is the file of the account signed in now.
    bool servesCurrentUser();
    bool isOpen() const;
    contacts::ContactsServices& services() const { return *services_; }

    // ===== Directory writers =====

    int insertEnterInfoForDicV1(const Record& row);
    int updateEnterInfoForDicV1(const Record& row);
    int insertEnterInfoForDic(const Record& row);
    int updateEnterInfoForDic(const Record& row);
    int delEnterInfoForDic(const Record& row);
    int insertOrganStruInfoForDic(const Record& row);
    int updateOrganStruInfoForDic(const Record& row);
    int delOrganStruInfoForDic(const Record& row);
    int insertContactInfoForDicV1(const Record& row);
    int updateContactInfoForDicV1(const Record& row);
    int delContactInfoForDic(const Record& row);
    int insertVirtualProfessionalForDic(const Record& row);
    int updateVirtualProfessionalForDic(const Record& row);
    int delVirtualProfessionalForDic(const Record& row);
    int insertPersonOrganizationForDic(const Record& row);
    int updatePersonOrganizationForDic(const Record& row);
    int delPersonOrganizationForDic(const Record& row);
    int insertPersonVirtualForDic(const Record& row);
    int updatePersonVirtualForDic(const Record& row);
    int delPersonVirtualnForDic(const Record& row);
    int delAllContactInfoForEnterCode(const std::optional<std::string>& enterCode);
    int delAllOrganSturuInfoForEnterCode(const std::optional<std::string>& enterCode);

    int insertEnterInfoForArrayV1(const Records& rows);
    int insertEnterInfoForArray(const Records& rows);
    int insertOrganStruInfoForArray(const Records& rows);
    int insertContactInfoForArrayV1(const Records& rows);
    int insertContactInfoForArray(const Records& rows);
    int insertVirtualProfessionalForArray(const Records& rows);
    int insertPersonOrganizationForArray(const Records& rows);
    int insertPersonVirtualForArray(const Records& rows);
    int insertVeskoUserManageForArrayV1(const Records& rows, const std::string& flag);

    int deleteRepeatLogFromEnterInfoTable();
    int deleteRepeatLogFromContactInfoTableEnterCode(const std::optional<std::string>& enterCode);
    int deleteRepeatLogFromOrganizationStructureTableEnterCode(
        const std::optional<std::string>& enterCode);
    void deleteRepeatLogFroContactInfoTable();

    // ===== Apps table, key look-ups and paged queries =====

    int countEnterInfoTable();
    std::optional<Strings> searchAllEnterCodeFromEnterInfoTable();
    // {emp_id, enter_code, mobile}; nothing without a match.
    std::optional<Json> empidFromContactInfoTableEnterCode(
        const std::optional<std::string>& enterCode, const std::optional<std::string>& mobile);
    std::string imageUrlFromContactInfoTableMobile(const std::string& mobile) const;
    std::optional<std::string> deptNameFromOrganizationStructureTableId(const std::string& deptId);
    // Employee records, 8 from `start` in directory order: the people of the
    // given departments, or those whose name or mobile contains the text (or
    // whose employee id is the text). Records carry enter_code, name, sex,
    // mobile, departName and empDetail {empid, parentid, enter_code}.
    std::optional<std::vector<Json>> arrayFromContactInfoTableParentId(
        const std::optional<Strings>& deptIds, std::int64_t start);
    std::optional<std::vector<Json>> arrayFromContactInfoTableCondition(const std::string& text,
                                                                        std::int64_t start);

    int insertApplicationPersonTableInfoForArray(const std::optional<std::vector<Json>>& apps);
    int insertApplicationPersonTableInfoForDic(const std::optional<Json>& app);
    int deleteEnterAppInApplicationPersonTableForEnterCode(
        const std::optional<std::string>& enterCode);
    int deleteFromApplicationPersonTableForEnterCode(const std::optional<std::string>& enterCode,
                                                     const std::optional<std::string>& appId);
    std::optional<std::vector<Json>> appInfoFromApplicationPersonTableForEnterCode();
    std::optional<Json> getEnterCodeAndEmpIdFromApplicatonTable();

    // ===== Searches and look-ups =====

    // The conversation list's directory search: the people whose name or
    // mobile contains the text (or whose employee id it is), else the people
    // of the departments whose name contains it; nothing when neither.
    std::optional<std::vector<Json>> searchDB(const std::string& text, std::int64_t start);
    std::optional<std::vector<Json>> enterInfoFromContactInfoTableMobile(
        const std::optional<std::string>& mobile);
    std::optional<Json> enterNameFromEnterInfoTableEnterCode(
        const std::optional<std::string>& enterCode);
    // The person rows (as one leading element) and department rows of a level.
    std::optional<std::vector<Json>> searchListEnterCode(const std::string& enterCode,
                                                         const std::string& parentId,
                                                         const std::optional<std::string>& filter);
    std::optional<std::vector<Json>> searchOrgListEnterCode(const std::string& enterCode,
                                                            const std::string& parentId);
    std::optional<std::vector<Json>> searchContactListEnterCode(
        const std::string& enterCode, const std::string& parentId,
        const std::optional<std::string>& filter);
    std::optional<std::string> nameFromContactInfoTableEnterCode(
        const std::optional<std::string>& enterCode, const std::optional<std::string>& empid);
    std::optional<std::string> phoneFromContactInfoTableEnterCode(
        const std::optional<std::string>& enterCode, const std::optional<std::string>& empid);
    std::optional<std::string> imageUrlFromContactInfoTableEnterCode(
        const std::optional<std::string>& enterCode, const std::optional<std::string>& empid);
    std::optional<std::string> emailFromContactInfoTableEnterCode(
        const std::optional<std::string>& enterCode, const std::optional<std::string>& empid);
    std::optional<std::string> enterCodeFromContactInfoTableMobile(
        const std::optional<std::string>& mobile);
    // {enter_code, enter_name} per enterprise.
    std::optional<std::vector<Json>> searchEnterListForFromServerSynData();

    // ===== Favourite contacts =====

    int delAllAttentionTableEnterCode(const std::optional<std::string>& enterCode);
    int insertAttentionTableEnter_code(
        const std::optional<std::string>& enterCode, const std::optional<std::string>& empid,
        const std::optional<std::string>& name, const std::optional<std::string>& imageUrl,
        const std::optional<std::string>& phone, const std::optional<std::string>& email,
        const std::optional<std::string>& flag, const std::optional<std::string>& seq);
    int deleteRepeatLogFromAttentionTable(const std::optional<std::string>& enterCode);
    int countAttentionTable();
    void balanceAttentionTableEnterCode(const std::string& enterCode, std::int64_t maxLog);
    std::int64_t getIdFromAttentionTableForMaxLogIndex(std::int64_t index);
    std::optional<Strings> phoneFromAttentionTable();
    bool deleteLogAttentionTablePhone(const std::optional<std::string>& phone);
    int delAttentionTableForDic(const Record& row);
    int updateImageToAttentionTableForMobile(const std::optional<std::string>& phone,
                                             const std::optional<std::string>& imageUrl);
    bool isContaintsInAttentionPhone(const std::optional<std::string>& phone);
    void dealwithJsonContactInterestListResultArray(const std::vector<Json>& entries);
    void dealwithJsonContactInterestAddResultArray(const std::vector<Json>& entries);
    void dealwithJsonContactInterestAddResultDeleteDataArray(const std::vector<Json>& entries);
    std::optional<std::vector<Json>> searchAllInfoAttentionTable();

    // ===== Phone book and registered users =====

    int insertVeskoUserManageForArray(const std::optional<Records>& rows,
                                      const std::optional<std::string>& flag);
    int deleteVeskoUserManageForArray(const std::optional<Strings>& phones,
                                      const std::optional<std::string>& flag);
    int deleteRepeatLogFromVeskoUserManageFlag(const std::string& flag);
    int deleteRepeatNewLogFromVeskoUserManageFlag(const std::string& flag);
    std::optional<Strings> searchVeskoUserManageFlag(const std::optional<std::string>& flag,
                                                     const std::optional<std::string>& status);
    int updateRegistSatusForArray(const std::optional<Strings>& phones,
                                  const std::optional<std::string>& flag);
    int updateRegistStatusForMobile(const std::string& phone);
    std::optional<std::vector<Json>> searchVeskoUserManage();
    std::optional<Strings> searchVeskoUserManageLocalPersonForNotReg();

    // ===== Registered-user checks =====

    bool isVeskoUserByMobile(const std::string& number) const;
    bool isVeskoUserForMobile(const std::optional<std::string>& number);
    std::optional<std::string> veskoUserForMobile(const std::optional<std::string>& number);
    void optVeskoUserForMobile(const std::optional<std::string>& number);
    int updateVeskoUserFromDbAndDocuForMobile(const std::string& number);
    // Fills the "VeskoUser" and "UserName" cache categories in the background.
    void cacheVeskoUser();

    // ===== Recent contacts =====

    void insertRecentContactTableEnterCode(const std::optional<std::string>& enterCode,
                                           const std::optional<std::string>& empid,
                                           const std::optional<std::string>& name,
                                           const std::optional<std::string>& mobile,
                                           const std::optional<std::string>& email,
                                           const std::optional<std::string>& imageUrl);
    int deleteRepeatLogFromRecentContactTable(const std::optional<std::string>& enterCode);
    std::int64_t countRecentContactTable();
    std::int64_t getIdFromRecentContactTableForMaxLogIndex(std::int64_t index);
    void balanceRecentContactTableEnterCode(const std::string& enterCode, std::int64_t maxLog);
    std::optional<std::vector<Json>> searchAllInfoRecentContactTableEnterCode();
    int updateImageToRecentContactTableForMobile(const std::optional<std::string>& mobile,
                                                 const std::optional<std::string>& imageName);
    bool deleteRecentContactPhone(const std::optional<std::string>& mobile);
    int delAllRecentContactEnterCode(const std::optional<std::string>& enterCode);
    int delRecentContactForDic(const Record& row);

    // ===== Organisation tree =====

    // Rebuilds the tree and the subject groups from the tables, then the
    // mobile index; forgets the chat-cell labels made from the old tree.
    void loadOrgTree();
    // Runs `read` with the tree held, so nothing rebuilds it meanwhile.
    template <class F>
    decltype(auto) withOrgTree(F&& read) {
        std::lock_guard lock(treeMutex_);
        return read(*tree_);
    }
    std::vector<std::string> findDeptByCode(const std::string& orgCode,
                                            const std::string& deptCode);
    std::map<std::string, std::vector<std::string>> findDeptByName(const std::string& text);
    std::string getTDDeptNameByOrgCode(const std::optional<std::string>& orgCode,
                                       const std::optional<std::string>& deptId);
    std::vector<Json> getHighestDeptListInfoByOrgCode(const std::string& orgCode);
    std::vector<Json> getDeptListInfoByOrgCode(const std::string& orgCode,
                                               const std::string& deptId);
    std::vector<Json> getAllDeptListByOrgCode(const std::string& orgCode,
                                              const std::string& deptId);
    std::vector<Json> getDeptListInfoByOrgCode(const std::string& orgCode, const Strings& ids,
                                               bool type);
    Strings getProfessionalListInfoByDeptID(const std::string& orgCode, const std::string& deptCode,
                                            const Strings& ids);
    std::vector<Json> getVirtualList();
    Json getVirtualListInfoByEnCode(const std::string& orgCode, const std::set<std::string>& codes);

    // ===== Names by mobile and address-book rows =====

    std::optional<std::string> nameFromContactInfoTableMobile(
        const std::optional<std::string>& mobile);
    std::optional<std::string> nameFromVeskoUserManageMobile(
        const std::optional<std::string>& mobile);
    // Per non-empty number: the number, or {number: name} when one is known.
    std::vector<Json> nameByMobileArray(const std::optional<Strings>& numbers);
    // {VeskoArray, VeskoNameArray, SmsArray, SmsNameArray}; nothing for none.
    std::optional<Json> nameFromVeskoUserManageArrayMobile(const std::optional<Strings>& numbers);
    Strings getAllUserByFlagIs0AndStatusIs1();
    int updateLocalAddressBookInfoForArray(const std::optional<std::vector<Json>>& rows);
    int updateLocalAddressBookLabelForArray(const std::optional<std::vector<Json>>& rows);
    bool isMyLocalContactForMobile(const std::optional<std::string>& number);
    bool deleteAllEnterData();
    // The forms a number is looked up under in the registered-user table.
    Strings numberCandidates(const std::string& number);
    // A display name, never nothing: the services' cache, the mobile index,
    // else the number itself.
    std::string displayNameForMobile(const std::string& number);

    // ===== Shared by the themes =====

    // The store's lock; every database call holds it.
    std::unique_lock<std::recursive_mutex> lock() const {
        return std::unique_lock<std::recursive_mutex>(mutex_);
    }
    // SQLITE_MISUSE when the store has no open connection.
    int prepare(std::string_view sql, Statement& out);
    int exec(std::string_view sql);
    contacts::SqlConnection* connection() { return db_.get(); }
    // The first column of the first row; nothing without a row or a statement.
    std::optional<std::string> firstText(std::string_view sql,
                                         std::initializer_list<std::string_view> args);
    // The first column's non-NULL values; nothing without a statement.
    std::optional<Strings> texts(std::string_view sql,
                                 std::initializer_list<std::string_view> args);

  private:
    friend class DBActionUpdate;
    friend class DBActionExpert;

    // One-row writers and bulk writers, driven by a table of statements.
    int writeOne(const contacts::WriterSpec& spec, const Record& row);
    int writeBulk(std::string_view sql, const std::vector<std::string_view>& columns,
                  const Records& rows,
                  const std::function<bool(const Record&, Statement&)>& bindRow = nullptr);
    int runKeyed(std::string_view sql, std::initializer_list<std::optional<std::string>> args);

    std::optional<std::filesystem::path> currentFilePath();
    void closeConnection();
    void trimUserList(Json& list, const std::string& currentUser, bool removeCurrentOnly);
    void releaseTransactionHoldIfEnded();
    std::optional<std::vector<Json>> employeeRecords(Statement& statement, bool withEmail);
    std::vector<Json> phoneBookEntries(Statement& statement, bool withImageAndLabel);

    std::shared_ptr<contacts::ContactsServices> services_;
    mutable std::recursive_mutex mutex_;
    std::unique_ptr<contacts::SqlConnection> db_;  // guarded by mutex_
    std::filesystem::path file_;
    // The thread whose explicit transaction holds mutex_ between calls.
    std::thread::id transactionOwner_;  // guarded by mutex_
    bool holdsTransaction_ = false;     // guarded by mutex_

    std::mutex treeMutex_;
    std::unique_ptr<contacts::OrgTree> tree_;  // guarded by treeMutex_
};

template <class Theme>
DBAction& DBActionCategory<Theme>::self() {
    return static_cast<DBAction&>(static_cast<Theme&>(*this));
}

template <class Theme>
const DBAction& DBActionCategory<Theme>::self() const {
    return static_cast<const DBAction&>(static_cast<const Theme&>(*this));
}
