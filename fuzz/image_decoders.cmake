# Pictures as peers and servers send them, through every decoder.
if(TARGET platform_media)
  app_fuzz_target(image_decoders SOURCES ${CMAKE_CURRENT_SOURCE_DIR}/image_decoders.cpp LIBS platform_media)
endif()
