/*
 * Loads each bubble picture on first request and hands out a reference to the one held copy. A
 * picture given through a setter beforehand is used instead of the resource.
 */
#include "chat/screen/cells/MyViewSingleton.h"

#include "platform/media/ImageResources.h"

MyViewSingleton& MyViewSingleton::instance() {
    static MyViewSingleton holder;
    return holder;
}

const ui::Image& MyViewSingleton::IMBubbleR() {
    // A null image means "not loaded yet", so a failed load is tried again at the next call.
    if (right_.isNull())
        right_ = media::ImageResources::shared().imageNamed("IM-bubble-R.png");
    return right_;
}

const ui::Image& MyViewSingleton::IMBubbleL() {
    if (left_.isNull())
        left_ = media::ImageResources::shared().imageNamed("IM-bubble-L.png");
    return left_;
}

const ui::Image& MyViewSingleton::IMBubbleRPress() {
    if (rightPressed_.isNull())
        rightPressed_ = media::ImageResources::shared().imageNamed("IM-bubble-R-Press.png");
    return rightPressed_;
}

const ui::Image& MyViewSingleton::IMBubbleLPress() {
    if (leftPressed_.isNull())
        leftPressed_ = media::ImageResources::shared().imageNamed("IM-bubble-L-Press.png");
    return leftPressed_;
}
