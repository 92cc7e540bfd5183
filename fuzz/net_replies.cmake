# Replies of the operator's servers: the file proxy's XML and JSON-RPC replies.
if(TARGET net)
  app_fuzz_target(net_replies SOURCES ${CMAKE_CURRENT_SOURCE_DIR}/net_replies.cpp LIBS net)
endif()
