#include "chat/screen/cells/MyViewSingleton.h"

#include "platform/media/ImageResources.h"

MyViewSingleton& MyViewSingleton::instance() {
    static MyViewSingleton holder;
    return holder;
}

const ui::Image& MyViewSingleton::IMBubbleR() {
    if (right_.isNull())
        right_ = media::ImageResources::shared().imageNamed("IM-bubble-R.png");
    return right_;
}

const ui::Image& MyViewSingleton::IMBubbleL() {
    if (left_.isNull())
        left_ = media::ImageResources::shared().imageNamed("IM-bubble-L.png");
    return left_;
}
