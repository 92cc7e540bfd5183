/*
 * Builds the label rows and choice lists for the opportunity forms and translates between stored
 * codes and displayed text. Longer row sets are composed from shorter ones, so an edit to a short
 * set also reaches the sheets built on it. The order of a choice list is part of the data:
 * `choiceText` turns a code into a position, and `ratingLevelOfButton` relies on the order of the
 * rating sheet.
 */
#include "business/TDBusiness.h"

#include <charconv>

namespace business {

namespace {

// Rows keep the order of the labels, and each starts with an empty value for the form to fill.
LabelRows rowsOf(std::initializer_list<const char*> labels) {
    LabelRows rows;
    rows.reserve(labels.size());
    for (const char* label : labels)
        rows.push_back({label, ""});
    return rows;
}

// `rows` is taken by value, so the caller's vector is changed only if it was moved in.
LabelRows append(LabelRows rows, const LabelRows& more) {
    rows.insert(rows.end(), more.begin(), more.end());
    return rows;
}

}  // namespace

// The tables object is created on the first call and shared from then on; the private constructor
// keeps others from being made.
const TDBusiness& TDBusiness::instance() {
    static const TDBusiness kTables;
    return kTables;
}

LabelRows TDBusiness::getInfoAry() const {
    return rowsOf({"客户名称", "商机名称", "商机描述", "VIP卡号", "预期合同有效期", "客户地址",
                   "客户联系人", "客户联系电话", "更多非必填项"});
}

// Adds to the end without removing anything: the 9 rows of `getInfoAry` become 23, and its last
// label, "更多非必填项", stays at index 8 between the two groups.
LabelRows TDBusiness::getMoreInfoAry(LabelRows rows) const {
    return append(std::move(rows),
                  rowsOf({"销售员编号", "发起人联系电话", "客户经理", "客户行业类型", "客户员工人数",
                          "竞争信息", "预期项目启动时间", "客户投资预算", "是否招投标",
                          "预期业务发展量", "预期项目投资", "业务覆盖地区", "联系人类型",
                          "联系电话"}));
}

LabelRows TDBusiness::getBusItemType() const { return rowsOf({"项目业务类型", "重要程度"}); }

LabelRows TDBusiness::getNeedAry() const {
    return rowsOf({"是否支撑", "业务种类", "业务动作", "需要支撑部门", "备注"});
}

LabelRows TDBusiness::getAddNPBusiness() const {
    return rowsOf({"客户名称", "商机名称", "商机描述", "VIP卡号", "预期合同有效期", "客户地址",
                   "客户联系人", "客户联系电话"});
}

// Two rows ahead of the new form's 8 make 10, so a field at index 0 of that form sits at index 2
// here and in the detail sheet.
LabelRows TDBusiness::getTopAry() const {
    return append(rowsOf({"商机编号", "人员属地"}), getAddNPBusiness());
}

// The 10 top rows plus 14 more give 24; a row added to `getAddNPBusiness` shifts every index after
// it here too.
LabelRows TDBusiness::getNPBusinessDetail() const {
    return append(getTopAry(),
                  rowsOf({"制单日期", "报料人姓名", "报料日期", "报料人电话", "经营单元",
                          "项目模式类别", "项目分类", "项目属性", "预期资金", "是否盘活利旧",
                          "项目备注", "商机状态", "是否员工施工", "商机是否真实"}));
}

// Code "3" means "ICT项目". Inserting or reordering entries would change the meaning of codes
// already stored, so new entries belong at the end.
ChoiceList TDBusiness::getItemType() const {
    return {"手机行业应用项目", "物联网项目", "ICT项目",        "全球眼项目",
            "驻地网项目",       "呼叫中心项目", "传统组网型项目", "其他综合项目"};
}

ChoiceList TDBusiness::getIsimportance() const {
    return {"重大：为综合年收入预测（包括一次性收入）达到100万元以上（含100万元），或者移动用户签约入网数在500人以上（含500人）",
            "重要：为年综合收入预测在50-100万元（含50万元）之间，或者移动用户签约入网数在100-500人之间（含100人）",
            "普通：为年综合收入预测在3-50万元，或者移动用户签约入网数在10-100人之间（含10人）"};
}

ChoiceList TDBusiness::getBusType() const {
    return {"4G及行业应用", "固网及ICT业务", "增值业务及其他", "O2O拓展", "其他"};
}

ChoiceList TDBusiness::getServerType() const {
    return {"党政军行业", "金融行业",       "销售型企业",   "制造业", "能源矿产",
            "交通物流",   "IT互联网传媒", "医疗卫生行业", "校园"};
}

ChoiceList TDBusiness::getBusRanage() const {
    return {"本分局（县市）", "本地网", "跨本地网", "跨省"};
}

ChoiceList TDBusiness::getPersonType() const { return {"决策人", "执行者", "其他"}; }

// The five ratings run from best to worst at indexes 0 to 4, with cancel at 5;
// `ratingLevelOfButton` hard-codes that layout.
ChoiceList TDBusiness::getStatusAry() const {
    return {"非常满意", "满意", "一般", "不满意", "非常不满意", "取消"};
}

ChoiceList TDBusiness::getNPItemStye() const {
    return {"综合布线", "机房整改", "线路整改", "WLAN(无线覆盖)", "道闸识别", "会议通", "监控",
            "软件开发", "弱电工程", "设备维护", "视联网",         "网络集成", "系统集成", "云主机",
            "IWIFI",    "电子围栏", "网络工程", "网络整改",       "其他"};
}

ChoiceList TDBusiness::getNPItemNature() const { return {"IWIFI", "疑似IWIFI", "其他"}; }

ChoiceList TDBusiness::getNPItemModelStyle() const {
    return {"纯服务类（ICT成本）", "纯购销类", "综合类"};
}

ChoiceList TDBusiness::getNPBusinessStatus() const { return {"售前", "售中", "合同签署", "竣工"}; }

std::string choiceText(const ChoiceList& list, std::string_view code) {
    std::size_t n = 0;
    const auto [end, error] = std::from_chars(code.data(), code.data() + code.size(), n);
    // The whole code must be digits: "3x" stops early, " 3" and "-1" do not parse, and a number
    // too large for the type reports an error. "03" is accepted as 3. Refusing 0 also keeps `n -
    // 1` below from wrapping around.
    if (code.empty() || error != std::errc() || end != code.data() + code.size() || n < 1 ||
        n > list.size())
        return "";
    return list[n - 1];
}

std::string yesNoOrNo(std::string_view flag) { return flag == "1" ? "是" : "否"; }

// Unlike `yesNoOrNo`, this leaves an unknown or missing flag blank instead of showing it as a no.
std::string flagText(std::string_view flag, std::string_view yes, std::string_view no) {
    if (flag == "1")
        return std::string(yes);
    if (flag == "0")
        return std::string(no);
    return "";
}

std::optional<std::string> ratingLevelOfButton(int index) {
    if (index < 0 || index > 4)
        return std::nullopt;
    // Index 0 gives "5" and index 4 gives "1"; index 5, the cancel entry, was turned away above.
    return std::to_string(5 - index);
}

}  // namespace business
