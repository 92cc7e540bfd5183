/*
 * Fetches directory and project replies through the server client, stores them as property-list
 * files and reads them back, and answers small settings such as the device type and picture sizes.
 * A fetch checks the reply in its callback and writes on the global queue, so a reader finds new
 * data only once that write has run. The project fetch leaves two files: a record naming the
 * default group, and that group's reply, so a reader asks for the default group first and then for
 * its reply. Two helpers that call each other turn JSON values into texts.
 */
#include "app/MySingletonTD.h"

#include <charconv>

#include "app/MySingleton.h"
#include "platform/foundation/DateFormatter.h"
#include "platform/foundation/DeviceInfo.h"
#include "platform/foundation/DispatchQueue.h"
#include "platform/foundation/FileManager.h"
#include "platform/foundation/JsonText.h"
#include "platform/foundation/PropertyList.h"
#include "platform/foundation/SafeName.h"
#include "platform/ui/Screen.h"

using foundation::Json;
using foundation::jsonMemberText;

namespace {

void convertInto(const Json& source, Json& result, int depth);

void convertValue(const std::string& key, const Json& value, Json& result, int depth) {
    if (value.is_object()) {
        // The copy starts with all members of the value, and the recursion overwrites or erases
        // them one by one. Reading from the value and changing the copy keeps the loop over the
        // members valid while nulls are erased.
        Json copy = value;
        convertInto(value, copy, depth + 1);
        result[key] = std::move(copy);
    } else if (value.is_array()) {
        Json copy = value;
        // Only objects among the elements are rewritten; texts, numbers, nulls and nested arrays
        // keep their form and their index.
        for (std::size_t i = 0; i < value.size(); ++i) {
            if (value[i].is_object()) {
                Json element = value[i];
                convertInto(value[i], element, depth + 1);
                copy[i] = std::move(element);
            }
        }
        result[key] = std::move(copy);
    } else if (value.is_boolean()) {
        result[key] = value.get<bool>() ? "1" : "0";
    } else if (value.is_number()) {
        // The JSON text of the number becomes a string member: 5 gives "5", 1.5 gives "1.5".
        result[key] = value.dump();
    } else if (value.is_null()) {
        // This also drops a value the caller's result already held under the key, so a null in the
        // source clears an older entry.
        result.erase(key);
    } else if (value.is_string()) {
        result[key] = value;
    } else {
        debugTrace("%s error error value class: %s", __func__, value.type_name());
        result[key] = "";
    }
}

void convertInto(const Json& source, Json& result, int depth) {
    // Replies are bounded in depth by the server client; this keeps a
    // hand-made value from exhausting the stack all the same.
    if (depth > 64 || !source.is_object())
        return;
    // The source and the result must be different objects, because members of the result are
    // inserted and erased during this loop.
    for (const auto& [key, value] : source.items())
        convertValue(key, value, result, depth);
}

}  // namespace

std::optional<std::string> MySingletonTD::expertDirectoryCacheFile() {
    return self().findExpertABCacheFile(self().userCityId());
}

void MySingletonTD::loadInitTDData() {
    MySingleton& app = self();
    auto server = app.serverClient();
    if (!server)
        return;
    // The callback holds a plain pointer to this object, which therefore has to outlive the
    // request.
    server->TDJsonGetABIDsInfoByUserId(
        app.getUserMobile(), "-1", [this](const Json& reply, const foundation::Status& error) {
            // A failed request or a status other than "0" leaves the file of an earlier fetch as
            // it was.
            if (!error.isOk() || jsonMemberText(reply, "status") != "0")
                return;
            auto file = expertDirectoryCacheFile();
            if (!file)
                return;
            // The write runs after this callback may have returned, so the reply and the path are
            // captured by value.
            foundation::DispatchQueue::global()->async([reply, file = *file] {
                if (!MySingletonFindExpertAB::writeFindExpertABAnswer(file, reply))
                    debugTrace("%s write to file error filePath: %s", __func__, file.c_str());
            });
        });
}

namespace {

std::optional<std::filesystem::path> projectsFile(MySingleton& app, const std::string& group) {
    auto file = MySingletonFindExpertAB::groupCacheFile(
        app.getTDDefaultDocument(), kTDFindExpertProjectsInfoStem, app.getUserMobile(), group);
    if (!file)
        return std::nullopt;
    return std::filesystem::path(*file);
}

}  // namespace

