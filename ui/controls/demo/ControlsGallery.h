#pragma once
// A development screen that shows every shared control at work: the bar
// title opens the drop-down menu, buttons open the share panel, the
// circle-action bar, the year-and-month picker and the block-wrapped alert
// and action sheet, and the rest (segment, marquee, carousel, checkbox,
// slider, load-more footer) sit in a scrolling list.

#include <memory>

#include "platform/ui/ViewController.h"

std::shared_ptr<ui::ViewController> makeControlsGallery();
