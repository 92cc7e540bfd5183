#include "home/UnitFiguresRequest.h"

#include "app/MySingleton.h"

namespace home {

void UnitFiguresRequest::send(const HomeContext& context, long long kind,
                              const std::string& offsetDay, const foundation::Json& options,
                              std::function<void(const StatReply&)> apply) {
    const StatKind* stat = statKind(static_cast<int>(kind));
    if (!stat)
        return;
    const unsigned mine = ++*newest_;
    std::weak_ptr<unsigned> newest = newest_;
    context.server->observerUnits(
        static_cast<int>(kind), context.app->getUserMobile(), offsetDay, options,
        [newest, mine, stat, hint = context.hint, apply = std::move(apply)](
            const foundation::Json& reply, const foundation::Status& error) {
            const auto current = newest.lock();
            if (!current || *current != mine)
                return;  // the screen closed, or a newer choice was made meanwhile
            auto read = readStatReply(*stat, reply, error);
            if (!read) {
                if (hint)
                    hint(read.status().message());
                return;
            }
            apply(*read);
        });
}

}  // namespace home
