// The tables of the notices: the new marks of bulletins against the read
// time, their short times, and the attachments' icons and local names.

#include <gtest/gtest.h>

#include "notices/BulletinRows.h"
#include "notices/TDAttachmentsView.h"
#include "platform/foundation/Digest.h"

namespace notices {
namespace {

using foundation::Json;

TEST(BulletinRows, NewMarksFollowTheLastReadTime) {
    struct Case {
        const char* readTime;
        const char* published;
        const char* status;
    } cases[] = {
        {"", "2016-03-02 08:00:00", "1"},                     // never read: nothing new
        {"2016-03-01 09:00:00", "2016-03-02 08:00:00", "0"},  // later: new
        {"2016-03-01 09:00:00", "2016-03-01 09:00:00", "1"},  // the same second: read
        {"2016-03-01 09:00:00", "2016-02-28 23:59:59", "1"},  // earlier: read
        {"2016-03-01 09:00:00", "", "1"},                     // no date: read
    };
    for (const Case& c : cases)
        EXPECT_EQ(bulletinReadStatus(c.readTime, c.published), c.status)
            << c.readTime << " / " << c.published;
}

TEST(BulletinRows, PublishTimesAreShortenedOnlyInTheirForm) {
    EXPECT_EQ(bulletinPublishTime("2016-03-02 08:05:09"), "16/03/02 08:05");
    for (const char* other : {"", "2016-03-02", "2016/03/02 08:05:09", "2016-03-02T08:05:09",
                              "2016-03-02 08:05:0x"})
        EXPECT_EQ(bulletinPublishTime(other), other);
}

TEST(BulletinRows, RowsCarryHeightTimeAndMarkAndSkipNonRecords) {
    const Json records = Json::array(
        {{{"AFFICHE_TITLE", "新"}, {"AFFICHE_CONTENT", "正文"}, {"PUBLISH_DATE", "2016-03-02 08:00:00"}},
         "not a record",
         {{"AFFICHE_TITLE", "旧"}, {"PUBLISH_DATE", "2016-02-01 08:00:00"}}});
    const Json rows = bulletinRows(records, "2016-03-01 09:00:00", 300);
    ASSERT_EQ(rows.size(), 2u);
    EXPECT_EQ(rows[0]["readStatus"], "0");
    EXPECT_EQ(rows[0]["publishtime"], "16/03/02 08:00");
    EXPECT_GT(std::stod(rows[0]["cellHeight"].get<std::string>()), 0);
    EXPECT_EQ(rows[1]["readStatus"], "1");
    EXPECT_EQ(rows[1]["cellHeight"], "0.000000");
    EXPECT_EQ(rows[1]["AFFICHE_TITLE"], "旧");
    EXPECT_TRUE(bulletinRows("nothing", "", 300).empty());
}

TEST(Attachments, IconsByEnding) {
    struct Case {
        const char* url;
        const char* icon;
    } cases[] = {
        {"http://h/a/b.ZIP", "file_zip.png"},   {"http://h/a/b.rar", "file_zip.png"},
        {"http://h/p.JPeG", "file_img.png"},    {"http://h/p.png?x=1", "file_img.png"},
        {"http://h/t.txt", "file_txt.png"},     {"http://h/d.docx", "file_doc.png"},
        {"http://h/s.xls", "file_xls.png"},     {"http://h/p.pptx", "file_ppt.png"},
        {"http://h/x.pdf", "ic_default_picture.png"},
        {"http://h/x.PDF?v=2", "ic_default_picture.png"},
        {"", "ic_default_picture.png"},
    };
    for (const Case& c : cases)
        EXPECT_EQ(attachmentIconName(c.url), c.icon) << c.url;
}

// A digest of the whole address keeps apart what the last pieces would mix,
// and nothing of an address can name a folder or climb out of one.
TEST(Attachments, LocalNamesAreADigestAndASafeLastPiece) {
    auto digest = [](const std::string& url) { return foundation::md5Hex(url).substr(0, 16); };
    struct Case {
        const char* url;
        std::optional<std::string> name;
    } cases[] = {
        {"http://h:1/dfs/download/M00/00/AB/report.doc",
         digest("http://h:1/dfs/download/M00/00/AB/report.doc") + "_report.doc"},
        {"http://h:1/x/report.doc?v=2", digest("http://h:1/x/report.doc?v=2") + "_report.doc"},
        // No file name after the host, or one that is no safe name: the digest alone.
        {"http://h:1/", digest("http://h:1/")},
        {"http://h:1", digest("http://h:1")},
        {"http://h:1/a/..", digest("http://h:1/a/..")},
        {"http://h:1/a/.", digest("http://h:1/a/.")},
        // Unusable addresses get no name (and so no slot).
        {"", std::nullopt},
        {"..", std::nullopt},
        {"report.doc", std::nullopt},
        {"file:///etc/passwd", std::nullopt},
        {"http://h/a b.doc", std::nullopt},
    };
    for (const Case& c : cases)
        EXPECT_EQ(attachmentLocalName(c.url), c.name) << c.url;
    // Two addresses ending in the same pieces keep two files.
    EXPECT_NE(attachmentLocalName("http://a/M00/00/AB/report.doc"),
              attachmentLocalName("http://b/M00/00/AB/report.doc"));
}

}  // namespace
}  // namespace notices
