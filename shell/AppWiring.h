#pragma once
// Puts the process together: points the services singleton and the server
// addresses at the configured servers, and installs on the singleton the
// subsystems above it (server client, contacts store, message store,
// messaging engine, the window's prompts). The process entry, the
// integration tests and the launch benchmark all start the app this way.

#include <memory>

#include "app/services/GatewayMessageComposer.h"
#include "app/services/MailComposer.h"
#include "messaging/session/EngineServices.h"
#include "shell/AppConfiguration.h"

class JsonRpcMethods;
class MySingleton;

namespace shell {

// The engine's connection to the configured XMPP server.
messaging::ConnectionSettings connectionSettings(const AppConfiguration& config);

// Server addresses of the singleton and of the server client.
void configureServers(MySingleton& app, const AppConfiguration& config);

// How the composer stand-ins reach the operator's SMS and mail gateways
// through the server client; nothing when the configuration names no
// gateway or no number (address) to send from.
GatewayMessageComposer::Sender gatewaySender(std::shared_ptr<JsonRpcMethods> client,
                                             const AppConfiguration& config);
StandInMailComposer::Sender mailSender(std::shared_ptr<JsonRpcMethods> client,
                                       const AppConfiguration& config);

// Every neighbour the app runs with. The messaging engine's badges, alerts
// and local notifications go to the application delegate of the moment.
void installNeighbours(MySingleton& app, const AppConfiguration& config);

}  // namespace shell
