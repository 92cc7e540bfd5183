# Camera pictures from peers: the Exif orientation, the frame header and the
# reduced decode that thumbnails use.
if(TARGET platform_media)
  app_fuzz_target(picture_upright SOURCES ${CMAKE_CURRENT_SOURCE_DIR}/picture_upright.cpp LIBS platform_media)
endif()
