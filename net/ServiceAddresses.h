#pragma once
// Where the servers are. Schemes, ports and paths are the protocol's; the
// hosts are the deployment's, so every base is configurable (the local stack
// answers all of them on one loopback address).

#include <optional>
#include <string>
#include <string_view>

namespace net {

struct ServiceAddresses {
    // The business server: JSON-RPC modules, plug-ins, REST services and the
    // file server, "https://<host>:9060/".
    std::string businessBase;
    // The IM server's history service (ports 9108 and 9110).
    std::string imHttpBase;
    std::string imHttpsBase;
    // The IM server's conference plug-in for the device report (port 9090).
    std::string imReportBase;
    // The public-account pages, "https://<host>".
    std::string publicAccountBase;
    // The business server's web pages (the knowledge page), "https://<host>:9090/".
    std::string webPageBase;
    // Rooms live on "<room id>@<conferenceHost>".
    std::string conferenceHost;
    // Group-target identifiers of new groups: internal exchange and customer service.
    std::string internalExchangeTarget = "nb_4e2f9a61c0d37b85";
    std::string customerServiceTarget = "kf_8c15d02e97ab64f3";

    // The production layout on one host, https throughout.
    static ServiceAddresses forHost(std::string_view host);
    // Every service on one base address ending in "/" (the local stack).
    static ServiceAddresses forSingleBase(std::string_view base, std::string_view conferenceHost);

    // The addresses the shared clients use: those set at start-up, else the
    // production layout on `fallbackHost`.
    static ServiceAddresses current(std::string_view fallbackHost);
    static void setCurrent(ServiceAddresses addresses);

    // "<base>httpserver/<module>/apis/<method>/v1.0"; the port key chooses the
    // module: "9100"/"9102" auth, "9106" common, "9108"/"9110" contact.
    // An unknown key gives the empty text.
    std::string getJsonUrlByType(std::string_view method, std::string_view portKey) const;
    std::string getJsonUrlV1ByType(std::string_view method, std::string_view portKey) const {
        return getJsonUrlByType(method, portKey);
    }
    std::string getJsonUrlV2ByType(std::string_view method, std::string_view portKey) const {
        return getJsonUrlByType(method, portKey);
    }
    // "<public-account base>/mti-bin/<type>/v1.0"; "" without a type.
    std::string getJsonPublicAccountUrlByType(std::string_view type) const;

    // "<base>httpserver<path>", e.g. "/auth/apis/m1_contact_voktlogin/v1.0".
    std::string httpServer(std::string_view path) const;
    // "<base>plugins/contacts/apis"
    std::string contactsPlugin() const;
    // "<base>plugins/controlchatroom/chatroomservlet"
    std::string roomControl() const;
    // "<base>plugins/conferenceService/conferenceservice"
    std::string conferenceService() const;
    // "<base>addressbook/fileurl/contactsyn/contact!fileurl": the directory query.
    std::string getContactServer() const;
    // "<base>throwbill/CXF/rest/<service>/<method>"
    std::string businessRest(std::string_view service, std::string_view method) const;
    // "<base>voktForum/CXF/rest/knowledgeCommunity/<method>"
    std::string forumRest(std::string_view method) const;
    // "<base>dfs/upload/plugins/fileproxy/fileproxy?type=upload&fileNameOrId="
    std::string fileProxyUpload() const;
    // "<base>dfs/download/M00/"
    std::string fileDownload() const;
    // "<web-page base>downloadapp/AppStoreFrontier/tips.html"
    std::string knowledgePage() const;
    // "<web-page base>install/AppStoreFrontier/index20.html": the download
    // page the SMS share sends.
    std::string downloadPage() const;
};

}  // namespace net
