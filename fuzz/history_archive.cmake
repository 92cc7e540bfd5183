# History archives as the server sends them: the bytes as a zip to unpack,
# and as the text of an archive file imported into a message store.
if(TARGET messaging)
  app_fuzz_target(history_archive SOURCES ${CMAKE_CURRENT_SOURCE_DIR}/history_archive.cpp LIBS messaging)
endif()
