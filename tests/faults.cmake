# Hostile input and faults: the regressions the fuzz targets found, and the fault paths of building
# and writing an image.
zaliv_add_test(fuzz_regression_tests
  SOURCES fuzz_regressions_test.cpp
  LIBS zaliv_device)

# The fault paths of "Записать": the image builder and the writer together over file-backed cards.
zaliv_add_test(fault_path_tests
  SOURCES support/gui_test_main.cpp faults_test.cpp
  LIBS zaliv_image zaliv_device)

# The same through the window: device changes during the build, a link where the temporary image goes.
zaliv_add_window_test(fault_window_tests
  SOURCES faults_window_test.cpp)
