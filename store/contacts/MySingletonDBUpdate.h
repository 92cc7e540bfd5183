#pragma once
// The file work of the contacts upgrade chain and of the per-user file list,
// which the phone kept as the services singleton's group DBUpdate: moving
// pictures, voice clips and directory files of old releases into their
// folders, and removing other users' files. Every single move or removal
// that fails is skipped; the rest goes on.

#include <string>

#include "store/contacts/ContactsServices.h"

namespace contacts {

class MySingletonDBUpdate {
  public:
    explicit MySingletonDBUpdate(ContactsServices& services) : services_(services) {}

    // Pictures of the documents folder whose path begins with "image", and
    // the user's own avatar, redrawn with rounded corners.
    void imageRoundForOldVersion();
    // ".jpg" and ".png" files of the documents folder into the picture folder.
    void imageUpdateDirectory();
    // ".caf" files of the documents folder into the voice folder.
    void avUpdateDirectory();
    // Directory files ("<user><mobile>...") into the directory-sync folder.
    void enterAddressFileUpdateDirectory();
    // Keeps only the signed-in user's records of "User_DB_Array" and removes
    // the other users' database and directory files.
    void delUserDBArray();
    // Avatars ("image...") of the picture folder into the avatar folder.
    void moveAvatarImageToNewDocument();
    // Own avatars, welcome and licence pictures into the special folder.
    void moveSpecialImageToNewDocument();
    // Removes the user's directory-sync files.
    void removeLocalDataForUserName(const std::string& userName);

    // The user's database file in the documents folder; nothing for a name
    // that is not one plain file name.
    std::optional<std::string> databasePathForUser(const std::string& userName);

  private:
    ContactsServices& services_;
};

}  // namespace contacts
