# Replies as the work-item screens read them: the questions, the short
# processes, the business opportunities, a project's screens, the community
# and the notices.
if(TARGET questions AND TARGET processes AND TARGET business AND TARGET projects AND
   TARGET community AND TARGET notices)
  app_fuzz_target(work_item_replies SOURCES ${CMAKE_CURRENT_SOURCE_DIR}/work_item_replies.cpp
                  LIBS questions processes business projects community notices
                       dep::sqlcipher)
endif()
