#pragma once
// A small project-directory reply: three top projects, two sub-projects (the
// first listed before its parent) and four staff members.

#include "platform/foundation/Json.h"

namespace experts::testing {

inline constexpr const char* kZhang = "15600000001";  // 张三, sub-project S1, "存储专家"
inline constexpr const char* kLi = "15600000002";     // 李四, top project T1
inline constexpr const char* kWang = "15600000003";   // 王五, top project T2, "网络"
inline constexpr const char* kZhao = "15600000004";   // 赵六, sub-project S2

inline foundation::Json projectReply() {
    using foundation::Json;
    auto item = [](const char* id, const char* level, const char* parent, const char* name,
                   const char* desc) {
        return Json{{"ID", id}, {"ILEVEL", level}, {"PARENT_ID", parent}, {"NAME", name},
                    {"DESCRIPTION", desc}, {"deptid", id}};
    };
    auto staff = [](const char* mobile, const char* project, const char* name, const char* desc,
                    Json icr) {
        return Json{{"PHONE_NO", mobile}, {"ITERM_ID", project}, {"NAME", name},
                    {"DESCRIPTION", desc}, {"ICR", std::move(icr)}};
    };
    return {{"status", "0"},
            {"defaultgrpid", "571"},
            {"items", Json::array({item("S1", "2", "T1", "安防子项", "监控"),
                                   item("T1", "1", "", "智慧园区", "园区网络"),
                                   item("T2", "1", "", "视频会议", ""),
                                   item("S2", "2", "T2", "会议室改造", ""),
                                   item("T3", "1", "", "数据平台", "大数据")})},
            {"staffs", Json::array({staff(kZhang, "S1", "张三", "存储专家", "3"),
                                    staff(kLi, "T1", "李四", "", nullptr),
                                    staff(kWang, "T2", "王五", "网络", 5),
                                    staff(kZhao, "S2", "赵六", "", "1")})}};
}

}  // namespace experts::testing
