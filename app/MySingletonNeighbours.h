#pragma once
// The subsystems above the application core that its operations call: the
// contacts store, the message store, the server client, the messaging engine
// and the sign-in services. Each installs itself here at start-up (tests install fakes);
// until then the accessors answer null.

#include <memory>
#include <mutex>

#include "app/MySingletonCategory.h"
#include "app/neighbours/ContactsStore.h"
#include "app/neighbours/MessageStore.h"
#include "app/neighbours/MessagingEngine.h"
#include "app/neighbours/ServerClient.h"
#include "app/neighbours/SignIn.h"

class MySingletonNeighbours : public MySingletonCategory<MySingletonNeighbours> {
  public:
    std::shared_ptr<ContactsStore> contactsStore() const { return get(contacts_); }
    void setContactsStore(std::shared_ptr<ContactsStore> store) {
        put(contacts_, std::move(store));
    }
    std::shared_ptr<MessageStore> messageStore() const { return get(messages_); }
    void setMessageStore(std::shared_ptr<MessageStore> store) { put(messages_, std::move(store)); }
    std::shared_ptr<ServerClient> serverClient() const { return get(server_); }
    void setServerClient(std::shared_ptr<ServerClient> client) { put(server_, std::move(client)); }
    std::shared_ptr<MessagingEngine> messagingEngine() const { return get(engine_); }
    void setMessagingEngine(std::shared_ptr<MessagingEngine> engine) {
        put(engine_, std::move(engine));
    }
    std::shared_ptr<SignIn> signIn() const { return get(signIn_); }
    void setSignIn(std::shared_ptr<SignIn> signIn) { put(signIn_, std::move(signIn)); }

  private:
    template <class T>
    std::shared_ptr<T> get(const std::shared_ptr<T>& slot) const {
        std::lock_guard lock(mutex_);
        return slot;
    }
    template <class T>
    void put(std::shared_ptr<T>& slot, std::shared_ptr<T> value) {
        std::lock_guard lock(mutex_);
        slot = std::move(value);
    }

    mutable std::mutex mutex_;
    std::shared_ptr<ContactsStore> contacts_;
    std::shared_ptr<MessageStore> messages_;
    std::shared_ptr<ServerClient> server_;
    std::shared_ptr<MessagingEngine> engine_;
    std::shared_ptr<SignIn> signIn_;
};
