#pragma once
// Where a media address that came from the network (a reply, a message) may
// be fetched from: the file server's download path and nothing else. Every
// screen that downloads, shows or plays such an address (pictures, videos,
// voice clips, attachments, avatars) asks here first; what fails shows as a
// missing picture or a clip that cannot play.

#include <functional>
#include <string>

namespace media {

// Whether `address` lies under `downloadBase` (the file server's download
// path) with no way out of it: "..", a query, a fragment, a backslash or a
// control character.
bool isDownloadAddress(const std::string& downloadBase, const std::string& address);

// The download path of the server the app talks to, set by the app at
// launch (empty: none set).
void setDownloadBase(std::function<std::string()> base);
std::string downloadBase();

// A download address, or one of the app's own files (a "file://" address or
// a path, see foundation::files::isOwnFile), since the app's own pictures and
// videos are local: what the picture, video and attachment screens fetch,
// show and play. Until the app sets the download base (the unit tests of a
// single screen), any http(s) address with a host counts as a download
// address.
bool isMediaAddress(const std::string& address);

}  // namespace media
