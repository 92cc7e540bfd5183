# Message texts as peers write them, through the chat markup parser.
if(TARGET chat_screen)
  app_fuzz_target(chat_markup SOURCES ${CMAKE_CURRENT_SOURCE_DIR}/chat_markup.cpp LIBS chat_screen)
endif()