void MySingletonTD::loadTDProjectsListData(std::function<void(bool)> done) {
    MySingleton& app = self();
    auto server = app.serverClient();
    if (!server) {
        if (done)
            done(false);
        return;
    }
    const std::string mobile = app.getUserMobile();
    server->TDJsonGetProjectsInfoByUserId(
        mobile, "-1", [&app, mobile, done](const Json& reply, const foundation::Status& error) {
            const std::string group = foundation::jsonMemberTextOr(reply, "defaultgrpid");
            auto groupFile = projectsFile(app, "-1");
            // A group of "-1" would name the same file as the default-group record, and the reply
            // would overwrite that record; it counts as a failure, like a missing group.
            auto replyFile = group.empty() || group == "-1" ? std::nullopt : projectsFile(app, group);
            if (!error.isOk() || jsonMemberText(reply, "status") != "0" || !groupFile || !replyFile) {
                if (done)
                    done(false);
                return;
            }
            // Property lists have no null value, so nulls are taken out before the reply is handed
            // to the writer.
            foundation::DispatchQueue::global()->async(
                [reply = MySingletonFindExpertAB::withoutNulls(reply), mobile, group, groupFile = *groupFile,
                 replyFile = *replyFile, done] {
                    // The default group is written first, and the reply is not tried when that
                    // fails. If only the second write fails, the new default group is already on
                    // disk although false is reported.
                    const bool stored =
                        foundation::PropertyList::writeFile(groupFile, Json{{mobile, group}}).isOk() &&
                        foundation::PropertyList::writeFile(replyFile, reply).isOk();
                    if (!stored)
                        debugTrace("%s write to file error filePath: %s", __func__, replyFile.c_str());
                    // Callers get this result on the main queue; the earlier failures call done
                    // directly, on the thread where they are noticed.
                    if (done)
                        foundation::DispatchQueue::main()->async([done, stored] { done(stored); });
                });
        });
}

std::optional<Json> MySingletonTD::getFindExpertProjectsCacheInfo(const std::string& group) {
    if (group == "-1")
        return std::nullopt;  // that file holds the default group, not a reply
    auto file = projectsFile(self(), group);
    if (!file || !foundation::files::exists(*file))
        return std::nullopt;
    auto reply = foundation::PropertyList::readFile(*file);
    if (!reply || !reply->is_object())
        return std::nullopt;
    return *reply;
}

std::optional<std::string> MySingletonTD::getFindExpertProjectsDefaultGroup() {
    MySingleton& app = self();
    auto file = projectsFile(app, "-1");
    if (!file || !foundation::files::exists(*file))
        return std::nullopt;
    auto record = foundation::PropertyList::readFile(*file);
    if (!record || !record->is_object())
        return std::nullopt;
    // The record is keyed by mobile, so one written for another mobile yields an empty text here
    // and counts as no default group.
    const std::string group = foundation::jsonMemberTextOr(*record, app.getUserMobile());
    if (group.empty())
        return std::nullopt;
    return group;
}

Json MySingletonTD::getTDShortProHasReadDescDic() {
    const auto file =
        std::filesystem::path(self().getTDDefaultDocument()) / kTDShortProHasReadDescFileName;
    if (!foundation::files::exists(file))
        return Json::object();
    auto record = foundation::PropertyList::readFile(file);
    if (!record || !record->is_object())
        return Json::object();
    return *record;
}

// The given dictionary becomes the whole record; to add one entry, read the record, change it and
// pass it back. A failed write is traced but not reported to the caller.
void MySingletonTD::writeTDShortProHasReadDescDic(const Json& dic) {
    const auto file =
        std::filesystem::path(self().getTDDefaultDocument()) / kTDShortProHasReadDescFileName;
    if (!foundation::PropertyList::writeFile(file, dic).isOk())
        debugTrace("write file:%s error !", file.c_str());
}

std::string MySingletonTD::getDeviceType() const {
    return foundation::DeviceInfo::current().model == "iPad" ? "ipad" : "iphone";
}

// Screen bounds are in points: a width of 320 at scale 2 gives 640.
double MySingletonTD::getScaleImageMaxWidht() const {
    const ui::Screen& screen = ui::Screen::main();
    return screen.bounds().size.width * screen.scale();
}

double MySingletonTD::getScaleImageMaxHeight() const {
    const ui::Screen& screen = ui::Screen::main();
    return screen.bounds().size.height * screen.scale();
}

// Members of the given result stay unless the source names them: {"n":5,"x":null} into
// {"x":"a","k":"b"} gives {"n":"5","k":"b"}. A result that is no object is replaced by an empty
// one.
Json MySingletonTD::stringValueFormDic(const Json& source, std::optional<Json> result) const {
    Json out = result && result->is_object() ? std::move(*result) : Json::object();
    convertInto(source, out, 0);
    return out;
}

std::string MySingletonTD::getTDDefaultEnterCode() const {
    return self().configuration().tdDefaultEnterCode;
}

std::optional<std::string> MySingletonTD::getQueDateFormatByTimes(
    const std::string& milliseconds) const {
    if (milliseconds.empty())
        return std::nullopt;
    double ms = 0;
    auto [end, ec] =
        std::from_chars(milliseconds.data(), milliseconds.data() + milliseconds.size(), ms);
    // Text that does not start with a number, or a number outside the range of double, gives
    // nothing.
    if (ec != std::errc())
        return std::nullopt;
    // The cast cuts the fraction instead of rounding, so 1999 milliseconds count as second 1.
    const auto whole = foundation::Date::fromSecondsSince1970(
        static_cast<double>(static_cast<long long>(ms / 1000)));
    return foundation::formatDate(whole, "yyyy-MM-dd HH:mm:ss");
}
