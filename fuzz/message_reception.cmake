# Message bodies and one received stanza, through the messaging engine.
if(TARGET messaging)
  app_fuzz_target(message_reception SOURCES ${CMAKE_CURRENT_SOURCE_DIR}/message_reception.cpp LIBS messaging)
endif()
