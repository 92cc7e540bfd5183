#pragma once
// Small pictures for tests, made in memory.

#include <string>

#include "platform/media/Image.h"
#include "platform/media/ImageCodec.h"

inline media::Image testPicture(int width, int height, std::uint32_t colour = 0xff336699) {
    return media::Image(media::Bitmap(width, height, colour));
}

inline std::string testPng(int width = 4, int height = 4, std::uint32_t colour = 0xff336699) {
    return media::pngRepresentation(testPicture(width, height, colour)).valueOr({});
}
