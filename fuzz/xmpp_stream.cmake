# Bytes as a server sends them after sign-in, through the stream's reader.
if(TARGET platform_xmpp)
  app_fuzz_target(xmpp_stream SOURCES ${CMAKE_CURRENT_SOURCE_DIR}/xmpp_stream.cpp
                  LIBS platform_xmpp dep::expat)
endif()
