# Voice clips as peers send them, through the audio decoder.
if(TARGET platform_av)
  app_fuzz_target(audio_decoder SOURCES ${CMAKE_CURRENT_SOURCE_DIR}/audio_decoder.cpp LIBS platform_av)
endif()
