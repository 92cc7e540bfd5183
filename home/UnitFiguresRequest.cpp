/*
 * Asks the server for per-unit figures and lets only the reply to the newest request through: send
 * numbers each request, and the reply handler compares that number with the newest before it
 * reads, applies or reports anything.
 */
#include "home/UnitFiguresRequest.h"

#include "app/MySingleton.h"

namespace home {

void UnitFiguresRequest::send(const HomeContext& context, long long kind,
                              const std::string& offsetDay, const foundation::Json& options,
                              std::function<void(const StatReply&)> apply) {
    // An unknown kind returns before the count moves, so a request already out stays the newest
    // and its reply still applies.
    const StatKind* stat = statKind(static_cast<int>(kind));
    if (!stat)
        return;
    // Counted before the call, so an answer given within it already matches. With requests 1 and 2
    // out, a late reply to 1 finds newest_ at 2 and is dropped, its error included.
    const unsigned mine = ++newest_;
    context.server->observerUnits(
        static_cast<int>(kind), context.app->getUserMobile(), offsetDay, options,
        lifetime_.bind(this, [mine, stat, hint = context.hint, apply = std::move(apply)](
                                 UnitFiguresRequest& self, const foundation::Json& reply,
                                 const foundation::Status& error) {
            if (self.newest_ != mine)
                return;  // a newer choice was made meanwhile (the screen's closing ends the handle)
            auto read = readStatReply(*stat, reply, error);
            if (!read) {
                if (hint)
                    hint(read.status().message());
                return;
            }
            apply(*read);
        }));
}

}  // namespace home
