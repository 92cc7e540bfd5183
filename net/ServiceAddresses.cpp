#include "net/ServiceAddresses.h"

#include <mutex>

namespace net {

namespace {

std::string withSlash(std::string_view base) {
    std::string text(base);
    if (text.empty() || text.back() != '/')
        text += '/';
    return text;
}

std::string_view moduleForPort(std::string_view portKey) {
    if (portKey == "9102" || portKey == "9100")
        return "auth";
    if (portKey == "9106")
        return "common";
    if (portKey == "9110" || portKey == "9108")
        return "contact";
    return {};
}

std::mutex& currentMutex() {
    static std::mutex mutex;
    return mutex;
}
std::optional<ServiceAddresses>& configured() {
    static std::optional<ServiceAddresses> addresses;
    return addresses;
}

}  // namespace

ServiceAddresses ServiceAddresses::current(std::string_view fallbackHost) {
    std::lock_guard lock(currentMutex());
    return configured() ? *configured() : forHost(fallbackHost);
}

void ServiceAddresses::setCurrent(ServiceAddresses addresses) {
    std::lock_guard lock(currentMutex());
    configured() = std::move(addresses);
}

ServiceAddresses ServiceAddresses::forHost(std::string_view host) {
    // Every call carries a credential (the password, the token, the session
    // cookie): each service is reached over https on its port.
    ServiceAddresses a;
    const std::string h(host);
    a.businessBase = "https://" + h + ":9060/";
    a.imHttpBase = "https://" + h + ":9108/";
    a.imHttpsBase = "https://" + h + ":9110/";
    a.imReportBase = "https://" + h + ":9090/";
    a.webPageBase = "https://" + h + ":9090/";
    a.publicAccountBase = "https://" + h;
    a.conferenceHost = "conference." + h;
    return a;
}

ServiceAddresses ServiceAddresses::forSingleBase(std::string_view base,
                                                 std::string_view conferenceHost) {
    ServiceAddresses a;
    a.businessBase = withSlash(base);
    a.imHttpBase = a.businessBase;
    a.imHttpsBase = a.businessBase;
    a.imReportBase = a.businessBase;
    a.webPageBase = a.businessBase;
    a.publicAccountBase = a.businessBase.substr(0, a.businessBase.size() - 1);
    a.conferenceHost = std::string(conferenceHost);
    return a;
}

std::string ServiceAddresses::getJsonUrlByType(std::string_view method,
                                               std::string_view portKey) const {
    std::string_view module = moduleForPort(portKey);
    if (module.empty())
        return {};
    return businessBase + "httpserver/" + std::string(module) + "/apis/" + std::string(method) +
           "/v1.0";
}

std::string ServiceAddresses::getJsonPublicAccountUrlByType(std::string_view type) const {
    if (type.empty())
        return {};
    return publicAccountBase + "/mti-bin/" + std::string(type) + "/v1.0";
}

std::string ServiceAddresses::httpServer(std::string_view path) const {
    return businessBase + "httpserver" + std::string(path);
}

std::string ServiceAddresses::contactsPlugin() const {
    return businessBase + "plugins/contacts/apis";
}

std::string ServiceAddresses::roomControl() const {
    return businessBase + "plugins/controlchatroom/chatroomservlet";
}

std::string ServiceAddresses::conferenceService() const {
    return businessBase + "plugins/conferenceService/conferenceservice";
}

std::string ServiceAddresses::getContactServer() const {
    return businessBase + "addressbook/fileurl/contactsyn/contact!fileurl";
}

std::string ServiceAddresses::businessRest(std::string_view service,
                                           std::string_view method) const {
    return businessBase + "throwbill/CXF/rest/" + std::string(service) + "/" + std::string(method);
}

std::string ServiceAddresses::forumRest(std::string_view method) const {
    return businessBase + "voktForum/CXF/rest/knowledgeCommunity/" + std::string(method);
}

std::string ServiceAddresses::fileProxyUpload() const {
    return businessBase + "dfs/upload/plugins/fileproxy/fileproxy?type=upload&fileNameOrId=";
}

std::string ServiceAddresses::fileDownload() const {
    return businessBase + "dfs/download/M00/";
}

std::string ServiceAddresses::knowledgePage() const {
    return webPageBase + "downloadapp/AppStoreFrontier/tips.html";
}

std::string ServiceAddresses::downloadPage() const {
    return webPageBase + "install/AppStoreFrontier/index20.html";
}

}  // namespace net
