# Scanned codes come from anyone's printout: the picture-code text the
# scanned-code panel reads, and grey frames through the code reader.
if(TARGET media)
  app_fuzz_target(scanned_code SOURCES ${CMAKE_CURRENT_SOURCE_DIR}/scanned_code.cpp LIBS media)
endif()
