#pragma once
// The stage strip a project of type "0" shows under the room's title: the
// project module draws it (its TDStatusView); the room only moves it and
// says the stage to draw.

#include <string>

#include "platform/ui/View.h"

class ProjectStageStrip : public ui::View {
  public:
    using ui::View::View;
    // Redraws the strip for a life-cycle stage ("0" to "7").
    virtual void setStatusForView(const std::string& lifeCircle) = 0;
};
