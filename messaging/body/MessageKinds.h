#pragma once
// The kinds of message rows (the Style column), their directions (FromSide)
// and the fixed texts that stand in unused columns. One table for the engine,
// the message store, the cells and the chat screens. Codes are compared as
// text: "0005" is not "5".

#include <string_view>

namespace messaging::kinds {

// Style.
inline constexpr std::string_view kText = "1";
inline constexpr std::string_view kPicture = "2";
inline constexpr std::string_view kVoice = "3";
inline constexpr std::string_view kRoomNotice = "4";
inline constexpr std::string_view kNewsItem = "5";
inline constexpr std::string_view kExpression = "6";
inline constexpr std::string_view kLocation = "7";
inline constexpr std::string_view kFile = "8";
inline constexpr std::string_view kSpeakingPicture = "9";
inline constexpr std::string_view kNewerKind = "10";
inline constexpr std::string_view kUpgradedFile = "11";
inline constexpr std::string_view kOwnShake = "13";
inline constexpr std::string_view kHtmlItem = "14";
inline constexpr std::string_view kHtmlItemSecond = "15";
inline constexpr std::string_view kMusic = "16";
inline constexpr std::string_view kCard = "19";
inline constexpr std::string_view kNewsShare = "20";
inline constexpr std::string_view kShake = "22";
inline constexpr std::string_view kLinkShare = "27";
inline constexpr std::string_view kRoomLink = "101";
inline constexpr std::string_view kVideo = "0005";
inline constexpr std::string_view kQuestion = "1001";
inline constexpr std::string_view kShortProcessFlow = "1002";
inline constexpr std::string_view kExpertGroupFlow = "1003";
inline constexpr std::string_view kProjectFlow = "1006";

// FromSide.
inline constexpr std::string_view kFromSelf = "1";
inline constexpr std::string_view kFromPeer = "2";
inline constexpr std::string_view kFromRoomNotice = "3";
inline constexpr std::string_view kFromBusinessNotice = "5001";
inline constexpr std::string_view kFromExpertGroupNotice = "10035001";

// Message status of an own message.
inline constexpr int kStatusWaiting = 0;
inline constexpr int kStatusSent = 1;
inline constexpr int kStatusDelivered = 2;
inline constexpr int kStatusRead = 3;
inline constexpr int kStatusFailed = 4;

// Conversation modes.
inline constexpr std::string_view kModeChat = "chat";
inline constexpr std::string_view kModeRoom = "room";
inline constexpr std::string_view kModeGroupSend = "gs";

// Fixed column texts.
inline constexpr std::string_view kPlaceholder = "kovara";
inline constexpr std::string_view kRoomJidOfChat = "XMPP_MODE_IS_CHAT";
inline constexpr std::string_view kRoomJidOfGroupSend = "XMPP_MODE_IS_GS";
inline constexpr std::string_view kMissingFileUrl = "url_error_20130206";
// The device column of a received row: "model_" and the sender's code.
inline constexpr std::string_view kDevicePrefix = "model_";

// Accounts.
inline constexpr std::string_view kSystemAccount = "900";

// File ids begin with the storage group; rows keep the rest.
inline constexpr std::string_view kFileGroupPrefix = "group1/M00";

}  // namespace messaging::kinds
