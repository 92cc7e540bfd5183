# Replies as the screens and models read them: the person card, the home tab
# and its statistics screens, red packets, the find-expert data, the
# directory answer and the read states after sign-in.
if(TARGET experts AND TARGET home AND TARGET account AND TARGET messaging)
  app_fuzz_target(screen_replies SOURCES ${CMAKE_CURRENT_SOURCE_DIR}/screen_replies.cpp
                  LIBS experts home account messaging store_contacts dep::sqlcipher)
endif()
