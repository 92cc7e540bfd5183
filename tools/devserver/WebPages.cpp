// The business server's web pages on port 9090 as the local stack plays
// them: the knowledge page of the personal tab and the page it links to.

#include "tools/devserver/AccountControl.h"

#include <httplib.h>

namespace devserver {

namespace {

constexpr const char* kKnowledgePage = R"(<!DOCTYPE html>
<html><head><meta charset="utf-8"><title>应知应会</title>
<style>body { font-family: sans-serif; }</style>
<script>document.title = "不应显示";</script></head>
<body>
<h1>员工应知应会</h1>
<p>遇到业务问题，先在“专家”里提问，值班专家会在群里接手。</p>
<p>客户资料只在公司设备上查看，不转发到个人账号。</p>
<ul>
<li><a href="tips-security.html">信息安全须知</a></li>
<li><a href="/downloadapp/AppStoreFrontier/tips.html">回到本页</a></li>
</ul>
</body></html>
)";

constexpr const char* kSecurityPage = R"(<!DOCTYPE html>
<html><head><meta charset="utf-8"><title>信息安全须知</title></head>
<body>
<p>密码至少六位，不与其他系统共用；离开座位时锁定屏幕。</p>
<p><a href="tips.html">返回应知应会</a></p>
</body></html>
)";

}  // namespace

void addWebPageRoutes(httplib::Server& http) {
    for (const auto& [path, page] : {std::pair{"/downloadapp/AppStoreFrontier/tips.html", kKnowledgePage},
                                     std::pair{"/downloadapp/AppStoreFrontier/tips-security.html",
                                               kSecurityPage}}) {
        const std::string body = page;
        http.Get(path, [body](const httplib::Request&, httplib::Response& response) {
            response.status = 200;
            response.set_content(body, "text/html; charset=utf-8");
        });
    }
}

}  // namespace devserver
