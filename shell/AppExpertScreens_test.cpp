// The find-expert route as the launcher takes it, when the screen cannot be
// made: the user hears why and no empty page opens.

#include "shell/AppExpertScreens.h"

#include <gtest/gtest.h>

#include "app/testing/AppTestEnvironment.h"
#include "platform/ui/AlertView.h"
#include "platform/ui/Application.h"
#include "platform/ui/testing/UiTestEnvironment.h"
#include "shell/WindowUserPrompts.h"
#include "store/messages/AppIMDBServices.h"
#include "store/messages/IMDBAction.h"

namespace {

TEST(FindExpertRoute, WithoutItsStoresTheUserIsToldWhyAndNothingOpens) {
    ui::testing::UiTestEnvironment ui;
    AppTestEnvironment env;
    auto prompts = WindowUserPrompts::create();
    env.app().setUserPrompts(prompts);
    // Nobody signed in here: the message store cannot be opened.
    IMDBAction::closeShared();
    IMDBAction::setSharedServices(std::make_shared<AppIMDBServices>(env.app()));

    EXPECT_EQ(shell::makeFindExpertScreen(env.app(), {}), nullptr);
    ui.runMain();
    auto* alert = prompts->visibleHintAlert();
    ASSERT_NE(alert, nullptr) << "the user is told why";
    EXPECT_NE(alert->message().find("暂时无法找专家"), std::string::npos) << alert->message();

    ui.advance(1);
    IMDBAction::setSharedServices(nullptr);
    ui::Application::shared().reset();
}

}  // namespace
