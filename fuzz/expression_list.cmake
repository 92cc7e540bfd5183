# The expression packages' description file as the server sends it.
if(TARGET app_core)
  app_fuzz_target(expression_list SOURCES ${CMAKE_CURRENT_SOURCE_DIR}/expression_list.cpp LIBS app_core)
endif()
