# The device's 1-bit pictures (PBM text, 0 lit) and the face every text is drawn in, embedded so that
# a picture or label is the same whatever the machine has installed.
set(zaliv_picture_names
  LABEL0 LABEL1 LABEL0_56 LABEL1_56
  LIGHTLABEL CLOCKLABEL ALARMLABEL STOPWATCHLABEL TIMERLABEL
  RING NORING TIMER STOPWATCH INFINITY PAUSE TIMERENDWORK BADPOWER LOGO
  INFINITY56 PAUSE56 BADPOWER56 LOGO56)
list(TRANSFORM zaliv_picture_names PREPEND pictures/ OUTPUT_VARIABLE zaliv_picture_files)
list(TRANSFORM zaliv_picture_files APPEND .pbm)

add_library(zaliv_pictures STATIC pictures.cpp)
target_link_libraries(zaliv_pictures PUBLIC zaliv_common Qt6::Core)
zaliv_warnings(zaliv_pictures)
qt_add_resources(zaliv_pictures "pictures" PREFIX "/" FILES ${zaliv_picture_files})
qt_add_resources(zaliv_pictures "fonts" PREFIX "/" FILES fonts/LiberationSans-Regular.ttf)

# The generator of the pictures; run by hand after a change of the artwork.
add_executable(make_pictures EXCLUDE_FROM_ALL tools/make_pictures.cpp)
target_link_libraries(make_pictures PRIVATE zaliv_display)
