#pragma once
// The project room as the running app opens it: the app's store, engine,
// room syncs and end-item request, the project screens behind its buttons
// and the task-stage row of the project module.

#include <memory>

#include "chat/screen/project/ICTIMViewController.h"

class MySingleton;

namespace shell {

// The room of an opening; null for one that names no project room.
std::shared_ptr<ui::ViewController> makeProjectRoom(MySingleton& app,
                                                    ICTIMViewController::Opening opening);

// Where the room's buttons lead in the running app.
ProjectRoomLinks projectRoomLinks(MySingleton& app);

}  // namespace shell
